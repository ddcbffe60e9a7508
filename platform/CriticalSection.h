// CCriticalSection: a Win32 critical section owned by an object, for the
// locks of code built for Windows and POSIX alike. On Windows it needs no
// threads library (std::mutex would bring one into the DLL); elsewhere it is
// the stand-in's. Hold it with a CCriticalSection::CHold for a scope.
#pragma once

#include "Win32Api.h"

class CCriticalSection {
 public:
  CCriticalSection() { InitializeCriticalSection(&m_Section); }
  ~CCriticalSection() { DeleteCriticalSection(&m_Section); }
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  // Enters the section for its lifetime.
  class CHold {
   public:
    explicit CHold(CCriticalSection& section) : m_Section(section) {
      EnterCriticalSection(&m_Section.m_Section);
    }
    ~CHold() { LeaveCriticalSection(&m_Section.m_Section); }
    CHold(const CHold&) = delete;
    CHold& operator=(const CHold&) = delete;

   private:
    CCriticalSection& m_Section;
  };

 private:
  CRITICAL_SECTION m_Section;
};
