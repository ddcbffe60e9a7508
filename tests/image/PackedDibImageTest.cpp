// Tests of CPackedDibImage: its block layout, taking over a packed DIB, bitmap
// resources, the clipboard copy and drawing; the operations CDibSectionImage
// inherits or overrides are run on both containers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ImageTestSupport.h"
#include "SampleDibs.h"
#include "support/DecoderErrorText.h"
#include "support/DibBuilder.h"
#include "support/TestHost.h"

namespace {

using PackedDibImageTest = GdiFixture;

// Checks CPackedDibImage, which keeps header, colour table and rows in one block laid out like a
// packed DIB, and the operations CDibSectionImage has in common with it. Pictures enter through
// Create, CopyFrom or LoadFromResource and leave through the drawing calls onto a Canvas or
// through MakeClipboardDib. Most tests give each pixel its own number, so a shifted or flipped
// result is seen at once. Refused input is followed by a look at the image, because Create gives
// up its storage when it refuses, while LoadFromResource keeps the old picture.
TEST_F(PackedDibImageTest, NewImageIsOneBlockOf16By16At8Bits) {
  CPackedDibImage image;
  EXPECT_EQ(image.m_Width, 16);
  EXPECT_EQ(image.m_Height, 16);
  EXPECT_EQ(image.m_BitsPerPixel, 8);
  EXPECT_EQ(image.LineBytes(), 16);
  // 1320 is 40 for the header, 256 x 4 = 1024 for the table and 16 x 16 = 256 for the rows; the
  // object itself is added to that.
  EXPECT_EQ(image.MemoryUsed(), int32_t{1320 + sizeof(CPackedDibImage)});
  EXPECT_EQ(image.m_pColorTable, image.m_pInfo + 40);
  // The rows follow the table directly, at 40 + 1024.
  EXPECT_EQ(image.m_pBits, image.m_pInfo + 1064);
  EXPECT_EQ(image.m_pLines[0], image.m_pBits + 240);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ColorEntry(image, i), 0xFF000000u | 0x010101u * i) << i;

  BITMAPINFOHEADER header;
  // m_pInfo points to plain bytes, so the header is copied out before its fields are read.
  std::memcpy(&header, image.m_pInfo, sizeof header);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biWidth, 16);
  EXPECT_EQ(header.biHeight, 16);
  EXPECT_EQ(header.biPlanes, 1);
  EXPECT_EQ(header.biBitCount, 8);
  // Fields joined by OR give zero only if every one of them is zero, so one comparison covers them
  // all.
  EXPECT_EQ(header.biCompression | header.biSizeImage | header.biClrUsed | header.biClrImportant |
                header.biXPelsPerMeter | header.biYPelsPerMeter,
            0u);

  image.Create(3, 2, 24, 0);
  EXPECT_EQ(image.m_pBits, image.m_pInfo + 40) << "no colour table at 24 bits";
}

TEST_F(PackedDibImageTest, ClipboardBlockStartsWithThePackedDib) {
  CPackedDibImage image;
  image.Create(3, 2, 8, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) image.m_pLines[y][x] = static_cast<uint8_t>(10 * y + x);
  HGLOBAL block = image.MakeClipboardDib();
  ASSERT_NE(block, nullptr);
  // The rows are padded from 3 to 4 bytes, so the packed size is 40 + 1024 + 2 x 4 = 1072.
  const int64_t packed = DibPackedSize(3, 2, 8);
  ASSERT_EQ(GlobalSize(block), SIZE_T(image.MemoryUsed()));
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + packed),
            std::vector<uint8_t>(image.m_pInfo, image.m_pInfo + packed));
  // The block has MemoryUsed bytes, more than the DIB needs, so what follows the picture must be
  // cleared.
  EXPECT_EQ(std::vector<uint8_t>(bytes + packed, bytes + image.MemoryUsed()),
            std::vector<uint8_t>(image.MemoryUsed() - packed, 0))
      << "the bytes behind carry nothing stale";
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

// ---- Operations shared with CDibSectionImage ----

