// CFileBytes: what the notes beside a failure read of a file: its size, its
// first bytes (enough for every header a note looks at and for the module's
// content test), the kind that test gives them, and bytes further on when
// asked for. The file stays open as long as this.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class CFileBytes {
 public:
  static constexpr size_t kHeadBytes = 1024;

  explicit CFileBytes(const std::string& path);
  ~CFileBytes();
  CFileBytes(const CFileBytes&) = delete;
  CFileBytes& operator=(const CFileBytes&) = delete;

  // Whether the file could be opened and its size read.
  bool IsOpen() const { return m_pFile != nullptr; }
  int64_t Size() const { return m_Size; }
  // Its first bytes (all of them when it is short).
  const std::string& Head() const { return m_Head; }
  // The file's kind as the module tells it (a FILETYPE_* value of
  // CAutoDecoder::DetectFileType), from the head.
  int32_t Kind() const;
  // A field of the head, least significant byte first; 0 where the head
  // ends before it.
  uint32_t Le16(size_t at) const;
  uint32_t Le32(size_t at) const;
  // The picture's width and height in the head of a PNG file or a Windows
  // bitmap (by its kind; ReadPictureSize); false for other kinds and when
  // the head ends before them.
  bool PictureSize(int64_t* width, int64_t* height) const;
  // n bytes at offset into out; false when the file ends before them.
  bool ReadAt(int64_t offset, size_t n, uint8_t* out) const;

 private:
  uint8_t Byte(size_t at) const;

  std::FILE* m_pFile = nullptr;
  int64_t m_Size = 0;
  std::string m_Head;
};
