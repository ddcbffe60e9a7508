// The digests that stand for a decoded picture, so that two decodes (two
// runs, two builds, two heap fills) can be compared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BitmapImage.h"

constexpr uint32_t kDigestStart = 2166136261u;

// FNV-1a of size bytes, continuing from digest.
inline uint32_t DigestBytes(const uint8_t* bytes, size_t size, uint32_t digest = kDigestStart) {
  for (size_t i = 0; i < size; ++i) digest = (digest ^ bytes[i]) * 16777619u;
  return digest;
}

// Every row, padding included, then every colour entry below 16 bits.
// Reading the rows through the line table also lets AddressSanitizer and
// valgrind see a row pointer or byte the decoder left wrong.
inline uint32_t DigestPicture(const CBitmapImage& image) {
  const size_t stride = static_cast<size_t>(vx::DibStride(image.m_Width, image.m_BitsPerPixel));
  uint32_t digest = kDigestStart;
  for (int32_t y = 0; y < image.m_Height; ++y)
    digest = DigestBytes(image.m_pLines[y], stride, digest);
  if (image.m_pColorTable != nullptr && image.m_BitsPerPixel < 16)
    digest = DigestBytes(image.m_pColorTable, size_t{4} << image.m_BitsPerPixel, digest);
  return digest;
}