template <typename T>
class PackedOperationsTest : public ContainerTest<T> {};
// The derived fixture gives these tests a suite name of their own, while they still run on both
// containers.
TYPED_TEST_SUITE(PackedOperationsTest, ContainerTypes);

// Expects the picture of Sample8: 3 by 2 pixels of 8 bits with the value 10 * y + x, y counted
// from the top. The first 1064 bytes, header and table, must equal the source byte for byte. It
// takes the base type, so both containers can be passed.
void ExpectCopyOf(const CPackedDibImage& image, const std::vector<uint8_t>& source) {
  EXPECT_EQ(image.m_Width, 3);
  EXPECT_EQ(image.m_Height, 2);
  EXPECT_EQ(image.m_BitsPerPixel, 8);
  EXPECT_EQ(image.m_HasAlpha, 0);
  EXPECT_EQ(std::vector<uint8_t>(image.m_pInfo, image.m_pInfo + 1064),
            std::vector<uint8_t>(source.begin(), source.begin() + 1064))
      << "header fields and colour table as in the source";
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image.m_pLines[y][x], 10 * y + x) << x << "," << y;
  EXPECT_EQ(image.m_pLines[1], image.m_pBits);
}

TYPED_TEST(PackedOperationsTest, CopyFromTakesOverAn8BitPackedDib) {
  const std::vector<uint8_t> source = Sample8();
  TypeParam image;
  // The first picture differs in size and depth and has its alpha flag set, so a field that
  // CopyFrom failed to set would be noticed.
  image.Create(5, 5, 32, 1);
  image.ReleaseStorage();
  image.CopyFrom(source.data());
  ExpectCopyOf(image, source);
  // Over storage that was not released first, nothing is leaked (the
  // sanitizer run and the object count would tell).
  image.CopyFrom(source.data());
  // The second copy went over live storage and must give the same result as the one into a
  // released image.
  ExpectCopyOf(image, source);
  EXPECT_EQ(image.m_pColorTable, image.m_pInfo + 40);
}

// These values are written over the header of a valid sample: size goes to biSize, compression to
// biCompression and colorsUsed to biClrUsed. The rest of the row is the exception expected.
struct SourceCase {
  const char* name;
  int32_t width, height;
  uint16_t bitsPerPixel;
  DWORD size, compression, colorsUsed;
  int32_t code;
  const char* text;
};

TYPED_TEST(PackedOperationsTest, CopyFromRefusesLayoutsItCannotHold) {
  const SourceCase cases[] = {
      {"CoreHeader", 3, 2, 8, 12, BI_RGB, 0, DERR_UNSUPPORTED, kBitmapLayoutText},
      {"V4Header", 3, 2, 8, 108, BI_RGB, 0, DERR_UNSUPPORTED, kBitmapLayoutText},
      {"Rle8", 3, 2, 8, 40, BI_RLE8, 0, DERR_UNSUPPORTED, kBitmapLayoutText},
      {"BitFields", 3, 2, 32, 40, BI_BITFIELDS, 0, DERR_UNSUPPORTED, kBitmapLayoutText},
      {"ShortTable", 3, 2, 8, 40, BI_RGB, 16, DERR_UNSUPPORTED, kBitmapLayoutText},
      {"TableAt24", 3, 2, 24, 40, BI_RGB, 1, DERR_UNSUPPORTED, kBitmapLayoutText},
      {"ZeroWidth", 0, 2, 8, 40, BI_RGB, 0, DERR_FORMAT, kBitmapDimensionsText},
      {"TopDown", 3, -2, 8, 40, BI_RGB, 0, DERR_FORMAT, kBitmapDimensionsText},
      {"Depth2", 3, 2, 2, 40, BI_RGB, 0, DERR_UNSUPPORTED, kBitmapDepthText},
      {"TooLarge", 4096, 2048, 8, 40, BI_RGB, 0, DERR_TOO_LARGE, kBitmapTooLargeText},
  };
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh sample and only its header is changed. The bytes behind it
    // remain those of a 3 by 2 picture, so the refusal has to come from the header, before any
    // rows of the claimed size are read.
    std::vector<uint8_t> source = Sample8();
    BITMAPINFOHEADER header = {};
    std::memcpy(&header, source.data(), sizeof header);
    header.biSize = c.size;
    header.biWidth = c.width;
    header.biHeight = c.height;
    header.biBitCount = c.bitsPerPixel;
    header.biCompression = c.compression;
    header.biClrUsed = c.colorsUsed;
    std::memcpy(source.data(), &header, sizeof header);
    TypeParam image;
    // The start storage is dropped first, so the null pointers checked below mean that the refused
    // copy left nothing half made.
    image.ReleaseStorage();
    ExpectTextException([&] { image.CopyFrom(source.data()); }, c.code, c.text);
    EXPECT_EQ(image.m_pInfo, nullptr);
    EXPECT_EQ(image.m_pLines, nullptr);
    EXPECT_EQ(LiveGdiObjects(), 0u);
  }
}

