// Tests of the software GDI: DIB sections, memory DCs, colour tables and the
// three transfer calls, checked pixel by pixel on 32-bit targets.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Win32Api.h"
#include "support/DibBuilder.h"
#include "support/GdiFixture.h"
#include "support/Threads.h"

namespace {

using GdiTest = GdiFixture;

// Passes no DC, takes the colour table as RGB values and backs the pixels with no file mapping.
// Tests that vary the usage or the section handle call CreateDIBSection themselves.
HBITMAP CreateSection(const BITMAPINFO* info, void** bits) {
  return CreateDIBSection(nullptr, info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// ---- Sections ----

struct SectionCase {
  // A negative height describes a top-down DIB. The checks compare against its absolute value, as
  // a section reports its size without the sign.
  int32_t width, height;
  uint16_t bitsPerPixel;
  // For example, 17 pixels of 1 bit need 3 bytes and take 4, and 3 pixels of 24 bits need 9 and
  // take 12.
  LONG stride;  // padded to 4 bytes, in the DIBSECTION and the BITMAP alike
};

class SectionFormatTest : public GdiFixture, public ::testing::WithParamInterface<SectionCase> {};

// Creates one section per format and reads it back through GetObjectA in both of its shapes,
// DIBSECTION and BITMAP. The size passed in decides which of the two is filled.
TEST_P(SectionFormatTest, ReportsItsFormatAndStartsZeroed) {
  const SectionCase& c = GetParam();
  DibBuilder dib(c.width, c.height, c.bitsPerPixel);
  void* bits = nullptr;
  HBITMAP section = CreateSection(dib.Info(), &bits);
  ASSERT_NE(section, nullptr);
  ASSERT_NE(bits, nullptr);
  // The section alone counts: it was created without a DC.
  EXPECT_TRUE(LiveGdiObjectsAre(1u));
  const auto* bytes = static_cast<const uint8_t*>(bits);
  // Compares whole rows with their padding, so stray bytes behind the last pixel of a row show
  // too. For 5 x 3 at 4 bits that is 4 * 3 = 12 bytes.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + c.stride * std::abs(c.height)),
            std::vector<uint8_t>(c.stride * std::abs(c.height), 0));

  DIBSECTION dib_section = {};
  ASSERT_EQ(GetObjectA(section, sizeof dib_section, &dib_section), int{sizeof(DIBSECTION)});
  EXPECT_EQ(dib_section.dsBm.bmWidth, c.width);
  EXPECT_EQ(dib_section.dsBm.bmHeight, std::abs(c.height));
  EXPECT_EQ(dib_section.dsBm.bmWidthBytes, c.stride);
  EXPECT_EQ(dib_section.dsBm.bmBitsPixel, c.bitsPerPixel);
  EXPECT_EQ(dib_section.dsBm.bmPlanes, 1);
  EXPECT_EQ(dib_section.dsBm.bmBits, bits);
  EXPECT_EQ(dib_section.dsBmih.biSize, 40u);
  EXPECT_EQ(dib_section.dsBmih.biWidth, c.width);
  // The header comes back with a positive height even for the top-down case: -3 is reported as 3.
  EXPECT_EQ(dib_section.dsBmih.biHeight, std::abs(c.height));
  EXPECT_EQ(dib_section.dsBmih.biBitCount, c.bitsPerPixel);
  // The image size counts padded rows: 2 x -3 at 32 bits gives 8 * 3 = 24.
  EXPECT_EQ(dib_section.dsBmih.biSizeImage, DWORD(c.stride * std::abs(c.height)));

  BITMAP bitmap = {};
  ASSERT_EQ(GetObjectA(section, sizeof bitmap, &bitmap), int{sizeof(BITMAP)});
  EXPECT_EQ(bitmap.bmWidth, c.width);
  EXPECT_EQ(bitmap.bmHeight, std::abs(c.height));
  // Windows 2000 padded this one to 2 bytes; Windows XP and later (and Wine)
  // give the DIB's stride.
  EXPECT_EQ(bitmap.bmWidthBytes, c.stride);
  EXPECT_EQ(bitmap.bmBits, bits);

  // A null buffer asks for the size needed, and the answer is that of a BITMAP even though a DIB
  // section can fill a DIBSECTION.
  EXPECT_EQ(GetObjectA(section, 0, nullptr), int{sizeof(BITMAP)});
  // One byte short of a BITMAP gives 0 instead of a partly filled structure.
  EXPECT_EQ(GetObjectA(section, sizeof bitmap - 1, &bitmap), 0);
  EXPECT_TRUE(DeleteObject(section));
}

// The widths are mostly ones whose rows need padding, so a stride computed without rounding up to
// 4 bytes fails. The last case is the top-down one.
INSTANTIATE_TEST_SUITE_P(Formats, SectionFormatTest,
                         ::testing::Values(SectionCase{3, 2, 1, 4}, SectionCase{17, 1, 1, 4},
                                           SectionCase{5, 3, 4, 4}, SectionCase{5, 2, 8, 8},
                                           SectionCase{3, 2, 16, 8}, SectionCase{3, 4, 24, 12},
                                           SectionCase{7, 2, 32, 28}, SectionCase{2, -3, 32, 8}));

// One way to make CreateDIBSection refuse. The test starts from a valid 4 x 4 DIB of 8 bits, so
// the refusal can be put down to what the case changes.
struct RefusedCase {
  const char* name;
  // Edits the valid header in place before the call; it does nothing where the usage is what is
  // wrong.
  std::function<void(BITMAPINFOHEADER&)> spoil;
  UINT usage;
  // The last error expected, which is compared only when not running under Wine.
  DWORD error;
};

class RefusedSectionTest : public GdiFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedSectionTest, GivesNullAndAllocatesNothing) {
  DibBuilder dib(4, 4, 8);
  GetParam().spoil(dib.Header());
  // Starts as a non-null address, so the null check below cannot pass merely because the call left
  // the pointer alone.
  void* bits = &dib;  // must be reset to null
  // Clears any code left by an earlier call, which could otherwise pass for the one expected.
  SetLastError(0);
  EXPECT_EQ(CreateDIBSection(nullptr, dib.Info(), GetParam().usage, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  if (!testhost::RunningUnderWine()) {  // Wine leaves the last error as it was
    EXPECT_EQ(GetLastError(), GetParam().error);
  }
}

// The expected error tells two kinds of refusal apart: a header or usage that is not supported
// gives ERROR_INVALID_PARAMETER, while a well-formed header whose pixels cannot be held gives
// ERROR_NOT_ENOUGH_MEMORY.
const RefusedCase kRefused[] = {
    {"CoreHeader", [](BITMAPINFOHEADER& h) { h.biSize = 12; }, DIB_RGB_COLORS,
     ERROR_INVALID_PARAMETER},
    {"TwoPlanes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }, DIB_RGB_COLORS,
     ERROR_INVALID_PARAMETER},
    {"Depth2", [](BITMAPINFOHEADER& h) { h.biBitCount = 2; }, DIB_RGB_COLORS,
     ERROR_INVALID_PARAMETER},
    {"Depth0", [](BITMAPINFOHEADER& h) { h.biBitCount = 0; }, DIB_RGB_COLORS,
     ERROR_INVALID_PARAMETER},
    {"Rle8", [](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }, DIB_RGB_COLORS,
     ERROR_INVALID_PARAMETER},
    {"ZeroWidth", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }, DIB_RGB_COLORS,
     ERROR_INVALID_PARAMETER},
    {"NegativeWidth", [](BITMAPINFOHEADER& h) { h.biWidth = -4; }, DIB_RGB_COLORS,
     ERROR_INVALID_PARAMETER},
    {"ZeroHeight", [](BITMAPINFOHEADER& h) { h.biHeight = 0; }, DIB_RGB_COLORS,
     ERROR_INVALID_PARAMETER},
    {"Huge",
     [](BITMAPINFOHEADER& h) {
       // Rows of 2147483647 pixels at 32 bits take 8,589,934,588 bytes, and 2^31 of them exceed a
       // signed 64-bit size. The size computation must notice this rather than wrap to a small
       // number.
       h.biWidth = 0x7FFFFFFF;
       // INT32_MIN has no positive counterpart in 32 bits, so the row count has to be formed in a
       // wider type.
       h.biHeight = INT32_MIN;
       h.biBitCount = 32;
     },
     DIB_RGB_COLORS, ERROR_NOT_ENOUGH_MEMORY},
    {"PaletteIndices", [](BITMAPINFOHEADER&) {}, 1, ERROR_INVALID_PARAMETER},
};

// The name of the case becomes part of the test's name. googletest accepts letters, digits and
// underscores there and needs each name to be unique, so new cases must keep to that.
INSTANTIATE_TEST_SUITE_P(BadHeaders, RefusedSectionTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiTest, CreateDibSectionRefusesMissingInfoAndFileSections) {
  void* bits = nullptr;
  EXPECT_EQ(CreateSection(nullptr, &bits), nullptr);
  DibBuilder dib(2, 2, 32);
  // Its address merely serves as a non-null section handle; the call is expected to refuse it and
  // leave bits null.
  int backing = 0;
  EXPECT_EQ(CreateDIBSection(nullptr, dib.Info(), DIB_RGB_COLORS, &bits, &backing, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

// The address of a local variable stands for a handle that the GDI never gave out. Each call must
// recognise that from its own records and report failure instead of following the pointer.
TEST_F(GdiTest, ForeignHandlesAreRefused) {
  int foreign = 0;
  EXPECT_FALSE(DeleteObject(&foreign));
  EXPECT_FALSE(DeleteObject(nullptr));
  // The buffer is the same int, smaller than the size claimed, so the refusal has to come before
  // anything is written.
  EXPECT_EQ(GetObjectA(&foreign, sizeof(BITMAP), &foreign), 0);
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(&foreign)));
  EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(&foreign)), nullptr);
  EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(&foreign), nullptr), nullptr);
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), 1), 0u);
}

