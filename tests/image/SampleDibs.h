// The packed DIBs the image tests load, copy and provide as bitmap
// resources. Header-only over DibBuilder, so that the Windows build can also
// write them out with the build machine's compiler for its .rc file.
#pragma once

#include <cstdint>
#include <vector>

#include "support/DibBuilder.h"

// A 3 × 2 8-bit packed DIB with its own colour table, a non-zero biSizeImage
// and a resolution, pixels 10 × row + column.
inline std::vector<uint8_t> Sample8() {
  DibBuilder dib(3, 2, 8);
  for (int i = 0; i < 256; ++i) dib.SetColor(i, 0x030201u * i);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) dib.SetPixel(x, y, 10 * y + x);
  dib.Header().biSizeImage = 8;
  dib.Header().biXPelsPerMeter = 2835;
  return dib.Packed();
}

// The bitmap resources of the image tests: identifier and bytes.
struct SampleResource {
  uint16_t id;
  std::vector<uint8_t> bytes;
};

enum : uint16_t { kSampleId = 101, kTruncatedId = 102, kCoreHeaderId = 103, kAbsentId = 100 };

// Sample8 whole, one byte short, and claiming a 12-byte core header.
inline std::vector<SampleResource> SampleResources() {
  const std::vector<uint8_t> sample = Sample8();
  std::vector<uint8_t> truncated(sample.begin(), sample.end() - 1);
  std::vector<uint8_t> core = sample;
  core[0] = 12;
  return {{kSampleId, sample}, {kTruncatedId, truncated}, {kCoreHeaderId, core}};
}