// The bitmaps this test program provides as its resources (SampleDibs.h).
void AddResources() {
  // The initializer of a static runs once per process, so the resources are provided only once
  // although several tests call this function; later calls just check the stored result.
  static const bool added = [] {
    for (const SampleResource& resource : SampleResources()) {
      if (!testhost::ProvideBitmapResource(resource.id, resource.bytes.data(),
                                           DWORD(resource.bytes.size())))
        return false;
    }
    return true;
  }();
  ASSERT_TRUE(added);
}

TYPED_TEST(PackedOperationsTest, LoadFromResourceByIntegerIdentifier) {
  AddResources();
  const std::vector<uint8_t> source = Sample8();
  TypeParam image;
  // The result is 0 here and also for an absent resource, so it does not tell whether a picture
  // was loaded; only the image does.
  EXPECT_EQ(image.LoadFromResource(kSampleId), 0) << "FreeResource's result: FALSE";
  ExpectCopyOf(image, source);
  // Another picture is put in between, so that the second load cannot pass on what the first one
  // left.
  image.Create(2, 2, 32, 0);
  image.LoadFromResource(0x10000 | kSampleId);  // only the low 16 bits name it
  ExpectCopyOf(image, source);
}

TYPED_TEST(PackedOperationsTest, LoadFromResourceLeavesTheImageWhenItCannotLoad) {
  AddResources();
  TypeParam image;
  // The address of the start storage is kept to show later that it is still the same block and not
  // a new one of equal size.
  const uint8_t* info = image.m_pInfo;
  EXPECT_EQ(image.LoadFromResource(kAbsentId), 0);
  // Both resources are found but refused, one for ending early and one for its header, and the
  // exception must come before the old storage is touched.
  ExpectTextException([&] { image.LoadFromResource(kTruncatedId); }, DERR_FORMAT,
                      DecoderErrorText(kUnexpectedEndText).c_str());
  ExpectTextException([&] { image.LoadFromResource(kCoreHeaderId); }, DERR_UNSUPPORTED,
                      kBitmapLayoutText);
  EXPECT_EQ(image.m_pInfo, info);
  EXPECT_EQ(image.m_Width, 16);
  EXPECT_EQ(image.m_pLines[15], image.m_pBits);
}

// ---- Drawing ----

TYPED_TEST(PackedOperationsTest, DrawPlacesThePictureOneToOne) {
  TypeParam image;
  image.Create(2, 2, 32, 1);
  FillNumbered(image);
  Canvas canvas(4, 4, kUntouched);
  EXPECT_NE(image.Draw(canvas.Dc(), 1, 2, SRCCOPY), 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      // The 2 by 2 picture placed at (1, 2) covers columns 1 and 2 and rows 2 and 3, where the
      // canvas ends.
      const bool inside = x >= 1 && x < 3 && y >= 2;
      EXPECT_EQ(canvas.Pixel(x, y), inside ? Numbered(x - 1, y - 2) : kUntouched);
    }
}