// Compares no pixels. It puts creation, drawing and release under contention: 4 threads times 200
// rounds times 2 canvases makes 1600 canvases, with those of one round released before the next
// begins.
TEST_F(GdiTest, ThreadsShareOneHandleTable) {
  threads::RunOnThreads(4, [](int) {
    for (int i = 0; i < 200; ++i) {
      Canvas canvas(3, 3, 0x01020304);
      Canvas other(3, 3);
      BitBlt(other.Dc(), 0, 0, 3, 3, canvas.Dc(), 0, 0, SRCCOPY);
    }
  });
}

// ---- Device contexts ----

TEST_F(GdiTest, MemoryDcHoldsTheStockBitmapUntilASectionIsSelected) {
  DibBuilder dib(2, 2, 32);
  void* bits = nullptr;
  HBITMAP section = CreateSection(dib.Info(), &bits);
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // The section and the DC. The stock bitmap that the DC holds is not counted.
  EXPECT_TRUE(LiveGdiObjectsAre(2u));

  // SelectObject returns what was selected before, which on a new DC is the stock bitmap. The
  // handle is kept because selecting it again is how the section is released later.
  HGDIOBJ stock = SelectObject(dc, section);
  ASSERT_NE(stock, nullptr);
  BITMAP bitmap = {};
  ASSERT_EQ(GetObjectA(stock, sizeof bitmap, &bitmap), int{sizeof(BITMAP)});
  EXPECT_EQ(bitmap.bmWidth, 1);
  EXPECT_EQ(bitmap.bmHeight, 1);
  EXPECT_EQ(bitmap.bmBitsPixel, 1);
  EXPECT_EQ(bitmap.bmBits, nullptr);
  DIBSECTION asDib = {};
  // Room for a DIBSECTION is offered, yet only a BITMAP's size comes back. That return value is
  // how a caller tells a plain bitmap from a DIB section.
  EXPECT_EQ(GetObjectA(stock, sizeof asDib, &asDib), int{sizeof(BITMAP)}) << "not a DIB section";

  // Selected: not deletable, not selectable into a second DC.
  EXPECT_FALSE(DeleteObject(section));
  HDC other = CreateCompatibleDC(dc);
  EXPECT_EQ(SelectObject(other, section), nullptr);
  EXPECT_EQ(SelectObject(dc, section), section) << "reselecting into the same DC is fine";

  // Putting the stock bitmap back frees the section, so the second DC, which was refused it above,
  // can now take it.
  EXPECT_EQ(SelectObject(dc, stock), section);
  // The previous object equals the handle obtained from the first DC: both DCs start with the same
  // stock bitmap.
  EXPECT_EQ(SelectObject(other, section), stock);
  EXPECT_TRUE(DeleteObject(stock)) << "deleting a stock object is harmless";
  // The section is still selected here. Deleting the DC must let go of it without destroying it,
  // or the DeleteObject that follows would fail.
  EXPECT_TRUE(DeleteDC(other)) << "releases the section it held";
  EXPECT_TRUE(DeleteObject(section));
  EXPECT_TRUE(DeleteDC(dc));
  // The handle went stale with the first deletion, so the second one is refused.
  EXPECT_FALSE(DeleteDC(dc));
}

