// CPackedDibImage: storage in one packed block.
#include "PackedDibImage.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "CheckedMath.h"
#include "TextException.h"

namespace {
// Writes the 40-byte header every storage operation starts with.
void FillInfoHeader(uint8_t* info, int32_t width, int32_t height, uint16_t bitsPerPixel) {
  BITMAPINFOHEADER header = {};
  header.biSize = 40;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bitsPerPixel;
  header.biCompression = BI_RGB;
  std::memcpy(info, &header, sizeof header);
}

uint16_t InfoBitCount(const uint8_t* info) {
  BITMAPINFOHEADER header;
  std::memcpy(&header, info, sizeof header);
  return header.biBitCount;
}
}  // namespace

CPackedDibImage::CPackedDibImage() : m_pInfo(nullptr) {
  CPackedDibImage::AllocateStorage(16, 16, 8, 0);
}

CPackedDibImage::~CPackedDibImage() { CPackedDibImage::ReleaseStorage(); }

int32_t CPackedDibImage::LineBytes() {
  return static_cast<int32_t>(vx::DibStride(m_Width, m_BitsPerPixel));
}

int32_t CPackedDibImage::MemoryUsed() {
  const int64_t bytes = DibInfoSize(m_pInfo ? InfoBitCount(m_pInfo) : m_BitsPerPixel) +
                        int64_t{LineBytes()} * m_Height + int64_t{sizeof(CPackedDibImage)};
  return static_cast<int32_t>(bytes);
}

void CPackedDibImage::AllocateStorage(int32_t width, int32_t height, uint16_t bitsPerPixel,
                                      int32_t hasAlpha) {
  CheckFormat(width, height, bitsPerPixel);
  m_pInfo = AllocateBlock(DibPackedSize(width, height, bitsPerPixel));
  FillInfoHeader(m_pInfo, width, height, bitsPerPixel);
  LocatePaletteAndBits();
  InitImage(width, height, bitsPerPixel, hasAlpha);
}

void CPackedDibImage::ReleaseStorage() {
  std::free(m_pInfo);
  m_pInfo = nullptr;
  delete[] m_pLines;
  m_pLines = nullptr;
}

void CPackedDibImage::BuildLineTable() {
  if (m_pBits == nullptr) throw CTextException(DERR_FORMAT, "Bitmap has no pixel storage.\n");
  m_pLines = new (std::nothrow) uint8_t*[m_Height > 0 ? m_Height : 1];
  if (m_pLines == nullptr) throw CTextException(DERR_TOO_LARGE, "Not enough memory for bitmap.\n");
  const int64_t stride = LineBytes();
  for (int32_t i = 0; i < m_Height; ++i) m_pLines[i] = m_pBits + (m_Height - 1 - i) * stride;
}

void CPackedDibImage::LocatePaletteAndBits() {
  const uint16_t bitsPerPixel = InfoBitCount(m_pInfo);
  if (bitsPerPixel < 16) {
    m_pColorTable = m_pInfo + 40;
    m_pBits = m_pColorTable + 4 * (1 << bitsPerPixel);
  } else {
    m_pColorTable = nullptr;
    m_pBits = m_pInfo + 40;
  }
}

// ---- Drawing, resources, copies: see the platform layer for the calls ----

int32_t CPackedDibImage::LoadFromResource(int32_t) { return 0; }
int32_t CPackedDibImage::Draw(HDC, int32_t, int32_t, DWORD) { return 0; }
int32_t CPackedDibImage::DrawScaled(HDC, int32_t, int32_t, double, DWORD) { return 0; }
int32_t CPackedDibImage::DrawRegion(HDC, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return 0;
}
void CPackedDibImage::CopyFrom(const uint8_t*) {}
HGLOBAL CPackedDibImage::MakeClipboardDib() { return nullptr; }
