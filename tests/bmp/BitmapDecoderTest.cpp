// The bitmap decoder: headers, colour tables, uncompressed rows at every
// depth, destinations, failures and the trace log.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "BmpDecoding.h"
#include "support/TempDir.h"

namespace {

constexpr uint32_t B = kOpaqueBlack;
constexpr uint32_t W = kOpaqueWhite;
const uint32_t O0 = Opaque(0);
const uint32_t O1 = Opaque(1);
const std::vector<uint32_t> kStandardMasks = {0x00FF0000, 0x0000FF00, 0x000000FF};
const std::vector<uint32_t> kStandardAlphaMasks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

// Adds nothing to the base class; it exists to give the suite its name and its parameter type.
class BitmapDecode : public testing::TestWithParam<DecodeCase> {};

// Runs once for each row. With a request of 0, files of up to 8 bits give an 8-bit image and
// deeper ones a 32-bit image. Expected pixels are therefore indices at depth 8 and 0xAARRGGBB
// colours at depth 32: in the Nibbles3Wide rows the same stored nibble 4 is expected as 4 in one
// and as Opaque(4) in the other.
TEST_P(BitmapDecode, GivesTheExpectedPixels) { ExpectDecodes(GetParam()); }

// Rows are given bottom row first (stored order); expected pixels top row first.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Uncompressed, BitmapDecode, testing::Values(
    // 1 bit, width 9: stride 4, pixel 8 is bit 7 of the second byte, the bits
    // after it are ignored; both colours come from the colour table.
    DecodeCase{"Mono9Wide", Bmp(1, 9, 2).Palette(2).Rows({{0x80, 0xFF}, {0x7F, 0x7F}})}
        .Request(32).Depth(32).Size(9, 2)
        .Pixels({O0, O1, O1, O1, O1, O1, O1, O1, O0, O1, O0, O0, O0, O0, O0, O0, O0, O1}),
    DecodeCase{"Mono9WideAutomatic", Bmp(1, 9, 2).Palette(2).Rows({{0x80, 0xFF}, {0x7F, 0x7F}})}
        .Request(0).Depth(8).Size(9, 2)
        .Pixels({0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}),
    DecodeCase{"MonoWhiteThenBlack", Bmp(1, 4, 1).Colours({0xFFFFFF, 0x000000}).Rows({{0x50}})}
        .Request(32).Depth(32).Size(4, 1)
        .Pixels({W, B, W, B}),
    DecodeCase{"MonoRedAndBlue", Bmp(1, 4, 1).Colours({0xFF0000, 0x0000FF}).Rows({{0x30}})}
        .Request(32).Depth(32).Size(4, 1)
        .Pixels({0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF}),
    // A one-entry table: the other index is opaque black, like any index
    // past the table.
    DecodeCase{"MonoOneColour", Bmp(1, 2, 1).ClrUsed(1).Colours({0x00FF00}).Rows({{0x40}})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({0xFF00FF00, B}),
    DecodeCase{"MonoCompressionIgnored", Bmp(1, 2, 1).Compression(2).Palette(2).Rows({{0x40}})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({O0, O1}),
    DecodeCase{"TopDownMono", Bmp(1, 2, -2).Palette(2).Rows({{0x80}, {0x40}})}
        .Request(32).Depth(32).Size(2, 2)
        .Pixels({O1, O0, O0, O1}),
    // 4 bits, width 3: high nibble first; pixel 2 is the high nibble of byte 1.
    DecodeCase{"Nibbles3Wide", Bmp(4, 3, 2).Palette(16).Rows({{0x12, 0x3F}, {0x45, 0x6F}})}
        .Request(32).Depth(32).Size(3, 2)
        .Pixels({Opaque(4), Opaque(5), Opaque(6), Opaque(1), Opaque(2), Opaque(3)}),
    DecodeCase{"Nibbles3WideAutomatic", Bmp(4, 3, 2).Palette(16).Rows({{0x12, 0x3F}, {0x45, 0x6F}})}
        .Request(0).Depth(8).Size(3, 2)
        .Pixels({4, 5, 6, 1, 2, 3}),
    DecodeCase{"TopDownNibbles", Bmp(4, 3, -2).Palette(16).Rows({{0x12, 0x3F}, {0x45, 0x6F}})}
        .Request(0).Depth(8).Size(3, 2)
        .Pixels({1, 2, 3, 4, 5, 6}),
    DecodeCase{"Index5Wide", Bmp(8, 5, 2).Palette(256).Rows({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 250}})}
        .Request(32).Depth(32).Size(5, 2)
        .Pixels({Opaque(6), Opaque(7), Opaque(8), Opaque(9), Opaque(250), Opaque(1), Opaque(2),
                 Opaque(3), Opaque(4), Opaque(5)}),
    DecodeCase{"Index5WideRequested8",
               Bmp(8, 5, 2).Palette(256).Rows({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 250}})}
        .Request(8).Depth(8).Size(5, 2)
        .Pixels({6, 7, 8, 9, 250, 1, 2, 3, 4, 5}),
    // A short colour table: the pixels follow it (offset 62); an index past
    // it is opaque black.
    DecodeCase{"IndexShortTable", Bmp(8, 2, 1).ClrUsed(2).Palette(2).Rows({{1, 7}})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({Opaque(1), B}),
    DecodeCase{"IndexShortTableAutomatic", Bmp(8, 2, 1).ClrUsed(2).Palette(2).Rows({{1, 7}})}
        .Request(0).Depth(8).Size(2, 1)
        .Pixels({1, 7}),
    DecodeCase{"Rgb1Wide", Bmp(24, 1, 2).Rows({{1, 2, 3}, {4, 5, 6}})}
        .Request(0).Depth(32).Size(1, 2)
        .Pixels({0xFF060504, 0xFF030201}),
    DecodeCase{"Rgb2Wide", Bmp(24, 2, 1).Rows({{1, 2, 3, 4, 5, 6}})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({0xFF030201, 0xFF060504}),
    DecodeCase{"RgbCompressionIgnored", Bmp(24, 1, 1).Compression(1).Rows({{1, 2, 3}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0xFF030201}),
    // A colour table before deeper pixels is skipped, not read as rows.
    DecodeCase{"RgbSkipsColourTable", Bmp(24, 1, 1).ClrUsed(2).Palette(2).Rows({{1, 2, 3}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0xFF030201}),
    // A negative height: the first stored row is the top one.
    DecodeCase{"TopDownRgb", Bmp(24, 1, -2).Rows({{1, 2, 3}, {4, 5, 6}})}
        .Request(32).Depth(32).Size(1, 2)
        .Pixels({0xFF030201, 0xFF060504}),
    // 32 bits: the fourth byte is copied, 0 included, when not all are 0.
    DecodeCase{"Bgra",
               Bmp(32, 2, 2).Rows({{1, 2, 3, 0, 4, 5, 6, 0}, {7, 8, 9, 0x80, 10, 11, 12, 0xFF}})}
        .Request(0).Depth(32).Size(2, 2)
        .Pixels({0x80090807, 0xFF0C0B0A, 0x00030201, 0x00060504}),
    DecodeCase{"TopDownBgra", Bmp(32, 1, -2).Rows({{1, 2, 3, 4}, {5, 6, 7, 8}})}
        .Request(32).Depth(32).Size(1, 2)
        .Pixels({0x04030201, 0x08070605}),
    DecodeCase{"BgraBitfields",
               Bmp(32, 1, 1).Compression(BI_BITFIELDS).Masks(kStandardMasks).Rows({{1, 2, 3, 4}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0x04030201}),
    DecodeCase{"BgraAlphaBitfieldsAndTable",
               Bmp(32, 1, 1).Compression(BI_ALPHABITFIELDS).Masks(kStandardAlphaMasks).ClrUsed(1)
                   .Palette(1).Rows({{1, 2, 3, 4}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0x04030201}),
    DecodeCase{"BgraOtherCompressionIgnored", Bmp(32, 1, 1).Compression(1).Rows({{1, 2, 3, 4}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0x04030201})),
    CaseName());
// clang-format on

// bfOffBits: the pixels start there when it lies at or after the end of the
// headers, masks and colour table; when it is 0 or points inside them, right
// after the table. The gap is kPad, which as pixels would be index 0xEE
// (opaque black) or 0xFFEEEEEE.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Offsets, BitmapDecode, testing::Values(
    DecodeCase{"GapBeforeIndices", Bmp(8, 2, 1).ClrUsed(2).Palette(2).Gap(9).Rows({{1, 0}})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({O1, O0}),
    DecodeCase{"GapBeforeRgb", Bmp(24, 1, 1).Gap(4).Rows({{1, 2, 3}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0xFF030201}),
    DecodeCase{"GapAfterMasks",
               Bmp(32, 1, 1).Compression(BI_BITFIELDS).Masks(kStandardMasks).Gap(2)
                   .Rows({{1, 2, 3, 4}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0x04030201}),
    DecodeCase{"GapBeforeRle8",
               Bmp(8, 2, 1).Compression(BI_RLE8).ClrUsed(2).Palette(2).Gap(3).Data({2, 1, 0, 1})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({O1, O1}),
    DecodeCase{"OffBitsZero", Bmp(8, 2, 1).ClrUsed(2).Palette(2).OffBits(0).Rows({{1, 0}})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({O1, O0}),
    DecodeCase{"OffBitsInsideHeader", Bmp(8, 2, 1).ClrUsed(2).Palette(2).OffBits(30).Rows({{1, 0}})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({O1, O0}),
    DecodeCase{"OffBitsInsideTable", Bmp(8, 2, 1).ClrUsed(2).Palette(2).OffBits(58).Rows({{1, 0}})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({O1, O0})),
    CaseName());

// 32 bits: fourth bytes that no mask declares alpha and that are all 0 are
// no alpha, and the picture is opaque; any other keeps them as alpha.
INSTANTIATE_TEST_SUITE_P(FourthBytes, BitmapDecode, testing::Values(
    DecodeCase{"BgrxAllZero",
               Bmp(32, 2, 2).Rows({{1, 2, 3, 0, 4, 5, 6, 0}, {7, 8, 9, 0, 10, 11, 12, 0}})}
        .Request(0).Depth(32).Size(2, 2)
        .Pixels({0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}),
    DecodeCase{"TopDownBgrxAllZero", Bmp(32, 1, -2).Rows({{1, 2, 3, 0}, {4, 5, 6, 0}})}
        .Request(32).Depth(32).Size(1, 2)
        .Pixels({0xFF030201, 0xFF060504}),
    DecodeCase{"BgrxAllZeroThreeMasks",
               Bmp(32, 1, 1).Compression(BI_BITFIELDS).Masks(kStandardMasks).Rows({{1, 2, 3, 0}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0xFF030201}),
    DecodeCase{"BgraOneFourthByteSet", Bmp(32, 2, 1).Rows({{1, 2, 3, 0, 4, 5, 6, 1}})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({0x00030201, 0x01060504}),
    DecodeCase{"DeclaredAlphaAllZero",
               Bmp(32, 1, 1).Compression(BI_ALPHABITFIELDS).Masks(kStandardAlphaMasks)
                   .Rows({{1, 2, 3, 0}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0x00030201})),
    CaseName());

// Info headers of 52, 56, 108 and 124 bytes: the same first 40 bytes, the
// masks in their own fields, the colour table after the whole header, and
// colour-space data ignored.
INSTANTIATE_TEST_SUITE_P(LongHeaders, BitmapDecode, testing::Values(
    DecodeCase{"V4Index", Bmp(8, 2, 1).InfoSize(108).ClrUsed(2).Palette(2).Rows({{1, 0}})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({O1, O0}),
    DecodeCase{"V5IndexAutomatic", Bmp(8, 2, 1).InfoSize(124).Palette(256).Rows({{1, 250}})}
        .Request(0).Depth(8).Size(2, 1)
        .Pixels({1, 250}),
    DecodeCase{"V4Rgb", Bmp(24, 1, 1).InfoSize(108).Rows({{1, 2, 3}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0xFF030201}),
    DecodeCase{"V5TopDownRgb", Bmp(24, 1, -2).InfoSize(124).Rows({{1, 2, 3}, {4, 5, 6}})}
        .Request(32).Depth(32).Size(1, 2)
        .Pixels({0xFF030201, 0xFF060504}),
    // BI_RGB: the mask fields are not used, the fourth byte is no alpha.
    DecodeCase{"V4BgrxNoMasks", Bmp(32, 1, 1).InfoSize(108).Rows({{1, 2, 3, 0}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0xFF030201}),
    DecodeCase{"V5BgraNoMasks",
               Bmp(32, 2, 1).InfoSize(124).Masks({0xFF, 0xFF00, 0xFF0000, 0})
                   .Rows({{1, 2, 3, 0x40, 4, 5, 6, 0}})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({0x40030201, 0x00060504}),
    // BI_BITFIELDS: an alpha mask of 0xFF000000 declares alpha, 0 none.
    DecodeCase{"V4AlphaMaskAllZero",
               Bmp(32, 1, 1).InfoSize(108).Compression(BI_BITFIELDS).Masks(kStandardAlphaMasks)
                   .Rows({{1, 2, 3, 0}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0x00030201}),
    DecodeCase{"V5AlphaMask",
               Bmp(32, 1, 1).InfoSize(124).Compression(BI_BITFIELDS).Masks(kStandardAlphaMasks)
                   .Rows({{1, 2, 3, 0x80}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0x80030201}),
    DecodeCase{"V5NoAlphaMaskAllZero",
               Bmp(32, 1, 1).InfoSize(124).Compression(BI_BITFIELDS).Masks(kStandardMasks)
                   .Rows({{1, 2, 3, 0}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0xFF030201}),
    DecodeCase{"V5NoAlphaMaskFourthByteSet",
               Bmp(32, 2, 1).InfoSize(124).Compression(BI_BITFIELDS).Masks(kStandardMasks)
                   .Rows({{1, 2, 3, 0, 4, 5, 6, 9}})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({0x00030201, 0x09060504}),
    DecodeCase{"V3AlphaMask",
               Bmp(32, 1, 1).InfoSize(56).Compression(BI_BITFIELDS).Masks(kStandardAlphaMasks)
                   .Rows({{1, 2, 3, 7}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0x07030201}),
    DecodeCase{"V2Masks",
               Bmp(32, 1, 1).InfoSize(52).Compression(BI_BITFIELDS).Masks(kStandardMasks)
                   .Rows({{1, 2, 3, 0}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0xFF030201}),
    DecodeCase{"V5Rgb565",
               Bmp(16, 1, 1).InfoSize(124).Compression(BI_BITFIELDS)
                   .Masks({0xF800, 0x07E0, 0x001F, 0})
                   .Rows({{0xE0, 0x07}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0xFF00FF00})),
    CaseName());

// The OS/2 1.x header: 16-bit width and height, 3-byte colour entries, a
// table of 2 to the power of the depth entries unless bfOffBits cuts it.
INSTANTIATE_TEST_SUITE_P(Os2Header, BitmapDecode, testing::Values(
    DecodeCase{"Os2Mono", Bmp(1, 9, 1).InfoSize(12).Palette(2).Rows({{0x80, 0x80}})}
        .Request(32).Depth(32).Size(9, 1)
        .Pixels({O1, O0, O0, O0, O0, O0, O0, O0, O1}),
    DecodeCase{"Os2Nibbles", Bmp(4, 3, 1).InfoSize(12).Palette(16).Rows({{0x12, 0x30}})}
        .Request(32).Depth(32).Size(3, 1)
        .Pixels({O1, Opaque(2), Opaque(3)}),
    DecodeCase{"Os2Index", Bmp(8, 2, 2).InfoSize(12).Palette(256).Rows({{1, 2}, {250, 3}})}
        .Request(32).Depth(32).Size(2, 2)
        .Pixels({Opaque(250), Opaque(3), O1, Opaque(2)}),
    DecodeCase{"Os2IndexAutomatic", Bmp(8, 2, 2).InfoSize(12).Palette(256).Rows({{1, 2}, {250, 3}})}
        .Request(0).Depth(8).Size(2, 2)
        .Pixels({250, 3, 1, 2}),
    DecodeCase{"Os2Rgb", Bmp(24, 2, 1).InfoSize(12).Rows({{1, 2, 3, 4, 5, 6}})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({0xFF030201, 0xFF060504}),
    // One of two entries stored: the second is the first pixel bytes.
    DecodeCase{"Os2ShortTable", Bmp(1, 8, 1).InfoSize(12).Colours({0x00FF00}).Rows({{0x0F}})}
        .Request(32).Depth(32).Size(8, 1)
        .Pixels({0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFFEEEE0F, 0xFFEEEE0F,
                 0xFFEEEE0F, 0xFFEEEE0F}),
    DecodeCase{"Os2Gap", Bmp(24, 1, 1).InfoSize(12).Gap(6).Rows({{1, 2, 3}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0xFF030201})),
    CaseName());

// 16 bits: 5-5-5 without masks, 5-5-5 or 5-6-5 with; the top bit of 5-5-5
// is not used. Stored values little-endian: 0x7FFF white, 0x001F blue,
// 0x8443 red 1, green 2, blue 3 (8, 16, 24 when widened).
INSTANTIATE_TEST_SUITE_P(Rgb16, BitmapDecode, testing::Values(
    DecodeCase{"Rgb555", Bmp(16, 3, 1).Rows({{0xFF, 0x7F, 0x1F, 0x00, 0x43, 0x84}})}
        .Request(0).Depth(32).Size(3, 1)
        .Pixels({W, 0xFF0000FF, 0xFF081018}),
    DecodeCase{"Rgb555Masks",
               Bmp(16, 3, 1).Compression(BI_BITFIELDS).Masks({0x7C00, 0x03E0, 0x001F})
                   .Rows({{0xFF, 0x7F, 0x1F, 0x00, 0x43, 0x84}})}
        .Request(32).Depth(32).Size(3, 1)
        .Pixels({W, 0xFF0000FF, 0xFF081018}),
    // 0xFFFF white, 0x0020 green 1 of 63, 0xF81F red and blue.
    DecodeCase{"Rgb565Masks",
               Bmp(16, 3, 1).Compression(BI_BITFIELDS).Masks({0xF800, 0x07E0, 0x001F})
                   .Rows({{0xFF, 0xFF, 0x20, 0x00, 0x1F, 0xF8}})}
        .Request(32).Depth(32).Size(3, 1)
        .Pixels({W, 0xFF000400, 0xFFFF00FF}),
    DecodeCase{"TopDownRgb555", Bmp(16, 1, -2).Rows({{0x00, 0x7C}, {0xE0, 0x03}})}
        .Request(32).Depth(32).Size(1, 2)
        .Pixels({0xFFFF0000, 0xFF00FF00}),
    DecodeCase{"Rgb555SkipsColourTable", Bmp(16, 1, 1).ClrUsed(1).Palette(1).Rows({{0x1F, 0}})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({0xFF0000FF})),
    CaseName());
// clang-format on

// A table whose length biClrUsed leaves open (0: 16 entries at 4 bits) ends
// where bfOffBits says; its entries past that are the first pixel bytes, as
// they lie, and the pixels start at bfOffBits all the same.
TEST(BitmapDecoder, AnOpenTableCutByOffBitsTakesItsLastEntriesFromThePixels) {
  // 1 × 13: three entries stored, then 13 rows of one pixel and 3 pad bytes,
  // which are also entries 3 to 15.
  constexpr int32_t kRows = 13;
  std::vector<std::vector<uint8_t>> rows;
  for (int32_t r = 0; r < kRows; ++r) rows.push_back({uint8_t(r % 5 << 4)});
  CPackedDibImage image;
  DecodeBytes(Bmp(4, 1, kRows).Palette(3).Rows(rows).Bytes(), 32, &image);
  std::vector<uint32_t> expected;
  for (int32_t y = 0; y < kRows; ++y) {
    const uint32_t index = (kRows - 1 - y) % 5;
    const uint32_t entryRow = index - 3;  // for index 3 and 4: the stored row holding the entry
    expected.push_back(index < 3 ? Opaque(index) : 0xFFEEEE00 | (entryRow % 5) << 4);
  }
  EXPECT_EQ(Pixels(image), expected);
}

// Every level of a 5-bit channel (blue of 5-5-5) and of the 6-bit one (green
// of 5-6-5) widens to 8 bits with its top bits repeated into the low ones,
// so that 0 gives 0 and the top level 255.
TEST(BitmapDecoder, SixteenBitChannelsWidenEveryLevel) {
  struct Case {
    const char* name;
    int bits;
    int shift;
    std::vector<uint32_t> masks;
  } cases[] = {{"5-5-5 blue", 5, 0, {}}, {"5-6-5 green", 6, 5, {0xF800, 0x07E0, 0x001F}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t levels = 1 << c.bits;
    std::vector<uint8_t> row;
    std::vector<uint32_t> expected;
    for (int32_t v = 0; v < levels; ++v) {
      row.insert(row.end(), {uint8_t(v << c.shift), uint8_t(v << c.shift >> 8)});
      const uint32_t wide = (v << (8 - c.bits) | v >> (2 * c.bits - 8)) & 0xFF;
      expected.push_back(0xFF000000 | wide << (c.shift == 0 ? 0 : 8));
    }
    BmpFile file = Bmp(16, levels, 1).Rows({row});
    if (!c.masks.empty()) file.Compression(BI_BITFIELDS).Masks(c.masks);
    CPackedDibImage image;
    DecodeBytes(file.Bytes(), 32, &image);
    EXPECT_EQ(Pixels(image), expected);
    EXPECT_EQ(expected.front(), kOpaqueBlack);
    EXPECT_EQ(expected.back(), c.shift == 0 ? 0xFF0000FFu : 0xFF00FF00u);
  }
}

TEST(BitmapDecoder, AnEightBitImageGetsTheFileColoursAndOpaqueBlackBeyond) {
  // The file declares two colours, and the request of 0 keeps the image at 8 bits, so its colour
  // table can be inspected.
  CPackedDibImage image;
  DecodeBytes(Bmp(8, 1, 1).ClrUsed(2).Palette(2).Rows({{1}}).Bytes(), 0, &image);
  // Stops the test here on a mismatch, because the colour entries read below belong to an 8-bit
  // image.
  ASSERT_EQ(image.m_BitsPerPixel, 8);
  // All 256 entries are checked because a pixel byte can name any of them, even when the file
  // supplies fewer colours.
  for (uint32_t i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    // Entry 1 is the last from the file and must be Opaque(1); entry 2 is the first one beyond it
    // and must be opaque black.
    EXPECT_EQ(ColourEntry(image, i), i < 2 ? Opaque(i) : kOpaqueBlack);
  }
}

TEST(BitmapDecoder, AnIllegalDepthFailsAfterItsColourTableWasGivenToTheImage) {
  CPackedDibImage image;
  const CTextException e = DecodeFailure(Bmp(2, 2, 1).Palette(4).Rows({{0x1B}}).Bytes(), 0, &image);
  EXPECT_EQ(e.GetCode(), DERR_FORMAT);
  ASSERT_EQ(image.m_BitsPerPixel, 8);
  EXPECT_EQ(ColourEntry(image, 3), Opaque(3));
  EXPECT_EQ(Pixels(image), (std::vector<uint32_t>{0, 0}));  // no pixel written
}

// The three files differ in depth and in colour table: one entry, none, then sixteen. A table or
// row setting kept from one file would therefore spoil the pixels of the next.
TEST(BitmapDecoder, OneDecoderDecodesFilesOneAfterTheOther) {
  CBitmapDecoder decoder;
  const std::vector<uint8_t> files[] = {Bmp(8, 1, 1).ClrUsed(1).Palette(1).Rows({{0}}).Bytes(),
                                        Bmp(24, 1, 1).Rows({{1, 2, 3}}).Bytes(),
                                        Bmp(4, 1, 1).Palette(16).Rows({{0x50}}).Bytes()};
  // At 32 bits, index 0 becomes Opaque(0), the bytes 1, 2, 3 become 0xFF030201, and the high
  // nibble of 0x50 selects Opaque(5).
  const std::vector<uint32_t> expected[] = {{Opaque(0)}, {0xFF030201}, {Opaque(5)}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    CInputSource source;
    source.Attach("memory", files[i].data(), static_cast<int32_t>(files[i].size()));
    // A new image each time leaves the decoder as the only object that can carry state over.
    CPackedDibImage image;
    decoder.Decode(&source, &image, 32);
    EXPECT_EQ(Pixels(image), expected[i]);
    // The decoder must hold no palette pointer once Decode has returned, whether or not the file
    // had a colour table.
    EXPECT_EQ(decoder.m_pPalette, nullptr);
  }
}

// Like BitmapDecode, but its rows describe an expected failure.
class BitmapFailure : public testing::TestWithParam<FailCase> {};

// Besides code and text, most rows state the image's depth and size after the failure, which shows
// how far the decoder got. Header, mask, colour-table and destination failures leave 16 × 16. An
// illegal file depth or missing rows are found after the image was created, so Depth16 leaves 2 ×
// 2 at 32 bits.
TEST_P(BitmapFailure, FailsWithItsCodeAndText) { ExpectFails(GetParam()); }

const std::string kNotBitmap = DecoderErrorText(kNotABitmapText);
const std::string kWrongSize = DecoderErrorText(kInfoHeaderSizeText);
const std::string kIllegalBpp = DecoderErrorText(kIllegalBppText);
const std::string kBadWidth = DecoderErrorText(kWidthNotPositiveText);
const std::string kBadHeight = DecoderErrorText(kHeightOutOfRangeText);
const std::string kTopDownRle = DecoderErrorText(kTopDownRunLengthText);
const std::string kBigTable = DecoderErrorText(kColourTableTooLongText);
const std::string kMasks = DecoderErrorText(kMasks32BitText);
const std::string k16Masks = DecoderErrorText(kMasks16BitText);
const std::string kDestDepth = DecoderErrorText(kBitmapDestDepthText);
const std::string kDeepTo8 = DecoderErrorText(kDeepInto8BitsText);
const std::string kCut = DecoderErrorText(kUnexpectedEndText);

// The image afterwards: 8 bits, 16 × 16 is the image as constructed, untouched.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Headers, BitmapFailure, testing::Values(
    FailCase{"NotBM", Bmp(24, 1, 1).Signature("BA").Rows({{1, 2, 3}})}
        .Request(32).Fails(DERR_SIGNATURE, kNotBitmap).Depth(8).Size(16, 16),
    // OS/2 2.x (64 bytes) and any size but 12, 40, 52, 56, 108 and 124.
    FailCase{"Os2v2Header", Bmp(24, 1, 1).InfoSize(64).Rows({{1, 2, 3}})}
        .Request(32).Fails(DERR_FORMAT, kWrongSize).Depth(8).Size(16, 16),
    FailCase{"Header41", Bmp(24, 1, 1).InfoSize(41).Rows({{1, 2, 3}})}
        .Request(32).Fails(DERR_FORMAT, kWrongSize).Depth(8).Size(16, 16),
    // The image is created at the destination depth before the depth is judged.
    FailCase{"Depth64", Bmp(64, 2, 2).Rows({{1, 2, 3, 4}, {5, 6, 7, 8}})}
        .Request(0).Fails(DERR_FORMAT, kIllegalBpp).Depth(32).Size(2, 2),
    FailCase{"Os2Depth32", Bmp(32, 1, 1).InfoSize(12).Rows({{1, 2, 3, 4}})}
        .Request(32).Fails(DERR_FORMAT, kIllegalBpp).Depth(32).Size(1, 1),
    FailCase{"Os2Depth16", Bmp(16, 1, 1).InfoSize(12).Rows({{1, 2}})}
        .Request(0).Fails(DERR_FORMAT, kIllegalBpp).Depth(32).Size(1, 1),
    FailCase{"Depth2", Bmp(2, 2, 1).Palette(4).Rows({{0x1B}})}
        .Request(0).Fails(DERR_FORMAT, kIllegalBpp).Depth(8).Size(2, 1),
    FailCase{"WidthZero", Bmp(24, 0, 1)}
        .Request(32).Fails(DERR_FORMAT, kBadWidth).Depth(8).Size(16, 16),
    FailCase{"WidthNegative", Bmp(24, -3, 1).Rows({{1, 2, 3}})}
        .Request(32).Fails(DERR_FORMAT, kBadWidth).Depth(8).Size(16, 16),
    FailCase{"HeightZero", Bmp(24, 1, 0)}
        .Request(32).Fails(DERR_FORMAT, kBadHeight).Depth(8).Size(16, 16),
    FailCase{"HeightInt32Min", Bmp(24, 1, INT32_MIN).Rows({{1, 2, 3}})}
        .Request(32).Fails(DERR_FORMAT, kBadHeight).Depth(8).Size(16, 16),
    FailCase{"TopDownRle8", Bmp(8, 1, -1).Compression(BI_RLE8).Palette(256).Data({1, 0, 0, 1})}
        .Request(32).Fails(DERR_FORMAT, kTopDownRle).Depth(8).Size(16, 16),
    FailCase{"TopDownRle4", Bmp(4, 1, -1).Compression(BI_RLE4).Palette(16).Data({1, 0, 0, 1})}
        .Request(32).Fails(DERR_FORMAT, kTopDownRle).Depth(8).Size(16, 16),
    FailCase{"Table257At8Bits", Bmp(8, 1, 1).ClrUsed(257).Palette(257).Rows({{0}})}
        .Request(32).Fails(DERR_FORMAT, kBigTable).Depth(8).Size(16, 16),
    FailCase{"TableHugeAt1Bit", Bmp(1, 1, 1).ClrUsed(0xFFFFFFFF).Rows({{0}})}
        .Request(32).Fails(DERR_FORMAT, kBigTable).Depth(8).Size(16, 16),
    FailCase{"MasksRedBlueSwapped",
             Bmp(32, 1, 1).Compression(BI_BITFIELDS).Masks({0xFF, 0xFF00, 0xFF0000})
                 .Rows({{1, 2, 3, 4}})}
        .Request(32).Fails(DERR_UNSUPPORTED, kMasks).Depth(8).Size(16, 16),
    FailCase{"MasksNoAlpha",
             Bmp(32, 1, 1).Compression(BI_ALPHABITFIELDS).Masks({0xFF0000, 0xFF00, 0xFF, 0})
                 .Rows({{1, 2, 3, 4}})}
        .Request(32).Fails(DERR_UNSUPPORTED, kMasks).Depth(8).Size(16, 16),
    FailCase{"Masks565",
             Bmp(32, 1, 1).Compression(BI_BITFIELDS).Masks({0xF800, 0x7E0, 0x1F})
                 .Rows({{1, 2, 3, 4}})}
        .Request(32).Fails(DERR_UNSUPPORTED, kMasks).Depth(8).Size(16, 16),
    FailCase{"V5MasksRedBlueSwapped",
             Bmp(32, 1, 1).InfoSize(124).Compression(BI_BITFIELDS)
                 .Masks({0xFF, 0xFF00, 0xFF0000, 0xFF000000}).Rows({{1, 2, 3, 4}})}
        .Request(32).Fails(DERR_UNSUPPORTED, kMasks).Depth(8).Size(16, 16),
    FailCase{"V4AlphaMaskOneBit",
             Bmp(32, 1, 1).InfoSize(108).Compression(BI_BITFIELDS)
                 .Masks({0xFF0000, 0xFF00, 0xFF, 0x80000000}).Rows({{1, 2, 3, 4}})}
        .Request(32).Fails(DERR_UNSUPPORTED, kMasks).Depth(8).Size(16, 16),
    FailCase{"Masks444At16Bits",
             Bmp(16, 1, 1).Compression(BI_BITFIELDS).Masks({0xF00, 0xF0, 0xF}).Rows({{1, 2}})}
        .Request(32).Fails(DERR_UNSUPPORTED, k16Masks).Depth(8).Size(16, 16),
    FailCase{"Masks565SwappedAt16Bits",
             Bmp(16, 1, 1).Compression(BI_BITFIELDS).Masks({0x1F, 0x7E0, 0xF800}).Rows({{1, 2}})}
        .Request(32).Fails(DERR_UNSUPPORTED, k16Masks).Depth(8).Size(16, 16),
    FailCase{"StandardMasksAt16Bits",
             Bmp(16, 1, 1).Compression(BI_BITFIELDS).Masks(kStandardMasks).Rows({{1, 2}})}
        .Request(32).Fails(DERR_UNSUPPORTED, k16Masks).Depth(8).Size(16, 16),
    FailCase{"V5Argb1555",
             Bmp(16, 1, 1).InfoSize(124).Compression(BI_BITFIELDS)
                 .Masks({0x7C00, 0x3E0, 0x1F, 0x8000}).Rows({{1, 2}})}
        .Request(32).Fails(DERR_UNSUPPORTED, k16Masks).Depth(8).Size(16, 16)),
    CaseName());

INSTANTIATE_TEST_SUITE_P(Destinations, BitmapFailure, testing::Values(
    FailCase{"RgbInto8Bits", Bmp(24, 1, 1).Rows({{1, 2, 3}})}
        .Request(8).Fails(DERR_UNSUPPORTED, kDeepTo8).Depth(8).Size(16, 16),
    FailCase{"BgraInto8Bits", Bmp(32, 1, 1).Rows({{1, 2, 3, 4}})}
        .Request(8).Fails(DERR_UNSUPPORTED, kDeepTo8).Depth(8).Size(16, 16),
    FailCase{"Depth16Into8Bits", Bmp(16, 1, 1).Rows({{1, 2}})}
        .Request(8).Fails(DERR_UNSUPPORTED, kDeepTo8).Depth(8).Size(16, 16),
    FailCase{"IndexInto1Bit", Bmp(8, 1, 1).Palette(256).Rows({{1}})}
        .Request(1).Fails(DERR_UNSUPPORTED, kDestDepth).Depth(8).Size(16, 16),
    FailCase{"IndexInto16Bits", Bmp(8, 1, 1).Palette(256).Rows({{1}})}
        .Request(16).Fails(DERR_UNSUPPORTED, kDestDepth).Depth(8).Size(16, 16),
    FailCase{"RgbInto24Bits", Bmp(24, 1, 1).Rows({{1, 2, 3}})}
        .Request(24).Fails(DERR_UNSUPPORTED, kDestDepth).Depth(8).Size(16, 16),
    FailCase{"RgbIntoMinus1Bits", Bmp(24, 1, 1).Rows({{1, 2, 3}})}
        .Request(-1).Fails(DERR_UNSUPPORTED, kDestDepth).Depth(8).Size(16, 16),
    // The image's own size limit passes through unchanged (and leaves the
    // image without storage, so its format is not checked).
    FailCase{"TooLarge", Bmp(32, 2048, 1025)}
        .Request(32).Fails(DERR_TOO_LARGE, kBitmapTooLargeText)),
    CaseName());

INSTANTIATE_TEST_SUITE_P(Truncated, BitmapFailure, testing::Values(
    FailCase{"TableCut", Bmp(8, 1, 1).ClrUsed(4).Palette(3)}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(8).Size(16, 16),
    FailCase{"MasksCut", Bmp(32, 1, 1).Compression(BI_BITFIELDS).Masks({0xFF0000, 0xFF00})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(8).Size(16, 16),
    FailCase{"Masks16Cut", Bmp(16, 1, 1).Compression(BI_BITFIELDS).Masks({0xF800})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(8).Size(16, 16),
    // A bfOffBits past the end, or one the rows do not fit after, is a cut
    // file: it fails where the rows are read, after the image was created.
    // A table whose length is left open still has to fit in the file.
    FailCase{"OpenTablePastTheEnd", Bmp(4, 3, 1).Palette(3).Rows({{0x12, 0x30}})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(8).Size(16, 16),
    FailCase{"OffBitsPastTheEnd", Bmp(8, 2, 1).ClrUsed(2).Palette(2).OffBits(100).Rows({{1, 0}})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(2, 1),
    FailCase{"OffBitsLeaveNoRoomForTheRows", Bmp(24, 1, 2).OffBits(58).Rows({{1, 2, 3}, {4, 5, 6}})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(1, 2),
    FailCase{"Rle8OffBitsAtTheEnd",
             Bmp(8, 1, 1).Compression(BI_RLE8).ClrUsed(2).Palette(2).OffBits(66).Data({1, 0, 0, 1})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(1, 1),
    FailCase{"SkippedTableCut", Bmp(24, 1, 1).ClrUsed(0x1FFFFFFF).Rows({{1, 2, 3}})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(8).Size(16, 16),
    // 4 × count does not fit in 32 bits: no source could hold it.
    FailCase{"SkippedTableBeyond2GiB", Bmp(24, 1, 1).ClrUsed(0xFFFFFFFF).Rows({{1, 2, 3}})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(8).Size(16, 16),
    // The last row lacks its pad byte: rows are checked as a whole block.
    FailCase{"RowsCut", Bmp(24, 1, 2).Data({1, 2, 3, kPad, 4, 5, 6})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(1, 2),
    FailCase{"NoRows", Bmp(1, 8, 1).Palette(2)}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(8, 1)),
    CaseName());
// clang-format on

// Every trace line, at level 3, for each path through the decoder.
TEST(BitmapDecoder, TraceLinesFollowTheDecode) {
  const std::string start = "Bitmap file signature found\nBitmap header is ok.\n";
  const std::string palette = "Reading palette.\n";
  const std::string end = "Decoding finished.\n";
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::string trace;
  } cases[] = {
      {"1 bit", Bmp(1, 1, 1).Palette(2).Rows({{0}}).Bytes(),
       start + palette + "Decoding 1 bit per pixel bitmap.\n" + end},
      {"4 bits", Bmp(4, 1, 1).Palette(16).Rows({{0}}).Bytes(),
       start + palette + "Decoding uncompressed 4 bit per pixel bitmap.\n" + end},
      {"8 bits", Bmp(8, 1, 1).Palette(256).Rows({{0}}).Bytes(),
       start + palette + "Decoding uncompressed 8 bit per pixel bitmap.\n" + end},
      {"24 bits", Bmp(24, 1, 1).Rows({{0, 0, 0}}).Bytes(),
       start + "Decoding 24 bit per pixel bitmap.\n" + end},
      {"32 bits", Bmp(32, 1, 1).Rows({{0, 0, 0, 0}}).Bytes(),
       start + "Decoding 32 bit per pixel bitmap.\n" + end},
      {"RLE8", Bmp(8, 1, 1).Compression(BI_RLE8).Palette(256).Data({1, 0, 0, 1}).Bytes(),
       start + palette + "Decoding RLE8-compressed bitmap.\n" + end},
      {"RLE4", Bmp(4, 1, 1).Compression(BI_RLE4).Palette(16).Data({1, 0, 0, 1}).Bytes(),
       start + palette + "Decoding RLE4-compressed bitmap.\n" + end},
      {"16 bits", Bmp(16, 1, 1).Rows({{0, 0}}).Bytes(),
       start + "Decoding 16 bit per pixel bitmap.\n" + end},
      {"OS/2 header", Bmp(8, 1, 1).InfoSize(12).Palette(256).Rows({{0}}).Bytes(),
       start + palette + "Decoding uncompressed 8 bit per pixel bitmap.\n" + end},
      {"illegal depth", Bmp(2, 1, 1).Palette(4).Rows({{0}}).Bytes(), start + palette + kIllegalBpp},
      {"not BM", Bmp(24, 1, 1).Signature("MB").Bytes(), kNotBitmap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("trace.log");
    CImageDecoder::SetTraceSettings(3, path.c_str());
    CPackedDibImage image;
    try {
      DecodeBytes(c.file, 32, &image);
    } catch (const CTextException&) {
    }
    CImageDecoder::SetTraceSettings(0, nullptr);
    EXPECT_EQ(ReadTextLines(path), c.trace);
  }
}

}  // namespace
