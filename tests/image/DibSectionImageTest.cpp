// Tests of CDibSectionImage: the section behind the pixels, who deletes it,
// its colour table, block transfers of it and its clipboard copy.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ImageTestSupport.h"
#include "support/DibBuilder.h"

namespace {

using DibSectionImageTest = GdiFixture;

// Checks that CDibSectionImage keeps its GDI section, its own pointers and its colour table in
// step through creation, copying, drawing, detaching and release. The section is examined from
// outside, with GetObjectA for its geometry and pixel address and with a memory DC for its
// colours, and compared with the fields of the image. Ownership is followed by counting live GDI
// objects: an image with storage accounts for one, and after DetachBitmap that one belongs to the
// caller. The colour table exists twice, in m_pColorTable and inside the section, so some tests
// compare the two copies.
DIBSECTION SectionOf(HBITMAP bitmap) {
  DIBSECTION dib = {};
  EXPECT_EQ(GetObjectA(bitmap, sizeof dib, &dib), int{sizeof dib});
  return dib;
}

// The section's own colour table, read through a memory DC.
std::vector<RGBQUAD> SectionColours(HBITMAP bitmap, UINT count) {
  std::vector<RGBQUAD> colours(count);
  // GetDIBColorTable works on the section selected into a DC, so reading the colours takes a DC of
  // its own.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, bitmap);
  EXPECT_EQ(GetDIBColorTable(dc, 0, count, colours.data()), count);
  // GDI allows a bitmap in only one DC at a time, so the section has to be deselected before it is
  // drawn from again or deleted.
  SelectObject(dc, previous);
  DeleteDC(dc);
  return colours;
}

std::vector<uint8_t> Bytes(const void* data, size_t size) {
  const auto* first = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(first, first + size);
}

TEST_F(DibSectionImageTest, NewImageOwnsA16By16EightBitSection) {
  CDibSectionImage image;
  ASSERT_NE(image.m_hBitmap, nullptr);
  EXPECT_TRUE(LiveGdiObjectsAre(1u)) << "the packed block of the base was never a section";
  EXPECT_EQ(image.m_BitsPerPixel, 8);
  EXPECT_EQ(image.m_Width, 16);
  EXPECT_EQ(image.m_Height, 16);
  EXPECT_EQ(image.m_pColorTable, image.m_pInfo + 40);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(ColorEntry(image, i), 0xFF000000u | 0x010101u * i) << i;
  EXPECT_EQ(image.m_pLines[0], image.m_pBits + 240);
  // The sum is 40 bytes of header, 1024 of colour table and 16 x 16 of pixels, plus the size of
  // the base class object, which is counted for a section image as well.
  EXPECT_EQ(image.MemoryUsed(), int32_t{1064 + 256 + sizeof(CPackedDibImage)});
  const DIBSECTION dib = SectionOf(image.m_hBitmap);
  EXPECT_EQ(dib.dsBm.bmBits, image.m_pBits);
  EXPECT_EQ(dib.dsBm.bmWidth, 16);
  EXPECT_EQ(dib.dsBm.bmBitsPixel, 8);
}

TEST_F(DibSectionImageTest, AnEmptyStartHoldsNothingUntilCreate) {
  CDibSectionImage image(CDibSectionImage::Start::kEmpty);
  EXPECT_EQ(LiveGdiObjects(), 0u);
  EXPECT_EQ(image.m_hBitmap, nullptr);
  EXPECT_EQ(image.m_pInfo, nullptr);
  EXPECT_EQ(image.m_pLines, nullptr);
  EXPECT_EQ(image.m_Width, 0);
  // Without storage there is nothing to copy, and the caller gets null instead of an empty block.
  EXPECT_EQ(image.MakeClipboardDib(), nullptr);
  image.Create(5, 3, 32, 1);
  EXPECT_TRUE(LiveGdiObjectsAre(1u));
  EXPECT_EQ(SectionOf(image.m_hBitmap).dsBm.bmBits, image.m_pBits);
}

TEST_F(DibSectionImageTest, CreateReplacesTheSection) {
  CDibSectionImage image;
  HBITMAP first = image.m_hBitmap;
  image.Create(5, 3, 32, 1);
  EXPECT_TRUE(LiveGdiObjectsAre(1u));
  EXPECT_NE(image.m_hBitmap, nullptr);
  // GDI may hand out the same handle value again. The query would then find the new section, so it
  // is made only when the values differ.
  if (image.m_hBitmap != first) {
    BITMAP gone;
    EXPECT_EQ(GetObjectA(first, sizeof gone, &gone), 0) << "the first section was deleted";
  }
  EXPECT_EQ(image.m_pColorTable, nullptr) << "a 40-byte info block";
  EXPECT_EQ(image.LineBytes(), 20);
  EXPECT_EQ(image.m_HasAlpha, 1);
  const DIBSECTION dib = SectionOf(image.m_hBitmap);
  EXPECT_EQ(dib.dsBm.bmWidth, 5);
  EXPECT_EQ(dib.dsBm.bmHeight, 3);
  EXPECT_EQ(dib.dsBm.bmWidthBytes, 20);
  EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
  EXPECT_EQ(dib.dsBm.bmBits, image.m_pBits);
  EXPECT_EQ(dib.dsBmih.biWidth, 5);
}

TEST_F(DibSectionImageTest, RefusedCreateLeavesNoSection) {
  // The image is held by pointer so that its destructor can run inside the test, after the refusal
  // has already removed the section.
  auto image = std::make_unique<CDibSectionImage>();
  ExpectTextException([&] { image->Create(2048, 1024, 32, 0); }, DERR_TOO_LARGE,
                      kBitmapTooLargeText);
  EXPECT_EQ(image->m_hBitmap, nullptr);
  EXPECT_EQ(image->m_pInfo, nullptr);
  EXPECT_EQ(image->m_pLines, nullptr);
  EXPECT_EQ(LiveGdiObjects(), 0u);
  image.reset();  // deletes nothing twice
}

TEST_F(DibSectionImageTest, ReleaseTwiceDeletesTheSectionOnce) {
  CDibSectionImage image;
  image.ReleaseStorage();
  EXPECT_EQ(LiveGdiObjects(), 0u);
  EXPECT_EQ(image.m_hBitmap, nullptr);
  image.ReleaseStorage();
  // Create has to work from the released state too, and the count of one shows that no earlier
  // section lingers.
  image.Create(2, 2, 8, 0);
  EXPECT_TRUE(LiveGdiObjectsAre(1u));
}

TEST_F(DibSectionImageTest, DetachedSectionOutlivesTheImage) {
  auto image = std::make_unique<CDibSectionImage>();
  image->Create(3, 2, 32, 1);
  FillNumbered(*image);
  HBITMAP section = image->DetachBitmap();
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(image->m_hBitmap, nullptr);
  // The first call gave the section away, so a second one has nothing left to return.
  EXPECT_EQ(image->DetachBitmap(), nullptr);
  // Both the release and the destructor come after the detach; either would delete the section if
  // the image still held its handle.
  image->ReleaseStorage();
  image.reset();
  ASSERT_TRUE(LiveGdiObjectsAre(1u)) << "the caller owns the section now";

  const DIBSECTION dib = SectionOf(section);
  EXPECT_EQ(dib.dsBm.bmWidth, 3);
  EXPECT_EQ(dib.dsBm.bmHeight, 2);
  const auto* bottomRow = static_cast<const uint8_t*>(dib.dsBm.bmBits);
  // The section stores the bottom row first, so with two rows its first pixel is (0, 1), numbered
  // 0x80010001.
  uint32_t first;
  std::memcpy(&first, bottomRow, 4);
  EXPECT_EQ(first, Numbered(0, 1)) << "the decoded pixels stay in it";
  // The test is the owner now and has to delete the section itself, or it would remain as a live
  // object.
  EXPECT_TRUE(DeleteObject(section));
}

TEST_F(DibSectionImageTest, NothingReachesADetachedSection) {
  CDibSectionImage image;
  image.Create(4, 4, 32, 0);
  EXPECT_TRUE(DeleteObject(image.DetachBitmap()));  // the caller may delete it at once
  // The pixel memory goes with the section, so the image must drop its pointers at the detach and
  // not wait for its next Create.
  EXPECT_EQ(image.m_pBits, nullptr);
  EXPECT_EQ(image.m_pLines, nullptr);
  Canvas canvas(2, 2);
  // Each drawing call reports 0 here, the same result as for an image that has no storage.
  EXPECT_EQ(image.Draw(canvas.Dc(), 0, 0, SRCCOPY), 0);
  EXPECT_EQ(image.DrawSourceRect(canvas.Dc(), 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(image.DrawScaled(canvas.Dc(), 0, 0, 1.0, SRCCOPY), 0);
  EXPECT_EQ(image.DrawRegion(canvas.Dc(), 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(image.MakeClipboardDib(), nullptr);
  image.Create(2, 2, 32, 0);           // and the image can be used again
  EXPECT_TRUE(LiveGdiObjectsAre(3u));  // its new section, the canvas section and context
}

TEST_F(DibSectionImageTest, DrawingBringsTheSectionsColourTableUpToDate) {
  CDibSectionImage image;
  image.Create(2, 1, 4, 0);
  // Written after the section was made: the section itself still has black.
  EXPECT_EQ(SectionColours(image.m_hBitmap, 16)[15].rgbRed, 0);
  // This changes only m_pColorTable; the section still has its old colours until Draw passes the
  // table on.
  SetColorEntry(image, 3, 0x00123456);
  image.m_pLines[0][0] = 0x3F;  // pixels 3 and 15
  Canvas canvas(2, 1);
  EXPECT_NE(image.Draw(canvas.Dc(), 0, 0, SRCCOPY), 0);
  EXPECT_EQ(canvas.Pixel(0, 0), 0x00123456u);
  EXPECT_EQ(canvas.Pixel(1, 0), 0x00F0F0F0u) << "ramp entry 15";
  const std::vector<RGBQUAD> colours = SectionColours(image.m_hBitmap, 16);
  // 16 entries of 4 bytes, compared whole, so entries that no pixel uses must have been passed on
  // too.
  EXPECT_EQ(Bytes(colours.data(), 64), Bytes(image.m_pColorTable, 64));
}

TEST_F(DibSectionImageTest, CopyFromGivesTheSectionTheSourceTable) {
  DibBuilder dib(2, 2, 8);
  // Blue stays 7 and green counts up, so entry 200 is 0x0000C807 and differs from the default grey
  // ramp.
  for (int i = 0; i < 256; ++i) dib.SetColor(i, 0x000100u * i + 7);
  dib.SetPixel(1, 0, 200);
  const std::vector<uint8_t> source = dib.Packed();
  CDibSectionImage image;
  image.ReleaseStorage();
  image.CopyFrom(source.data());
  ASSERT_NE(image.m_hBitmap, nullptr);
  EXPECT_EQ(SectionOf(image.m_hBitmap).dsBm.bmBits, image.m_pBits);
  // No drawing call has been made yet, so CopyFrom itself must have given the section its colours.
  const std::vector<RGBQUAD> colours = SectionColours(image.m_hBitmap, 256);
  EXPECT_EQ(Bytes(colours.data(), 1024), Bytes(source.data() + 40, 1024));
  EXPECT_EQ(Bytes(image.m_pColorTable, 1024), Bytes(source.data() + 40, 1024));
  EXPECT_EQ(image.m_pLines[0][1], 200);
  EXPECT_EQ(image.m_HasAlpha, 0);
}

TEST_F(DibSectionImageTest, DrawSourceRectCopiesARectangleFromTheTop) {
  CDibSectionImage image;
  image.Create(3, 3, 32, 0);
  FillNumbered(image);
  Canvas canvas(3, 3, kUntouched);
  // The last four arguments are left, top, right and bottom, the last two exclusive: 1, 1, 3, 3 is
  // a block of 2 x 2 pixels and leaves canvas pixel (2, 2) alone.
  EXPECT_NE(image.DrawSourceRect(canvas.Dc(), 0, 0, 1, 1, 3, 3), 0);
  EXPECT_EQ(canvas.Pixel(0, 0), Numbered(1, 1));
  EXPECT_EQ(canvas.Pixel(1, 1), Numbered(2, 2));
  EXPECT_EQ(canvas.Pixel(2, 2), kUntouched);

  // Always a copy, and clipped to the picture.
  canvas.Fill(0x0F0F0F0F);
  // Columns 2 to 4 are asked for but the picture ends at column 2, so a single pixel arrives, at
  // (1, 0).
  EXPECT_NE(image.DrawSourceRect(canvas.Dc(), 1, 0, 2, 0, 5, 1), 0);
  EXPECT_EQ(canvas.Pixel(1, 0), Numbered(2, 0));
  EXPECT_EQ(canvas.Pixel(2, 0), 0x0F0F0F0Fu);
  EXPECT_EQ(image.DrawSourceRect(canvas.Dc(), 0, 0, 2, 2, 1, 3), 0) << "inverted";
}

TEST_F(DibSectionImageTest, ClipboardDibIsHeaderThenRowsBottomFirst) {
  CDibSectionImage image;
  image.Create(2, 2, 32, 0);
  FillNumbered(image);
  HGLOBAL block = image.MakeClipboardDib();
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(GlobalSize(block), SIZE_T(image.MemoryUsed()));
  const auto* bytes = static_cast<const uint8_t*>(GlobalLock(block));
  EXPECT_EQ(Bytes(bytes, 40), Bytes(image.m_pInfo, 40));
  const uint32_t rows[4] = {Numbered(0, 1), Numbered(1, 1), Numbered(0, 0), Numbered(1, 0)};
  EXPECT_EQ(Bytes(bytes + 40, 16), Bytes(rows, 16));
  // The rows end at 40 + 16 = 56. MemoryUsed is larger than that, and the rest of the block must
  // be zero.
  EXPECT_EQ(Bytes(bytes + 56, image.MemoryUsed() - 56),
            std::vector<uint8_t>(image.MemoryUsed() - 56, 0));
  GlobalUnlock(block);
  GlobalFree(block);
}

TEST_F(DibSectionImageTest, ClipboardDibMatchesThePackedImageOfTheSamePicture) {
  DibBuilder dib(5, 3, 4);
  for (int i = 0; i < 16; ++i) dib.SetColor(i, 0x111111u * i);
  // The rows hold 20 bits in 4 bytes. Comparing whole blocks therefore covers the padding as well
  // as the pixels.
  for (int x = 0; x < 5; ++x) dib.SetPixel(x, x % 3, x + 9);
  const std::vector<uint8_t> source = dib.Packed();
  CDibSectionImage section;
  CPackedDibImage packed;
  section.ReleaseStorage();
  packed.ReleaseStorage();
  section.CopyFrom(source.data());
  packed.CopyFrom(source.data());
  HGLOBAL fromSection = section.MakeClipboardDib();
  HGLOBAL fromPacked = packed.MakeClipboardDib();
  // The sizes must agree first, since one size is used to read both blocks below.
  ASSERT_EQ(GlobalSize(fromSection), GlobalSize(fromPacked));
  const size_t size = GlobalSize(fromSection);
  EXPECT_EQ(Bytes(GlobalLock(fromSection), size), Bytes(GlobalLock(fromPacked), size));
  EXPECT_EQ(Bytes(GlobalLock(fromPacked), source.size()), source);
  GlobalFree(fromSection);
  GlobalFree(fromPacked);
}

}  // namespace
