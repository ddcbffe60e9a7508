// The size rules of a device-independent bitmap, in 64-bit saturating
// arithmetic so that no width, height or count taken from a file can wrap
// past a limit, and the header of a new one. Every layer that sizes or makes
// a DIB uses these, the stand-in's GDI as well as the decoders, the tests
// and the benchmarks; the limits a decode is held to are the module's
// (decoder/DecodeLimits.h).
#pragma once

#include <cstdint>
#include <limits>

#include "Win32Api.h"

namespace vx {

constexpr int64_t kSaturated = std::numeric_limits<int64_t>::max();

// a × b for non-negative operands; kSaturated when the product does not fit.
constexpr int64_t SatMul(int64_t a, int64_t b) {
  int64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kSaturated : product;
}

// a + b for non-negative operands; kSaturated when the sum does not fit.
constexpr int64_t SatAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? kSaturated : sum;
}

// Whether a DIB may have this many bits per pixel.
constexpr bool DibDepthKnown(int64_t bitsPerPixel) {
  return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 16 ||
         bitsPerPixel == 24 || bitsPerPixel == 32;
}

// Bytes in one DIB row: width × depth bits, padded to a multiple of 4 bytes.
// Exact for every 32-bit width and 16-bit depth.
constexpr int64_t DibStride(int64_t width, int64_t bitsPerPixel) {
  return (SatAdd(SatMul(width, bitsPerPixel), 31) / 32) * 4;
}

}  // namespace vx

// Bytes of the info block: the BITMAPINFOHEADER plus 2^depth colour entries
// for depths below 16.
constexpr int32_t DibInfoSize(uint16_t bitsPerPixel) {
  constexpr int32_t header = sizeof(BITMAPINFOHEADER);
  return bitsPerPixel < 16 ? header + 4 * (1 << bitsPerPixel) : header;
}

// Stride × height, saturating instead of wrapping.
constexpr int64_t DibPixelBytes(int32_t width, int32_t height, uint16_t bitsPerPixel) {
  return vx::SatMul(vx::DibStride(width, bitsPerPixel), height);
}

// DibInfoSize + DibPixelBytes: the size of a packed DIB, which a picture's
// limit is measured in.
constexpr int64_t DibPackedSize(int32_t width, int32_t height, uint16_t bitsPerPixel) {
  return vx::SatAdd(DibInfoSize(bitsPerPixel), DibPixelBytes(width, height, bitsPerPixel));
}

// The info header of a new uncompressed DIB of the given format (bottom-up
// unless height is negative): biSize, the format, one plane, the other
// fields 0.
inline BITMAPINFOHEADER DibInfoHeader(int32_t width, int32_t height, uint16_t bitsPerPixel) {
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bitsPerPixel;
  header.biCompression = BI_RGB;
  return header;
}
