// A file read whole into a heap block with the Win32 calls, as the module's
// file source reads a small file: for the benchmarks' paths that read the
// file rather than map it. Throws std::runtime_error.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "win32.h"

class ReadFileBlock {
 public:
  explicit ReadFileBlock(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    m_Size = GetFileSize(file, nullptr);
    m_pData.reset(new uint8_t[m_Size]);
    DWORD got = 0;
    const BOOL read = ReadFile(file, m_pData.get(), m_Size, &got, nullptr);
    CloseHandle(file);
    if (!read || got != m_Size) throw std::runtime_error("cannot read " + path);
  }
  const uint8_t* Data() const { return m_pData.get(); }
  size_t Size() const { return m_Size; }

 private:
  std::unique_ptr<uint8_t[]> m_pData;
  DWORD m_Size = 0;
};
