// An existing file opened for reading or writing with a given sharing, as
// another program that holds it open would, for the tests of share modes and
// open errors.
#pragma once

#include <string>

#include "Win32Api.h"

inline HANDLE OpenForReading(const std::string& path, DWORD share = FILE_SHARE_READ) {
  return CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline HANDLE OpenForWriting(const std::string& path,
                             DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE) {
  return CreateFileA(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether a writer could open the file now (it is closed again at once).
inline bool CanOpenForWriting(const std::string& path) {
  HANDLE writer = OpenForWriting(path);
  if (writer == INVALID_HANDLE_VALUE) return false;
  CloseHandle(writer);
  return true;
}
