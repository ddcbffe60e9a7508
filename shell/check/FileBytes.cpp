// CFileBytes: reading a file's head and its size through the C library.
#include "FileBytes.h"

#include "AutoDecoder.h"
#include "PictureHeader.h"

// Opens a file once, keeps its first bytes in memory and leaves the handle open for reads further
// in. Type, picture size and the little-endian fields come from those first bytes alone, while
// ReadAt goes to the disk. When opening or measuring fails, no handle is kept and ReadAt refuses.
CFileBytes::CFileBytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return;
  const long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return;
  }
  m_pFile = file;
  m_Size = size;
  m_Head.resize(static_cast<size_t>(size) < kHeadBytes ? static_cast<size_t>(size) : kHeadBytes);
  // Trims the head to what fread really delivered, so its size never counts bytes that were not
  // read.
  m_Head.resize(m_Head.empty() ? 0 : std::fread(&m_Head[0], 1, m_Head.size(), file));
}

CFileBytes::~CFileBytes() {
  if (m_pFile != nullptr) std::fclose(m_pFile);
}

int32_t CFileBytes::Kind() const {
  return CAutoDecoder::DetectFileType(reinterpret_cast<const uint8_t*>(m_Head.data()),
                                      static_cast<int32_t>(m_Head.size()));
}

uint8_t CFileBytes::Byte(size_t at) const {
  // Past the head a byte reads as 0, so Le16 and Le32 need no range check, but callers cannot tell
  // a missing field from a zero one.
  return at < m_Head.size() ? static_cast<uint8_t>(m_Head[at]) : 0;
}

uint32_t CFileBytes::Le16(size_t at) const { return uint32_t{Byte(at + 1)} << 8 | Byte(at); }

uint32_t CFileBytes::Le32(size_t at) const { return Le16(at + 2) << 16 | Le16(at); }

bool CFileBytes::PictureSize(int64_t* width, int64_t* height) const {
  const int32_t kind = Kind();
  if (kind != FILETYPE_PNG && kind != FILETYPE_BMP) return false;
  return ReadPictureSize(kind == FILETYPE_PNG ? PictureHeader::kPng : PictureHeader::kBitmap,
                         reinterpret_cast<const uint8_t*>(m_Head.data()), m_Head.size(), width,
                         height);
}

bool CFileBytes::ReadAt(int64_t offset, size_t n, uint8_t* out) const {
  // A read may end exactly at the end of the file: of 100 bytes, 8 at offset 92 pass and 8 at 93
  // fail.
  if (m_pFile == nullptr || offset < 0 || offset + static_cast<int64_t>(n) > m_Size) return false;
  if (std::fseek(m_pFile, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, n, m_pFile) == n;
}
