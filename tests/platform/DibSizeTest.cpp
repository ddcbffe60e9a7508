// Tests of the DIB size rules every layer sizes pictures by: row stride, info
// block, pixel and packed sizes, and saturation where a 64-bit sum or
// product would wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "DibSize.h"

namespace {

struct SizeCase {
  int32_t width, height;
  uint16_t bitsPerPixel;
  int64_t stride;
  int32_t info;
  int64_t pixels, packed;
};

TEST(DibSize, StrideInfoPixelAndPackedSizes) {
  const SizeCase cases[] = {
      {1, 1, 1, 4, 48, 4, 52},     {31, 2, 1, 4, 48, 8, 56},
      {33, 2, 1, 8, 48, 16, 64},   {3, 5, 4, 4, 104, 20, 124},
      {4, 2, 8, 4, 1064, 8, 1072}, {5, 2, 8, 8, 1064, 16, 1080},
      {2, 3, 16, 4, 40, 12, 52},   {3, 2, 16, 8, 40, 16, 56},
      {4, 2, 24, 12, 40, 24, 64},  {5, 2, 24, 16, 40, 32, 72},
      {7, 3, 32, 28, 40, 84, 124}, {2048, 1024, 32, 8192, 40, 8388608, 8388648},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " x " << c.bitsPerPixel);
    EXPECT_EQ(vx::DibStride(c.width, c.bitsPerPixel), c.stride);
    EXPECT_EQ(DibInfoSize(c.bitsPerPixel), c.info);
    EXPECT_EQ(DibPixelBytes(c.width, c.height, c.bitsPerPixel), c.pixels);
    EXPECT_EQ(DibPackedSize(c.width, c.height, c.bitsPerPixel), c.packed);
  }
}

TEST(DibSize, SizesSaturateInsteadOfWrapping) {
  // 2^32 + 1064 bytes: a 32-bit sum would come out as 1064.
  EXPECT_EQ(DibPackedSize(65536, 65536, 8), (int64_t{1} << 32) + 1064);
  // Rows of 8,589,934,588 bytes, 2^31 - 1 of them: past what 64 bits hold.
  EXPECT_EQ(DibPackedSize(INT32_MAX, INT32_MAX, 32), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(DibPackedSize(INT32_MAX, 1, 0xFFFF), 17591917600812);
}

}  // namespace
