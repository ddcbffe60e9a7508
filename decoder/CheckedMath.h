// Size arithmetic for pictures and file blocks, done in 64 bits and saturating,
// so that no width, height or count taken from a file can wrap past a limit.
#pragma once

#include <cstdint>
#include <limits>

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

// Bytes in one DIB row: width × depth bits, padded to a multiple of 4 bytes.
// Exact for every 32-bit width and 16-bit depth.
constexpr int64_t DibStride(int64_t width, int64_t bitsPerPixel) {
  return (SatAdd(SatMul(width, bitsPerPixel), 31) / 32) * 4;
}

}  // namespace vx
