// Tests of the image interface the decoders use, for both containers: the
// row stride, the storage limit, refused formats, the line table and the
// default ramps. The size rules themselves are tested beside them
// (tests/platform/DibSizeTest.cpp).
#include <gtest/gtest.h>

#include <vector>

#include "BitmapImage.h"
#include "ImageTestSupport.h"

namespace {

// Checks the contract that both image containers share, so that code filling rows through m_pLines
// need not know which one it has. Each test body runs once with CPackedDibImage and once with
// CDibSectionImage as TypeParam. A test makes its own image, calls Create and then reads what
// Create set: m_pInfo, m_pColorTable, m_pBits and m_pLines. Create may be called again on the same
// image, after a refusal or a release as well, and the tests rely on that to go through several
// depths and sizes.
TYPED_TEST_SUITE(ContainerTest, ContainerTypes);

// The stride is width times depth rounded up to whole 32-bit words. Three pixels of 24 bits take 9
// bytes and are stored in 12; 32 pixels of 1 bit just fit in 4 bytes, and the 33rd needs a second
// word, so 8.
struct StrideCase {
  int32_t width;
  uint16_t bitsPerPixel;
  int32_t stride;
};

TYPED_TEST(ContainerTest, RowsArePaddedToFourBytes) {
  const StrideCase cases[] = {{5, 8, 8}, {3, 24, 12}, {1, 1, 4},  {33, 1, 8},
                              {9, 4, 8}, {7, 32, 28}, {3, 16, 8}, {32, 1, 4}};
  for (const StrideCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.bitsPerPixel);
    TypeParam image;
    image.Create(c.width, 3, c.bitsPerPixel, 0);
    EXPECT_EQ(image.LineBytes(), c.stride);
    // With three rows stored bottom first, two whole strides lie before the top one.
    EXPECT_EQ(image.m_pLines[0], image.m_pBits + 2 * c.stride);
  }
}

// The bytes count the 40-byte header and the colour table along with the rows. The rows of 2048 x
// 1024 x 32 are exactly 8388608 bytes, so the header alone takes the picture over the limit; 4096
// x 2048 x 8 has a table of 1024 bytes as well, which gives 8389672.
struct LimitCase {
  int32_t width, height;
  uint16_t bitsPerPixel;
  int64_t bytes;
  bool accepted;
};

// Around the 8 MiB limit: equal is accepted, one byte more is not.
TYPED_TEST(ContainerTest, StorageLimitIsThePackedSize) {
  const LimitCase cases[] = {
      {2048, 1024, 32, 8388648, false}, {2048, 1023, 32, 8380456, true},
      {2, 1048571, 32, 8388608, true},  {2, 1048572, 32, 8388616, false},
      {4096, 2048, 8, 8389672, false},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " x " << c.bitsPerPixel);
    EXPECT_EQ(DibPackedSize(c.width, c.height, c.bitsPerPixel), c.bytes);
    TypeParam image;
    if (c.accepted) {
      image.Create(c.width, c.height, c.bitsPerPixel, 0);
      EXPECT_EQ(image.m_Height, c.height);
      EXPECT_EQ(image.m_pLines[c.height - 1], image.m_pBits);
      continue;
    }
    ExpectTextException([&] { image.Create(c.width, c.height, c.bitsPerPixel, 0); }, DERR_TOO_LARGE,
                        kBitmapTooLargeText);
    // The image had its 16 by 16 start storage before the call, so null pointers here mean that a
    // refused Create gives up the old storage too.
    EXPECT_EQ(image.m_pInfo, nullptr);
    EXPECT_EQ(image.m_pLines, nullptr);
    EXPECT_EQ(LiveGdiObjects(), 0u);
  }
}

struct FormatCase {
  int32_t width, height;
  uint16_t bitsPerPixel;
  int32_t code;
  const char* text;
};

TYPED_TEST(ContainerTest, RefusedCreateLeavesNothingThenCreateWorks) {
  const FormatCase cases[] = {
      {0, 4, 8, DERR_FORMAT, kBitmapDimensionsText},
      {4, 0, 8, DERR_FORMAT, kBitmapDimensionsText},
      {-3, 4, 32, DERR_FORMAT, kBitmapDimensionsText},
      {4, -1, 32, DERR_FORMAT, kBitmapDimensionsText},
      {4, 4, 2, DERR_UNSUPPORTED, kBitmapDepthText},
      {4, 4, 0, DERR_UNSUPPORTED, kBitmapDepthText},
      {4, 4, 12, DERR_UNSUPPORTED, kBitmapDepthText},
      {4, 4, 48, DERR_UNSUPPORTED, kBitmapDepthText},
      {INT32_MIN, 4, 8, DERR_FORMAT, kBitmapDimensionsText},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " x " << c.bitsPerPixel);
    TypeParam image;
    ExpectTextException([&] { image.Create(c.width, c.height, c.bitsPerPixel, 0); }, c.code,
                        c.text);
    EXPECT_EQ(image.m_pInfo, nullptr);
    EXPECT_EQ(image.m_pLines, nullptr);
    EXPECT_EQ(LiveGdiObjects(), 0u);
    // The refusal must leave the object usable: the same image now takes a valid size, with rows
    // of 9 bytes padded to 12.
    image.Create(3, 2, 24, 0);
    EXPECT_EQ(image.m_Width, 3);
    EXPECT_EQ(image.LineBytes(), 12);
  }
}

