// CReleaseOnFailure: runs a container's release step when a storage operation
// is left by an exception, so that a failed operation leaves the image empty.
#pragma once

#include <exception>

template <class Release>
class CReleaseOnFailure {
 public:
  explicit CReleaseOnFailure(Release release)
      : m_Release(release), m_Exceptions(std::uncaught_exceptions()) {}
  CReleaseOnFailure(const CReleaseOnFailure&) = delete;
  CReleaseOnFailure& operator=(const CReleaseOnFailure&) = delete;
  // An exception raised since construction is on its way out: release.
  ~CReleaseOnFailure() {
    if (std::uncaught_exceptions() > m_Exceptions) m_Release();
  }

 private:
  Release m_Release;
  int m_Exceptions;
};