TEST_F(GdiTest, ColourTableOfTheSelectedSection) {
  DibBuilder dib(2, 2, 4);
  dib.SetColor(0, 0x102030).SetColor(1, 0x405060);
  dib.Header().biClrUsed = 2;  // only two entries given: the rest start black
  void* bits = nullptr;
  HBITMAP section = CreateSection(dib.Info(), &bits);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(dc, section);

  RGBQUAD table[16] = {};
  // All 16 entries of a 4-bit table are returned, although the header supplied two.
  ASSERT_EQ(GetDIBColorTable(dc, 0, 16, table), 16u);
  EXPECT_EQ(table[0].rgbRed, 0x10);
  EXPECT_EQ(table[1].rgbBlue, 0x60);
  EXPECT_EQ(table[2].rgbRed | table[2].rgbGreen | table[2].rgbBlue, 0);

  const RGBQUAD update[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  // Entries 14 and 15 are replaced; the third would be entry 16, which does not exist, so the
  // count is 2.
  EXPECT_EQ(SetDIBColorTable(dc, 14, 3, update), 2u) << "clipped at the table's end";
  EXPECT_EQ(SetDIBColorTable(dc, 16, 1, update), 0u);
  // Asks for 8 entries from 14 on and gets the last two, placed at the start of the buffer.
  EXPECT_EQ(GetDIBColorTable(dc, 14, 8, table), 2u);
  // table[1] now holds entry 15, set from {4, 5, 6, 0}. RGBQUAD stores blue, green, red, so its
  // red is 6.
  EXPECT_EQ(table[1].rgbRed, 6);

  SelectObject(dc, stock);
  EXPECT_EQ(GetDIBColorTable(dc, 0, 2, table), 0u) << "the stock bitmap is no DIB section";
  DeleteDC(dc);
  DeleteObject(section);

  Canvas canvas(1, 1);
  EXPECT_EQ(GetDIBColorTable(canvas.Dc(), 0, 1, table), 0u) << "32 bits have no table";
}

// ---- BitBlt ----

// A 32-bit source in a memory DC whose pixels tests set.
class SourceDc {
 public:
  // When a DIB is passed in, its header, colour table and pixels are used and the depth argument
  // has no effect. The height still sets how many rows are copied, so it must be that DIB's own
  // positive height.
  SourceDc(int32_t width, int32_t height, uint16_t bitsPerPixel, const DibBuilder* from = nullptr) {
    DibBuilder dib(width, height, bitsPerPixel);
    const DibBuilder& use = from ? *from : dib;
    void* bits = nullptr;
    m_bitmap = CreateSection(use.Info(), &bits);
    // Copies the rows with their padding in stored order. The section is made from the same
    // header, so both sides share one layout and no row needs turning over.
    std::memcpy(bits, use.Bits(), static_cast<size_t>(use.Stride() * height));
    m_dc = CreateCompatibleDC(nullptr);
    m_previous = SelectObject(m_dc, m_bitmap);
  }
  // Selects the previous bitmap back first, because a bitmap that is still selected into a DC
  // cannot be deleted.
  ~SourceDc() {
    SelectObject(m_dc, m_previous);
    DeleteDC(m_dc);
    DeleteObject(m_bitmap);
  }
  HDC Dc() const { return m_dc; }

 private:
  HBITMAP m_bitmap;
  HDC m_dc;
  HGDIOBJ m_previous;
};

struct RopCase {
  const char* name;
  DWORD rop;
  // Works on the whole 32-bit pixel, fourth byte included, as the operations do between two 32-bit
  // bitmaps.
  std::function<uint32_t(uint32_t s, uint32_t d)> expect;
};

class RasterOpTest : public GdiFixture, public ::testing::WithParamInterface<RopCase> {};

// Pairs four source pixels with four destination pixels, index i lying at column i % 2 and row i /
// 2. The pairs mix all-zero, all-one and patterned values, so operations that agree on one pixel
// differ on another.
TEST_P(RasterOpTest, CombinesSourceAndDestinationBitwise) {
  const uint32_t source[4] = {0x00000000, 0xFFFFFFFF, 0x12345678, 0xF0F00F0F};
  const uint32_t dest[4] = {0xA5A5A5A5, 0x0F0F0F0F, 0xFFFFFFFF, 0x00000000};
  DibBuilder dib(2, 2, 32);
  for (int i = 0; i < 4; ++i) dib.SetPixel(i % 2, i / 2, source[i]);
  SourceDc src(2, 2, 32, &dib);
  Canvas canvas(2, 2);
  for (int i = 0; i < 4; ++i) canvas.SetPixel(i % 2, i / 2, dest[i]);
  EXPECT_TRUE(BitBlt(canvas.Dc(), 0, 0, 2, 2, src.Dc(), 0, 0, GetParam().rop));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(canvas.Pixel(i % 2, i / 2), GetParam().expect(source[i], dest[i]));
  }
}