TYPED_TEST(ContainerTest, LineTableRunsTopDownOverBottomUpRows) {
  for (int32_t height : {1, 3, 5}) {
    SCOPED_TRACE(height);
    TypeParam image;
    image.Create(3, height, 24, 0);
    const int32_t stride = image.LineBytes();
    // For height 3 and stride 12 the entries are m_pBits + 24, + 12 and + 0.
    for (int32_t i = 0; i < height; ++i)
      EXPECT_EQ(image.m_pLines[i], image.m_pBits + (height - 1 - i) * stride) << "entry " << i;
    image.m_pLines[0][0] = 0x5A;  // the top row is the last in memory
    EXPECT_EQ(image.m_pBits[(height - 1) * stride], 0x5A);
  }
}

TYPED_TEST(ContainerTest, DefaultRampsBelowSixteenBits) {
  // The grey step is 256 divided by the number of entries: 128 at 1 bit, 16 at 4 bits, 1 at 8
  // bits. The last of 16 entries is therefore 15 x 16 = 0xF0 and not full white.
  const struct {
    uint16_t bitsPerPixel;
    std::vector<uint32_t> entries;
  } cases[] = {
      {1, {0xFF000000, 0xFF808080}},
      {4, {0xFF000000, 0xFF101010, 0xFF202020, 0xFFF0F0F0}},  // entries 0, 1, 2, 15
      {8, {0xFF000000, 0xFF010101, 0xFF020202, 0xFFFFFFFF}},  // entries 0, 1, 2, 255
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bitsPerPixel);
    TypeParam image;
    image.Create(5, 2, c.bitsPerPixel, 0);
    ASSERT_NE(image.m_pColorTable, nullptr);
    EXPECT_EQ(image.m_pColorTable, image.m_pInfo + 40);
    const int last = (1 << c.bitsPerPixel) - 1;
    // A 1-bit table ends after entry 1, so the longer list of indices would read past it.
    const std::vector<int> at =
        c.entries.size() == 2 ? std::vector<int>{0, 1} : std::vector<int>{0, 1, 2, last};
    for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(ColorEntry(image, at[i]), c.entries[i]);
  }
  for (uint16_t deep : {16, 24, 32}) {
    TypeParam image;
    image.Create(5, 2, deep, 0);
    EXPECT_EQ(image.m_pColorTable, nullptr) << deep;
  }
}

TYPED_TEST(ContainerTest, NewStorageIsZeroFilled) {
  TypeParam image;
  image.Create(7, 3, 32, 1);
  // None of the numbers written here is zero, so leftover pixels cannot pass for a cleared block.
  FillNumbered(image);
  image.Create(7, 3, 32, 1);  // a fresh block, perhaps at the same place
  const std::vector<uint8_t> rows(image.m_pBits, image.m_pBits + 7 * 4 * 3);
  EXPECT_EQ(rows, std::vector<uint8_t>(rows.size(), 0));
  EXPECT_EQ(image.m_HasAlpha, 1);
}

TYPED_TEST(ContainerTest, ReleaseTwiceThenCreate) {
  TypeParam image;
  image.ReleaseStorage();
  image.ReleaseStorage();
  EXPECT_EQ(image.m_pInfo, nullptr);
  EXPECT_EQ(LiveGdiObjects(), 0u);
  image.Create(2, 2, 8, 0);
  EXPECT_EQ(image.m_pLines[1], image.m_pBits);
  EXPECT_EQ(ColorEntry(image, 255), 0xFFFFFFFFu);
}

TYPED_TEST(ContainerTest, CopyPaletteFillsOnlyTheTableThereIs) {
  std::vector<uint8_t> entries(1024);
  // As 7 is odd, 256 bytes in a row all differ, and a copy shifted by a few bytes would show.
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<uint8_t>(i * 7);
  TypeParam image;
  image.Create(2, 2, 8, 0);
  image.CopyPalette(entries.data());
  EXPECT_EQ(std::vector<uint8_t>(image.m_pColorTable, image.m_pColorTable + 1024), entries);
  image.Create(2, 2, 4, 0);
  image.CopyPalette(entries.data());  // 16 entries; ASan would see more
  EXPECT_EQ(std::vector<uint8_t>(image.m_pColorTable, image.m_pColorTable + 64),
            std::vector<uint8_t>(entries.begin(), entries.begin() + 64));
  image.Create(2, 2, 32, 0);
  image.CopyPalette(entries.data());  // no table: nothing to do
}

}  // namespace
