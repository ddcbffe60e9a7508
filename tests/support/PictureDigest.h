// DigestPicture: one number for everything a decode wrote, so that two
// decodes (two runs, two builds, two heap fills) can be compared.
#pragma once

#include <cstdint>

#include "BitmapImage.h"

// FNV-1a over every row, padding included, then every colour entry below 16
// bits. Reading the rows through the line table also lets AddressSanitizer
// and valgrind see a row pointer or byte the decoder left wrong.
inline uint32_t DigestPicture(const CBitmapImage& image) {
  uint32_t digest = 2166136261u;
  auto add = [&digest](uint8_t byte) { digest = (digest ^ byte) * 16777619u; };
  const int64_t stride = vx::DibStride(image.m_Width, image.m_BitsPerPixel);
  for (int32_t y = 0; y < image.m_Height; ++y)
    for (int64_t x = 0; x < stride; ++x) add(image.m_pLines[y][x]);
  if (image.m_pColorTable != nullptr && image.m_BitsPerPixel < 16)
    for (int i = 0; i < 4 << image.m_BitsPerPixel; ++i) add(image.m_pColorTable[i]);
  return digest;
}