// The formulas spell out the Win32 definitions. For the third pixel, 0x12345678 over 0xFFFFFFFF,
// SRCINVERT gives 0xEDCBA987. The last three entries ignore the source.
const RopCase kRops[] = {
    {"SrcCopy", SRCCOPY, [](uint32_t s, uint32_t) { return s; }},
    {"SrcAnd", SRCAND, [](uint32_t s, uint32_t d) { return s & d; }},
    {"SrcPaint", SRCPAINT, [](uint32_t s, uint32_t d) { return s | d; }},
    {"SrcInvert", SRCINVERT, [](uint32_t s, uint32_t d) { return s ^ d; }},
    {"SrcErase", SRCERASE, [](uint32_t s, uint32_t d) { return s & ~d; }},
    {"NotSrcCopy", NOTSRCCOPY, [](uint32_t s, uint32_t) { return ~s; }},
    {"NotSrcErase", NOTSRCERASE, [](uint32_t s, uint32_t d) { return ~(s | d); }},
    {"MergePaint", MERGEPAINT, [](uint32_t s, uint32_t d) { return ~s | d; }},
    {"DstInvert", DSTINVERT, [](uint32_t, uint32_t d) { return ~d; }},
    {"Blackness", BLACKNESS, [](uint32_t, uint32_t) { return 0u; }},
    {"Whiteness", WHITENESS, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }},
};

