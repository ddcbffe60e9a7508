// Every prefix of a small valid file of each kind: the whole file decodes,
// every shorter cut fails as a truncation, and no cut reads past its end
// (each is decoded from a heap block of exactly its length).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BmpDecoding.h"

namespace {

// Cuts each kind of bitmap file at every length and checks which of two outcomes follows. A case
// holds a file builder; the test turns it into bytes once, then decodes every prefix into a fresh
// image, at two requested depths. A normal return and an exception each check the length, so
// neither a cut that decodes nor a whole file that fails can pass. A new case must therefore need
// its very last byte, be it row padding, an end of bitmap or the last byte of a delta.
struct SweepCase {
  // Becomes part of the generated test's name through CaseName, so it must be unique here and hold
  // only letters, digits or underscores.
  const char* name;
  BmpFile file;
};

std::ostream& operator<<(std::ostream& out, const SweepCase& c) { return out << c.name; }

class BitmapTruncation : public testing::TestWithParam<SweepCase> {};

TEST_P(BitmapTruncation, EveryCutFailsCleanly) {
  const std::vector<uint8_t> whole = GetParam().file.Bytes();
  // Request 0 leaves run-length files as 8-bit indices, while 32 turns them into colours.
  for (const int32_t request : {0, 32}) {
    // The bound is inclusive so that the whole file is tried too: 70 bytes give 71 lengths, from 0
    // to 70.
    for (size_t length = 0; length <= whole.size(); ++length) {
      SCOPED_TRACE(testing::Message() << "request " << request << ", length " << length);
      // The header fields still describe the whole file, so only the length of the source can
      // reveal the cut.
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
      CPackedDibImage image;
      try {
        DecodeBytes(cut, request, &image);
        EXPECT_EQ(length, whole.size()) << "a cut file decoded";
      } catch (const CTextException& e) {
        EXPECT_LT(length, whole.size()) << e.GetText();
        EXPECT_EQ(e.GetCode(), DERR_FORMAT);
        // The text is the same wherever the cut falls: even 0 or 1 bytes, too few for the
        // signature, must report the unexpected end.
        EXPECT_EQ(e.GetText(), DecoderErrorText(kUnexpectedEndText));
      } catch (...) {
        // Caught here, a foreign exception costs one failure and the remaining lengths still run.
        ADD_FAILURE() << "an exception other than CTextException";
      }
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, BitmapTruncation, testing::Values(
    SweepCase{"Mono", Bmp(1, 9, 2).Palette(2).Rows({{0x80, 0xFF}, {0x7F, 0x7F}})},
    SweepCase{"Nibbles", Bmp(4, 3, 2).Palette(16).Rows({{0x12, 0x3F}, {0x45, 0x6F}})},
    SweepCase{"Index",
              Bmp(8, 5, 2).ClrUsed(16).Palette(16).Rows({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 15}})},
    SweepCase{"Rgb", Bmp(24, 2, 2).Rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})},
    SweepCase{"RgbTopDownWithTable",
              Bmp(24, 1, -2).ClrUsed(1).Palette(1).Rows({{1, 2, 3}, {4, 5, 6}})},
    SweepCase{"Bgra",
              Bmp(32, 2, 2).Rows({{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}})},
    SweepCase{"BgraBitfields",
              Bmp(32, 1, 1).Compression(BI_ALPHABITFIELDS)
                  .Masks({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}).Rows({{1, 2, 3, 4}})},
    SweepCase{"Rle8",
              Bmp(8, 3, 3).Compression(BI_RLE8).ClrUsed(16).Palette(16)
                  .Data({3, 1, 0, 0, 0, 3, 1, 2, 3, 0, 0, 0, 1, 2, 0, 1})},
    SweepCase{"Rle4",
              Bmp(4, 3, 3).Compression(BI_RLE4).Palette(16)
                  .Data({3, 0x12, 0, 0, 0, 3, 0x12, 0x30, 0, 0, 1, 0x40, 0, 1})},
    SweepCase{"Rle8Deltas",
              Bmp(8, 3, 3).Compression(BI_RLE8).ClrUsed(16).Palette(16)
                  .Data({1, 1, 0, 2, 1, 0, 1, 2, 0, 2, 0, 1, 1, 3, 0, 1})},
    SweepCase{"Rle4Deltas",
              Bmp(4, 3, 3).Compression(BI_RLE4).Palette(16)
                  .Data({1, 0x10, 0, 2, 1, 1, 1, 0x20, 0, 2, 0, 5})},
    SweepCase{"GapBeforeIndices", Bmp(8, 2, 2).ClrUsed(4).Palette(4).Gap(6).Rows({{1, 2}, {3, 0}})},
    SweepCase{"OpenTableEndsAtOffBits",
              Bmp(4, 2, 11).Palette(5)
                  .Rows({{0x12}, {0x34}, {0x40}, {1}, {0x23}, {0x44}, {0x10}, {2}, {3}, {4}, {0}})},
    SweepCase{"V4Index", Bmp(8, 2, 1).InfoSize(108).ClrUsed(3).Palette(3).Rows({{1, 2}})},
    SweepCase{"V5Bgra",
              Bmp(32, 2, 1).InfoSize(124).Compression(BI_BITFIELDS)
                  .Masks({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000})
                  .Rows({{1, 2, 3, 4, 5, 6, 7, 8}})},
    SweepCase{"BgrxAllZero", Bmp(32, 2, 1).Rows({{1, 2, 3, 0, 5, 6, 7, 0}})},
    SweepCase{"Os2Index", Bmp(8, 3, 2).InfoSize(12).Palette(256).Rows({{1, 2, 3}, {4, 5, 6}})},
    SweepCase{"Os2Rgb", Bmp(24, 2, 1).InfoSize(12).Rows({{1, 2, 3, 4, 5, 6}})},
    SweepCase{"Rgb555", Bmp(16, 3, 2).Rows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})},
    SweepCase{"Rgb565",
              Bmp(16, 2, 1).Compression(BI_BITFIELDS).Masks({0xF800, 0x07E0, 0x001F})
                  .Rows({{1, 2, 3, 4}})}),
    CaseName());
// clang-format on

}  // namespace