TYPED_TEST(PackedOperationsTest, DrawAppliesTheRasterOperation) {
  TypeParam image;
  image.Create(2, 1, 32, 0);
  FillNumbered(image);
  // The background must not be zero, as XOR with zero would look like a plain copy. Pixel (0, 0)
  // becomes 0x80000001 ^ 0x0F0F0F0F = 0x8F0F0F0E.
  Canvas canvas(2, 1, 0x0F0F0F0F);
  EXPECT_NE(image.Draw(canvas.Dc(), 0, 0, SRCINVERT), 0);
  EXPECT_EQ(canvas.Pixel(0, 0), Numbered(0, 0) ^ 0x0F0F0F0F);
  EXPECT_EQ(canvas.Pixel(1, 0), Numbered(1, 0) ^ 0x0F0F0F0F);
}

// Palette writes of a decoder (straight into m_pColorTable, or CopyPalette)
// show in every drawing operation.
TYPED_TEST(PackedOperationsTest, IndexedPicturesDrawThroughTheirColourTable) {
  TypeParam image;
  // Nine pixels of 1 bit take one bit more than a byte. The leftmost pixel is the highest bit, so
  // the ninth is the top bit of the second byte.
  image.Create(9, 1, 1, 0);
  SetColorEntry(image, 0, 0x00102030);
  SetColorEntry(image, 1, 0x00A0B0C0);
  image.m_pLines[0][0] = 0xA5;  // 1 0 1 0 0 1 0 1
  image.m_pLines[0][1] = 0x80;  // 1
  Canvas canvas(9, 1);
  EXPECT_NE(image.Draw(canvas.Dc(), 0, 0, SRCCOPY), 0);
  const int bits[9] = {1, 0, 1, 0, 0, 1, 0, 1, 1};
  for (int x = 0; x < 9; ++x)
    EXPECT_EQ(canvas.Pixel(x, 0), bits[x] ? 0x00A0B0C0u : 0x00102030u) << "x " << x;

  std::vector<uint8_t> palette(1024);
  // Red is byte 2 of an entry, after blue and green. Entry 200 gets 255 - 200 = 55, which is 0x37.
  for (int i = 0; i < 256; ++i) palette[4 * i + 2] = static_cast<uint8_t>(255 - i);  // red
  image.Create(3, 1, 8, 0);
  image.CopyPalette(palette.data());
  image.m_pLines[0][0] = 0;
  image.m_pLines[0][1] = 1;
  image.m_pLines[0][2] = 200;
  EXPECT_NE(image.Draw(canvas.Dc(), 0, 0, SRCCOPY), 0);
  EXPECT_EQ(canvas.Pixel(0, 0), 0x00FF0000u);
  EXPECT_EQ(canvas.Pixel(1, 0), 0x00FE0000u);
  EXPECT_EQ(canvas.Pixel(2, 0), 0x00370000u);
  // The canvas is cleared so that the colours below can come only from the scaled and region
  // calls.
  canvas.Fill(0);
  EXPECT_EQ(image.DrawScaled(canvas.Dc(), 0, 0, 1.0, SRCCOPY), 1);
  // One pixel, column 2, is drawn over canvas pixel 0 and turns it from entry 0 to entry 200;
  // canvas pixel 2 still shows what DrawScaled put there.
  EXPECT_EQ(image.DrawRegion(canvas.Dc(), 0, 0, 2, 0, 3, 1), 1);
  EXPECT_EQ(canvas.Pixel(0, 0), 0x00370000u);
  EXPECT_EQ(canvas.Pixel(2, 0), 0x00370000u);
}