INSTANTIATE_TEST_SUITE_P(Rops, RasterOpTest, ::testing::ValuesIn(kRops),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes a distinct value into each pixel of a width × height 32-bit DIB:
// 0x01000000 + 16 × y + x.
DibBuilder Numbered(int32_t width, int32_t height) {
  // Values stay distinct while the width is at most 16; a wider DIB would repeat numbers from one
  // row to the next.
  DibBuilder dib(width, height, 32);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) dib.SetPixel(x, y, 0x01000000u + 16 * y + x);
  return dib;
}

// Must stay the same formula as in Numbered, as the tests use it to say which source pixel they
// expect: (2, 1) is 0x01000012.
uint32_t NumberAt(int32_t x, int32_t y) { return 0x01000000u + 16 * y + x; }
// Matches no numbered pixel and no converted one, so a canvas pixel that still has it was not
// drawn.
constexpr uint32_t kUntouched = 0xEEEEEEEE;

struct BlitCase {
  const char* name;
  // The destination rectangle and then the source origin, handed to BitBlt as they are;
  // coordinates and sizes may be negative.
  int x, y, width, height, srcX, srcY;
  // Expected source pixel for each canvas pixel, or none.
  std::function<bool(int cx, int cy, int* sx, int* sy)> source;
};

class BlitClipTest : public GdiFixture, public ::testing::WithParamInterface<BlitCase> {};

TEST_P(BlitClipTest, DrawsOnlyWhereSourceAndTargetOverlap) {
  const BlitCase& c = GetParam();
  DibBuilder dib = Numbered(3, 3);
  SourceDc src(3, 3, 32, &dib);
  Canvas canvas(4, 4, kUntouched);
  // Clipping is not a failure: the call reports success even when the rectangle is empty.
  EXPECT_TRUE(BitBlt(canvas.Dc(), c.x, c.y, c.width, c.height, src.Dc(), c.srcX, c.srcY, SRCCOPY));
  for (int cy = 0; cy < 4; ++cy)
    for (int cx = 0; cx < 4; ++cx) {
      SCOPED_TRACE(::testing::Message() << "canvas " << cx << "," << cy);
      int sx = 0, sy = 0;
      // Checks the pixels outside the overlap as well as those inside, so drawing too much fails
      // like drawing too little.
      EXPECT_EQ(canvas.Pixel(cx, cy), c.source(cx, cy, &sx, &sy) ? NumberAt(sx, sy) : kUntouched);
    }
}

// The canvas pixel (cx, cy) shows source (cx - dx, cy - dy) inside the
// destination rectangle [x0, x1) × [y0, y1) when that lies in the 3 × 3 source.
std::function<bool(int, int, int*, int*)> Shifted(int dx, int dy, int x0, int y0, int x1, int y1) {
  // Captures by value, since the function returned outlives these parameters.
  return [=](int cx, int cy, int* sx, int* sy) {
    *sx = cx - dx;
    *sy = cy - dy;
    // The source position is filled in either way and counts only when this is true.
    return cx >= x0 && cx < x1 && cy >= y0 && cy < y1 && *sx >= 0 && *sx < 3 && *sy >= 0 && *sy < 3;
  };
}

// The shift is the destination origin less the source origin. PastSourceEdge has 0 - 1 and 0 - 2,
// so canvas (0, 0) shows source (1, 2) and row 1 would need the absent row 3. NegativeSizes runs
// back from 3 by 2 on both sides, covering columns and rows 1 and 2 of each, without mirroring.
const BlitCase kBlits[] = {
    {"Inside", 1, 1, 2, 2, 0, 0, Shifted(1, 1, 1, 1, 3, 3)},
    {"PastTargetEdge", 2, 3, 3, 3, 0, 0, Shifted(2, 3, 2, 3, 5, 6)},
    {"BeforeTargetOrigin", -1, -2, 3, 3, 0, 0, Shifted(-1, -2, -1, -2, 2, 1)},
    {"PastSourceEdge", 0, 0, 4, 4, 1, 2, Shifted(-1, -2, 0, 0, 4, 4)},
    {"BeforeSourceOrigin", 0, 0, 4, 4, -1, -1, Shifted(1, 1, 0, 0, 4, 4)},
    {"NegativeSizes", 3, 3, -2, -2, 3, 3, Shifted(0, 0, 1, 1, 3, 3)},
    {"Empty", 0, 0, 0, 3, 0, 0, Shifted(0, 0, 0, 0, 0, 0)},
};

