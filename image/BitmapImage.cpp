// CBitmapImage: the format checks, the zero-filled allocation and the set-up
// step every container's storage operations share.
#include "BitmapImage.h"

#include <cstdlib>
#include <cstring>

#include "TextException.h"

CBitmapImage::CBitmapImage()
    : m_Width(0),
      m_Height(0),
      m_BitsPerPixel(0),
      m_pColorTable(nullptr),
      m_pBits(nullptr),
      m_HasAlpha(0),
      m_pLines(nullptr) {}

CBitmapImage::~CBitmapImage() {}

void CBitmapImage::Create(int32_t width, int32_t height, uint16_t bitsPerPixel, int32_t hasAlpha) {
  ReleaseStorage();
  AllocateStorage(width, height, bitsPerPixel, hasAlpha);
}

void CBitmapImage::CopyPalette(const uint8_t* entries) {
  if (m_pColorTable == nullptr) return;
  const int count = m_BitsPerPixel >= 8 ? 256 : 1 << m_BitsPerPixel;
  std::memcpy(m_pColorTable, entries, 4 * count);
}

void CBitmapImage::CheckFormat(int32_t width, int32_t height, uint16_t bitsPerPixel) {
  if (!vx::DibDepthKnown(bitsPerPixel)) throw CTextException(DERR_UNSUPPORTED, kBitmapDepthText);
  if (width <= 0 || height <= 0) throw CTextException(DERR_FORMAT, kBitmapDimensionsText);
  if (DibPackedSize(width, height, bitsPerPixel) > MAX_BITMAP_BYTES)
    throw CTextException(DERR_TOO_LARGE, kBitmapTooLargeText);
}

uint8_t* CBitmapImage::AllocateBlock(int64_t bytes) {
  void* block = std::calloc(static_cast<size_t>(bytes), 1);
  if (block == nullptr) throw CTextException(DERR_NO_MEMORY, kBitmapNoMemoryText);
  return static_cast<uint8_t*>(block);
}

void CBitmapImage::InitImage(int32_t width, int32_t height, uint16_t bitsPerPixel, int32_t hasAlpha,
                             bool writeDefaultPalette) {
  m_Width = width;
  m_Height = height;
  m_BitsPerPixel = bitsPerPixel;
  m_HasAlpha = hasAlpha;
  BuildLineTable();
  if (!writeDefaultPalette || bitsPerPixel >= 16 || m_pColorTable == nullptr) return;
  // Entry i is grey level step * i with alpha 255. Each entry is one 4-byte
  // store of a value that grows by step in its three colour bytes; no byte
  // ever carries into the next (the levels stay below 256), so the sum is the
  // same bytes whatever the host's byte order. The table is reached through
  // a local pointer: stores through it could alias the field.
  uint8_t* const table = m_pColorTable;
  const int count = 1 << bitsPerPixel;
  const uint8_t step = static_cast<uint8_t>(256 / count);
  const uint8_t firstBytes[4] = {0, 0, 0, 255};
  const uint8_t stepBytes[4] = {step, step, step, 0};
  uint32_t entry, increment;
  std::memcpy(&entry, firstBytes, 4);
  std::memcpy(&increment, stepBytes, 4);
  for (int i = 0; i < count; ++i, entry += increment) std::memcpy(table + 4 * i, &entry, 4);
}