TYPED_TEST(PackedOperationsTest, DrawScaledByTwoAndByHalf) {
  TypeParam image;
  image.Create(4, 2, 32, 0);
  FillNumbered(image);
  Canvas canvas(8, 4, kUntouched);
  // The result counts rows of the source, 2, and not the 4 rows drawn.
  EXPECT_EQ(image.DrawScaled(canvas.Dc(), 0, 0, 2.0, SRCCOPY), 2) << "source scan lines";
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(canvas.Pixel(x, y), Numbered(x / 2, y / 2)) << x << "," << y;

  canvas.Fill(kUntouched);
  // At half size columns 0 and 2 are taken as they are, without mixing in their neighbours, so the
  // exact numbers can be expected.
  EXPECT_EQ(image.DrawScaled(canvas.Dc(), 1, 1, 0.5, SRCCOPY), 2);
  EXPECT_EQ(canvas.Pixel(1, 1), Numbered(0, 0));
  EXPECT_EQ(canvas.Pixel(2, 1), Numbered(2, 0));
  EXPECT_EQ(canvas.Pixel(3, 1), kUntouched) << "width 4 x 0.5 = 2";
  EXPECT_EQ(canvas.Pixel(1, 2), kUntouched) << "height 2 x 0.5 = 1";

  canvas.Fill(kUntouched);
  // Sizes are cut off, not rounded: the height is 2 x 0.74 = 1.48, so one row is drawn and row 1
  // stays untouched.
  EXPECT_EQ(image.DrawScaled(canvas.Dc(), 0, 0, 0.74, SRCCOPY), 2) << "4 x 0.74 = 2.96 -> 2";
  EXPECT_EQ(canvas.Pixel(2, 0), kUntouched);
  // A negative factor, one that is not a number and one whose size no integer can hold are each
  // refused with 0.
  EXPECT_EQ(image.DrawScaled(canvas.Dc(), 0, 0, -1.0, SRCCOPY), 0);
  EXPECT_EQ(image.DrawScaled(canvas.Dc(), 0, 0, std::nan(""), SRCCOPY), 0);
  EXPECT_EQ(image.DrawScaled(canvas.Dc(), 0, 0, 1e300, SRCCOPY), 0);
  EXPECT_EQ(canvas.Pixel(0, 1), kUntouched);
}

TYPED_TEST(PackedOperationsTest, DrawRegionAtThePicturesEdge) {
  TypeParam image;
  image.Create(4, 3, 32, 0);
  FillNumbered(image);
  Canvas canvas(3, 3, kUntouched);
  // Columns 2..3, rows 1..2 from the top: the bottom right corner.
  EXPECT_EQ(image.DrawRegion(canvas.Dc(), 0, 0, 2, 1, 4, 3), 3) << "scan lines supplied";
  EXPECT_EQ(canvas.Pixel(0, 0), Numbered(2, 1));
  EXPECT_EQ(canvas.Pixel(1, 1), Numbered(3, 2));
  EXPECT_EQ(canvas.Pixel(2, 0), kUntouched);
  EXPECT_EQ(canvas.Pixel(0, 2), kUntouched);

  // A region reaching past the picture draws only what the picture has.
  canvas.Fill(kUntouched);
  // The region from (3, 2) to (6, 5) shares only pixel (3, 2) with the 4 by 3 picture.
  EXPECT_EQ(image.DrawRegion(canvas.Dc(), 0, 0, 3, 2, 6, 5), 3);
  EXPECT_EQ(canvas.Pixel(0, 0), Numbered(3, 2));
  EXPECT_EQ(canvas.Pixel(1, 0), kUntouched);
  EXPECT_EQ(canvas.Pixel(0, 1), kUntouched);

  EXPECT_EQ(image.DrawRegion(canvas.Dc(), 0, 0, 3, 0, 1, 2), 0) << "inverted";
  // The height of this region, INT32_MAX - INT32_MIN, does not fit in 32 bits signed, so it must
  // be refused without relying on that difference.
  EXPECT_EQ(image.DrawRegion(canvas.Dc(), 0, 0, 0, INT32_MIN, 1, INT32_MAX), 0);
}

TYPED_TEST(PackedOperationsTest, AnImageWithoutStorageDrawsAndCopiesNothing) {
  TypeParam image;
  // A refused Create is one way to an image without storage; the calls below must then return 0 or
  // null and leave the canvas as it was.
  ExpectTextException([&] { image.Create(2048, 1024, 32, 0); }, DERR_TOO_LARGE,
                      kBitmapTooLargeText);
  Canvas canvas(2, 2, kUntouched);
  EXPECT_EQ(image.Draw(canvas.Dc(), 0, 0, SRCCOPY), 0);
  EXPECT_EQ(image.DrawScaled(canvas.Dc(), 0, 0, 1.0, SRCCOPY), 0);
  EXPECT_EQ(image.DrawRegion(canvas.Dc(), 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(image.MakeClipboardDib(), nullptr);
  EXPECT_EQ(canvas.Pixel(0, 0), kUntouched);
}

}  // namespace