INSTANTIATE_TEST_SUITE_P(Clipping, BlitClipTest, ::testing::ValuesIn(kBlits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiTest, BitBltWithinOneDcReadsThePixelsAsTheyWere) {
  Canvas canvas(4, 1);
  for (int x = 0; x < 4; ++x) canvas.SetPixel(x, 0, 10 + x);
  // Source columns 0 to 2 overlap target columns 1 to 3. Copying from left to right in place would
  // spread the first pixel over the row, giving 10, 10, 10, 10 instead of 10, 10, 11, 12.
  EXPECT_TRUE(BitBlt(canvas.Dc(), 1, 0, 3, 1, canvas.Dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(canvas.Pixel(0, 0), 10u);
  EXPECT_EQ(canvas.Pixel(1, 0), 10u);
  EXPECT_EQ(canvas.Pixel(2, 0), 11u);
  EXPECT_EQ(canvas.Pixel(3, 0), 12u);
}

// Colour entry i of the converted sources: 0x00RRGGBB.
constexpr uint32_t PaletteRgb(uint32_t i) { return (i ^ 0x5A) << 16 | (255 - i) << 8 | i; }

struct ConvertCase {
  const char* name;
  uint16_t bitsPerPixel;
  // Their number sets the width of both the source and the canvas, so expected needs as many
  // entries.
  std::vector<uint32_t> values;    // source pixels of row 0 (indices below 16 bits)
  std::vector<uint32_t> expected;  // the canvas pixels they become
};

class ConvertTest : public GdiFixture, public ::testing::WithParamInterface<ConvertCase> {};

// Sources below 32 bits go through their colour table (or the 5-5-5 and
// 8-8-8 layouts); converted pixels carry 0 in their fourth byte.
TEST_P(ConvertTest, SourcesOfOtherDepthsAreConverted) {
  const ConvertCase& c = GetParam();
  const int32_t width = static_cast<int32_t>(c.values.size());
  DibBuilder dib(width, 2, c.bitsPerPixel);
  // Fills the whole table, 2, 16 or 256 entries, as depths from 16 bits up hold colours directly.
  if (c.bitsPerPixel < 16)
    for (int i = 0; i < (1 << c.bitsPerPixel); ++i) dib.SetColor(i, PaletteRgb(i));
  // Only the top row is set. The second row comes first in a bottom-up DIB's memory, so reading
  // rows in stored order would show the wrong pixels.
  for (int32_t x = 0; x < width; ++x) dib.SetPixel(x, 0, c.values[x]);
  SourceDc src(width, 2, c.bitsPerPixel, &dib);
  Canvas canvas(width, 1, kUntouched);
  EXPECT_TRUE(BitBlt(canvas.Dc(), 0, 0, width, 1, src.Dc(), 0, 0, SRCCOPY));
  for (int32_t x = 0; x < width; ++x) EXPECT_EQ(canvas.Pixel(x, 0), c.expected[x]) << "x " << x;
}

// P0 is 0x5AFF00 and P1 is 0x5BFE01: the three channels differ, so a swapped channel shows.
constexpr uint32_t P0 = PaletteRgb(0), P1 = PaletteRgb(1);
// OneBit has nine pixels, so its last one lies in a second byte. In Sixteen555 a channel of 1
// becomes 8 and one of 31 becomes 255, which a plain shift by 3 would leave at 248.
const ConvertCase kConversions[] = {
    {"OneBit", 1, {0, 1, 1, 0, 1, 0, 0, 0, 1}, {P0, P1, P1, P0, P1, P0, P0, P0, P1}},
    {"FourBit", 4, {0, 15, 7}, {P0, PaletteRgb(15), PaletteRgb(7)}},
    {"EightBit", 8, {0, 255, 100}, {P0, PaletteRgb(255), PaletteRgb(100)}},
    {"Sixteen555", 16, {0x7FFF, 0x001F, 0x7C00, 0x0421}, {0xFFFFFF, 0x0000FF, 0xFF0000, 0x080808}},
    {"TwentyFour", 24, {0x123456, 0xABCDEF}, {0x123456, 0xABCDEF}},
    {"ThirtyTwoKeepsItsFourthByte", 32, {0x80123456}, {0x80123456}},
};

INSTANTIATE_TEST_SUITE_P(Depths, ConvertTest, ::testing::ValuesIn(kConversions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiTest, BitBltNeedsA32BitTargetAndASourceWhenTheRopReadsOne) {
  DibBuilder dib = Numbered(2, 2);
  SourceDc src(2, 2, 32, &dib);
  // Nothing is selected into this DC, so it holds the stock bitmap of 1 x 1 pixel and 1 bit:
  // refused as a target, accepted as a source.
  HDC fresh = CreateCompatibleDC(nullptr);
  EXPECT_FALSE(BitBlt(fresh, 0, 0, 1, 1, src.Dc(), 0, 0, SRCCOPY)) << "1-bit stock target";
  Canvas canvas(2, 2, kUntouched);
  EXPECT_FALSE(BitBlt(canvas.Dc(), 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
  EXPECT_EQ(canvas.Pixel(0, 0), kUntouched);
  // BLACKNESS reads no source, so a null source DC is fine. The rectangle is one column wide and
  // leaves column 1 alone.
  EXPECT_TRUE(BitBlt(canvas.Dc(), 0, 0, 1, 2, nullptr, 0, 0, BLACKNESS));
  EXPECT_EQ(canvas.Pixel(0, 1), 0u);
  EXPECT_EQ(canvas.Pixel(1, 1), kUntouched);
  EXPECT_TRUE(BitBlt(canvas.Dc(), 0, 0, 1, 1, fresh, 0, 0, SRCCOPY)) << "the stock pixel";
  EXPECT_EQ(canvas.Pixel(0, 0), 0u);
  DeleteDC(fresh);
}

// ---- StretchDIBits ----

// A 2 × 2 8-bit DIB: top row colours 1, 2; bottom row 3, 4.
DibBuilder Quad8() {
  DibBuilder dib(2, 2, 8);
  // The four colours differ, so a pixel drawn from the wrong place or through the wrong entry
  // shows up.
  dib.SetColor(1, 0x110000).SetColor(2, 0x002200).SetColor(3, 0x000033).SetColor(4, 0x444444);
  dib.SetPixel(0, 0, 1).SetPixel(1, 0, 2).SetPixel(0, 1, 3).SetPixel(1, 1, 4);
  return dib;
}

struct Area {
  // Sizes may be negative, which the mirroring cases use.
  int x, y, width, height;
};

// How a call departs from drawing the DIB on the canvas with its colour table.
enum class Misuse { kNone, kNoInfo, kPaletteIndices, kNoDc };

// One call on a canvas; by default one that is refused, which draws nothing.
struct StretchCase {
  // The fields with defaults come last, so a refused call needs just its name, source and areas,
  // plus a misuse where there is one. The defaults then expect no lines and an unchanged 2 x 2
  // canvas.
  const char* name;
  // A function rather than a DIB, so each test builds its own; the lambdas in the table convert to
  // it because they capture nothing.
  DibBuilder (*source)();
  Area dest, src;  // the source's y counted from the bottom row
  Misuse misuse = Misuse::kNone;
  DWORD rop = SRCCOPY;
  int lines = 0;  // what StretchDIBits returns: the source rows drawn
  int canvasWidth = 2, canvasHeight = 2;
  uint32_t fill = kUntouched;
  // The canvas afterwards, row by row from the top.
  std::vector<uint32_t> canvas = std::vector<uint32_t>(4, kUntouched);
};

class StretchDIBitsTest : public GdiFixture, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(StretchDIBitsTest, DrawsTheAreaOrNothing) {
  const StretchCase& c = GetParam();
  const DibBuilder dib = c.source();
  Canvas canvas(c.canvasWidth, c.canvasHeight, c.fill);
  HDC dc = c.misuse == Misuse::kNoDc ? nullptr : canvas.Dc();
  const BITMAPINFO* info = c.misuse == Misuse::kNoInfo ? nullptr : dib.Info();
  const UINT usage = c.misuse == Misuse::kPaletteIndices ? 1 : DIB_RGB_COLORS;  // 1: DIB_PAL_COLORS
  // The result counts source rows, not canvas rows: doubling a DIB of two rows onto four gives 2,
  // and halving four rows onto two gives 4.
  EXPECT_EQ(StretchDIBits(dc, c.dest.x, c.dest.y, c.dest.width, c.dest.height, c.src.x, c.src.y,
                          c.src.width, c.src.height, dib.Bits(), info, usage, c.rop),
            c.lines);
  for (int y = 0; y < c.canvasHeight; ++y)
    for (int x = 0; x < c.canvasWidth; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      EXPECT_EQ(canvas.Pixel(x, y), c.canvas[y * c.canvasWidth + x]);
    }
}

constexpr uint32_t kU = kUntouched;  // short, for the canvas below
const Area kWhole2x2 = {0, 0, 2, 2};

// Doubling turns each source pixel into a 2 x 2 block; halving keeps columns and rows 0 and 2. In
// a picture of three rows, source y 0 is row 2. SRCINVERT over 0x00FFFFFF turns 0x110000 into
// 0x00EEFFFF.
const StretchCase kStretches[] = {
    {"DoublesThroughTheColourTable",
     Quad8,
     {1, 1, 4, 4},
     kWhole2x2,
     Misuse::kNone,
     SRCCOPY,
     2,
     5,
     5,
     kU,
     {kU, kU,       kU,       kU,       kU,        //
      kU, 0x110000, 0x110000, 0x002200, 0x002200,  //
      kU, 0x110000, 0x110000, 0x002200, 0x002200,  //
      kU, 0x000033, 0x000033, 0x444444, 0x444444,  //
      kU, 0x000033, 0x000033, 0x444444, 0x444444}},
    {"HalvesByDroppingEveryOtherPixel",
     [] { return Numbered(4, 4); },
     kWhole2x2,
     {0, 0, 4, 4},
     Misuse::kNone,
     SRCCOPY,
     4,
     2,
     2,
     0,
     {NumberAt(0, 0), NumberAt(2, 0), NumberAt(0, 2), NumberAt(2, 2)}},
    // Source rows 0 .. 0 from the bottom, i.e. the picture's last row.
    {"CountsTheSourceYFromTheBottom",
     [] { return Numbered(3, 3); },
     {0, 0, 2, 1},
     {1, 0, 2, 1},
     Misuse::kNone,
     SRCCOPY,
     1,
     2,
     1,
     0,
     {NumberAt(1, 2), NumberAt(2, 2)}},
    {"AppliesTheRasterOperation",
     Quad8,
     kWhole2x2,
     kWhole2x2,
     Misuse::kNone,
     SRCINVERT,
     2,
     2,
     2,
     0x00FFFFFF,
     {0x00EEFFFF, 0x00FFDDFF, 0x00FFFFCC, 0x00BBBBBB}},
    {"RefusesAnAreaClippedAway", Quad8, {5, 0, 2, 2}, kWhole2x2},
    {"RefusesToMirrorTheDestination", Quad8, {0, 0, -2, 2}, kWhole2x2},
    {"RefusesToMirrorTheSource", Quad8, kWhole2x2, {0, 0, -2, 2}},
    {"RefusesNoInfo", Quad8, kWhole2x2, kWhole2x2, Misuse::kNoInfo},
    {"RefusesPaletteIndices", Quad8, kWhole2x2, kWhole2x2, Misuse::kPaletteIndices},
    {"RefusesNoDc", Quad8, kWhole2x2, kWhole2x2, Misuse::kNoDc},
    {"RefusesATopDownSource",
     [] {
       DibBuilder dib = Quad8();
       // A negative height marks the DIB as top-down; the pixels stay as they were, so the header
       // alone causes the refusal.
       dib.Header().biHeight = -2;
       return dib;
     },
     kWhole2x2, kWhole2x2},
    {"RefusesACompressedSource",
     [] {
       DibBuilder dib = Quad8();
       dib.Header().biCompression = BI_RLE8;
       return dib;
     },
     kWhole2x2, kWhole2x2},
};

INSTANTIATE_TEST_SUITE_P(Stretches, StretchDIBitsTest, ::testing::ValuesIn(kStretches),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- SetDIBitsToDevice ----

TEST_F(GdiTest, SetDIBitsToDeviceCopiesARegionClippedAtTheEdges) {
  const DibBuilder dib = Numbered(3, 3);
  Canvas canvas(3, 3, kUntouched);
  // Rectangle columns 1..3, rows 1..3 from the top (its right column is past
  // the picture): source y from the bottom is 3 - 4 = -1.
  EXPECT_EQ(SetDIBitsToDevice(canvas.Dc(), 0, 0, 3, 3, 1, -1, 0, 3, dib.Bits(), dib.Info(),
                              DIB_RGB_COLORS),
            3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      // Canvas (0, 0) shows picture (1, 1), which is 0x01000011. Column 2 and row 2 would need
      // picture column 3 and row 3, which do not exist, so they keep the fill.
      EXPECT_EQ(canvas.Pixel(x, y), x < 2 && y < 2 ? NumberAt(x + 1, y + 1) : kUntouched);
    }
}

// Draws a picture of four rows in bands, as a caller that decodes piecemeal would. The bits
// pointer has to address the first line of the band, not the start of the DIB.
TEST_F(GdiTest, SetDIBitsToDeviceDrawsOnlyTheScanLinesSupplied) {
  const DibBuilder dib = Numbered(2, 4);
  Canvas canvas(2, 4, kUntouched);
  // Scan lines 1 and 2 from the bottom (picture rows 2 and 1), handed over
  // from line 1 on; lines past the DIB's height are dropped from the count.
  const uint8_t* band = dib.Bits() + dib.Stride();
  EXPECT_EQ(
      SetDIBitsToDevice(canvas.Dc(), 0, 0, 2, 4, 0, 0, 1, 2, band, dib.Info(), DIB_RGB_COLORS), 2);
  EXPECT_EQ(SetDIBitsToDevice(canvas.Dc(), 0, 0, 2, 4, 0, 0, 3, 9, dib.Bits() + 3 * dib.Stride(),
                              dib.Info(), DIB_RGB_COLORS),
            1);
  EXPECT_EQ(canvas.Pixel(0, 0), NumberAt(0, 0));
  EXPECT_EQ(canvas.Pixel(1, 1), NumberAt(1, 1));
  EXPECT_EQ(canvas.Pixel(0, 2), NumberAt(0, 2));
  EXPECT_EQ(canvas.Pixel(1, 3), kUntouched);
  EXPECT_EQ(SetDIBitsToDevice(canvas.Dc(), 0, 0, 2, 4, 0, 0, 4, 1, dib.Bits(), dib.Info(),
                              DIB_RGB_COLORS),
            0)
      << "first scan line past the DIB";
  EXPECT_EQ(SetDIBitsToDevice(canvas.Dc(), 0, 0, 2, 4, 0, 0, 0, 0, dib.Bits(), dib.Info(),
                              DIB_RGB_COLORS),
            0);
}

}  // namespace
