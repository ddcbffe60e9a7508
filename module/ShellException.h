// CShellException: a failure of the filter as a host built with Microsoft's
// C++ compiler catches it. The shell declares CTextException itself (virtual
// destructor, GetCode, GetText; fields m_Code, m_pszText) and catches it by
// type; its compiler's exceptions are raised through msvcrt.dll's
// _CxxThrowException with a description of the thrown type. This class holds
// a failure's code and text once the decoding objects are gone and raises
// them in that form: an object laid out as the shell's CTextException and the
// x86 throw information naming the type ".?AVCTextException@@".
//
// Raising allocates nothing, so a failure for want of memory is raised like
// any other: the thrown object's text is this object's buffer, which stays
// where it is (in the filter's frame) until the host's catch block has ended.
// A copy the host catches by value owns its text in msvcrt.dll's heap, which
// the host's destructor frees; when the heap has no block for it, the copy
// takes the reserve block kept for that (PrepareReserve), and only when that
// is gone too does it get no text (a null m_pszText).
//
// Raise() must be called outside any catch block of ours: the exception
// leaves through the host's frame handlers and our frames are dropped without
// being unwound, so a caught exception of ours would never be released.
#pragma once

#include <cstdint>

#include "TextException.h"

class CShellException {
 public:
  CShellException() = default;

  // Obtains the reserve text block when there is none (when the module
  // starts, and again before each decode once a copy has taken it); gives it
  // back when the module stops. Neither fails: without a block there is none.
  static void PrepareReserve();
  static void ReleaseReserve();

  // Keeps e's code and text (cut to the buffer; the module's texts are
  // shorter). Allocates nothing, so it may run inside a catch block.
  void Capture(const CTextException& e);
  bool Captured() const { return m_bCaptured; }

  // Raises the captured failure towards the host. Does not return.
  [[noreturn]] void Raise();

 private:
  bool m_bCaptured = false;
  int32_t m_Code = 0;
  // The text kept, with its NUL; the reserve block has the same size.
  char m_szText[kMessageBufferSize] = {};
};
