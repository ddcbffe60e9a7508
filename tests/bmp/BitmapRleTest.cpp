// The bitmap decoder's run-length data: encoded and absolute runs, escapes
// and deltas, the 4-bit line buffer, cut runs and streams that end too soon.
#include <gtest/gtest.h>

#include <vector>

#include "BmpDecoding.h"

namespace {

// 8- and 4-bit run-length files with 16 colours.
BmpFile Rle8(int32_t width, int32_t height) {
  return Bmp(8, width, height).Compression(BI_RLE8).ClrUsed(16).Palette(16);
}
BmpFile Rle4(int32_t width, int32_t height) {
  return Bmp(4, width, height).Compression(BI_RLE4).Palette(16);
}

uint32_t O(uint32_t i) { return Opaque(i); }
constexpr uint32_t kUnset = 0;  // what Create leaves: zero bytes

class RleDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(RleDecode, GivesTheExpectedPixels) { ExpectDecodes(GetParam()); }

// Expected pixels top row first; the stream's first row is the bottom one.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Streams, RleDecode, testing::Values(
    DecodeCase{"Rle8Run", Rle8(3, 1).Data({3, 5, 0, 1})}
        .Request(32).Depth(32).Size(3, 1)
        .Pixels({O(5), O(5), O(5)}),
    // Three indices and a pad byte; end of line closes the last row, no end
    // of bitmap needed.
    DecodeCase{"Rle8AbsoluteOdd", Rle8(3, 1).Data({0, 3, 1, 2, 3, 0, 0, 0})}
        .Request(32).Depth(32).Size(3, 1)
        .Pixels({O(1), O(2), O(3)}),
    DecodeCase{"Rle8AbsoluteEven", Rle8(5, 1).Data({0, 4, 1, 2, 3, 4, 1, 9, 0, 1})}
        .Request(32).Depth(32).Size(5, 1)
        .Pixels({O(1), O(2), O(3), O(4), O(9)}),
    DecodeCase{"Rle4Run", Rle4(5, 1).Data({5, 0x12, 0, 1})}
        .Request(32).Depth(32).Size(5, 1)
        .Pixels({O(1), O(2), O(1), O(2), O(1)}),
    // Three nibbles in two bytes: no pad byte, the next token follows at once.
    DecodeCase{"Rle4AbsoluteNoPad", Rle4(5, 1).Data({0, 3, 0x12, 0x30, 2, 0x44, 0, 1})}
        .Request(32).Depth(32).Size(5, 1)
        .Pixels({O(1), O(2), O(3), O(4), O(4)}),
    DecodeCase{"Rle4AbsolutePad", Rle4(5, 1).Data({0, 5, 0x12, 0x34, 0x50, 0, 0, 1})}
        .Request(32).Depth(32).Size(5, 1)
        .Pixels({O(1), O(2), O(3), O(4), O(5)}),
    // An absolute run that starts on an odd pixel still takes its first pixel
    // from a high nibble.
    DecodeCase{"Rle4AbsoluteAtOddPixel", Rle4(4, 1).Data({1, 0x50, 0, 3, 0x12, 0x30, 0, 1})}
        .Request(0).Depth(8).Size(4, 1)
        .Pixels({5, 1, 2, 3}),
    // End of bitmap after two of four rows: the top rows stay unwritten.
    DecodeCase{"Rle8EarlyEnd", Rle8(2, 4).Data({2, 1, 0, 0, 2, 2, 0, 0, 0, 1})}
        .Request(32).Depth(32).Size(2, 4)
        .Pixels({kUnset, kUnset, kUnset, kUnset, O(2), O(2), O(1), O(1)}),
    // The same at 4 bits: the row that end of bitmap closes gets the line
    // buffer, which still holds the row before it.
    DecodeCase{"Rle4EarlyEnd", Rle4(2, 4).Data({2, 0x11, 0, 0, 2, 0x22, 0, 0, 0, 1})}
        .Request(32).Depth(32).Size(2, 4)
        .Pixels({kUnset, kUnset, O(2), O(2), O(2), O(2), O(1), O(1)}),
    DecodeCase{"Rle4ShortRowKeepsEarlierPixels", Rle4(4, 2).Data({4, 0x12, 0, 0, 2, 0x33, 0, 1})}
        .Request(32).Depth(32).Size(4, 2)
        .Pixels({O(3), O(3), O(1), O(2), O(1), O(2), O(1), O(2)}),
    // Before any row reached them, line buffer positions are zero bytes.
    DecodeCase{"Rle4ShortFirstRow", Rle4(4, 1).Data({2, 0x12, 0, 1})}
        .Request(32).Depth(32).Size(4, 1)
        .Pixels({O(1), O(2), kUnset, kUnset}),
    DecodeCase{"Rle4ShortFirstRowAutomatic", Rle4(4, 1).Data({2, 0x12, 0, 1})}
        .Request(0).Depth(8).Size(4, 1)
        .Pixels({1, 2, 0, 0}),
    DecodeCase{"Rle8ShortRow", Rle8(4, 1).Data({2, 3, 0, 1})}
        .Request(32).Depth(32).Size(4, 1)
        .Pixels({O(3), O(3), kUnset, kUnset}),
    // Runs are cut at the end of their row; the row goes on until an escape.
    DecodeCase{"Rle8RunPastEdge", Rle8(3, 2).Data({5, 7, 0, 0, 2, 1, 0, 1})}
        .Request(32).Depth(32).Size(3, 2)
        .Pixels({O(1), O(1), kUnset, O(7), O(7), O(7)}),
    DecodeCase{"Rle8RunsAfterEdgeDropped", Rle8(2, 1).Data({2, 1, 3, 4, 0, 1})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({O(1), O(1)}),
    // A cut absolute run still consumes its data and pad byte.
    DecodeCase{"Rle8AbsolutePastEdge", Rle8(2, 2).Data({0, 3, 1, 2, 3, 0, 0, 0, 2, 9, 0, 1})}
        .Request(32).Depth(32).Size(2, 2)
        .Pixels({O(9), O(9), O(1), O(2)}),
    DecodeCase{"Rle4RunPastEdge", Rle4(3, 1).Data({7, 0x12, 0, 1})}
        .Request(32).Depth(32).Size(3, 1)
        .Pixels({O(1), O(2), O(1)}),
    DecodeCase{"Rle4AbsolutePastEdge",
               Rle4(3, 2).Data({0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 3, 0x66, 0, 1})}
        .Request(32).Depth(32).Size(3, 2)
        .Pixels({O(6), O(6), O(6), O(1), O(2), O(3)}),
    DecodeCase{"Rle8Automatic", Rle8(3, 1).Data({2, 5, 1, 6, 0, 1})}
        .Request(0).Depth(8).Size(3, 1)
        .Pixels({5, 5, 6}),
    DecodeCase{"Rle4Automatic", Rle4(3, 1).Data({3, 0x78, 0, 1})}
        .Request(0).Depth(8).Size(3, 1)
        .Pixels({7, 8, 7}),
    // Any non-zero code selects the run-length decoding of the file's depth.
    DecodeCase{"Rle4UnderCode1", Bmp(4, 5, 1).Compression(1).Palette(16).Data({5, 0x12, 0, 1})}
        .Request(0).Depth(8).Size(5, 1)
        .Pixels({1, 2, 1, 2, 1}),
    DecodeCase{"Rle8UnderCode2",
               Bmp(8, 3, 1).Compression(2).ClrUsed(16).Palette(16).Data({3, 0x12, 0, 1})}
        .Request(0).Depth(8).Size(3, 1)
        .Pixels({0x12, 0x12, 0x12}),
    DecodeCase{"Rle8IndexPastTable", Rle8(2, 1).Data({2, 200, 0, 1})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({kOpaqueBlack, kOpaqueBlack}),
    // Nothing after the last row or the end of bitmap is read.
    DecodeCase{"Rle8StopsAfterLastRow", Rle8(1, 1).Data({1, 5, 0, 0, 0, 2})}
        .Request(32).Depth(32).Size(1, 1)
        .Pixels({O(5)}),
    DecodeCase{"Rle4StopsAtEndOfBitmap", Rle4(1, 2).Data({1, 0x50, 0, 1, 0, 2})}
        .Request(32).Depth(32).Size(1, 2)
        .Pixels({kUnset, O(5)})),
    CaseName());
// clang-format on

// Delta (0, 2, right, up): the pixels and rows it passes over are skipped
// pixels, as in rows closed early (8 bits: what Create left; 4 bits: the line
// buffer); one whose target lies past the row's end or the last row ends
// decoding as end of bitmap does, with nothing after it read.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Deltas, RleDecode, testing::Values(
    DecodeCase{"Rle8DeltaRight", Rle8(4, 1).Data({1, 5, 0, 2, 2, 0, 1, 6, 0, 1})}
        .Request(32).Depth(32).Size(4, 1)
        .Pixels({O(5), kUnset, kUnset, O(6)}),
    DecodeCase{"Rle4DeltaRight",
               Rle4(4, 2).Data({4, 0x77, 0, 0, 1, 0x50, 0, 2, 2, 0, 1, 0x60, 0, 1})}
        .Request(32).Depth(32).Size(4, 2)
        .Pixels({O(5), O(7), O(7), O(6), O(7), O(7), O(7), O(7)}),
    // Right 1 and up 2 from the bottom row's second pixel.
    DecodeCase{"Rle8DeltaUp", Rle8(3, 3).Data({1, 5, 0, 2, 1, 2, 1, 6, 0, 1})}
        .Request(32).Depth(32).Size(3, 3)
        .Pixels({kUnset, kUnset, O(6), kUnset, kUnset, kUnset, O(5), kUnset, kUnset}),
    DecodeCase{"Rle4DeltaUp", Rle4(3, 3).Data({1, 0x50, 0, 2, 1, 2, 1, 0x60, 0, 1})}
        .Request(32).Depth(32).Size(3, 3)
        .Pixels({O(5), kUnset, O(6), O(5), kUnset, kUnset, O(5), kUnset, kUnset}),
    DecodeCase{"Rle4DeltaUpAutomatic", Rle4(3, 3).Data({1, 0x50, 0, 2, 1, 2, 1, 0x60, 0, 1})}
        .Request(0).Depth(8).Size(3, 3)
        .Pixels({5, 0, 6, 5, 0, 0, 5, 0, 0}),
    // To the row's end is inside the picture: runs there are dropped, and
    // end of line goes on.
    DecodeCase{"Rle8DeltaToRowEnd", Rle8(2, 2).Data({1, 5, 0, 2, 1, 0, 1, 7, 0, 0, 1, 6, 0, 1})}
        .Request(32).Depth(32).Size(2, 2)
        .Pixels({O(6), kUnset, O(5), kUnset}),
    DecodeCase{"Rle8DeltaPastRowEnd", Rle8(2, 2).Data({1, 5, 0, 2, 2, 0, 2, 7, 0, 1})}
        .Request(32).Depth(32).Size(2, 2)
        .Pixels({kUnset, kUnset, O(5), kUnset}),
    DecodeCase{"Rle4DeltaPastRowEnd", Rle4(2, 2).Data({1, 0x50, 0, 2, 2, 0, 2, 0x77, 0, 1})}
        .Request(32).Depth(32).Size(2, 2)
        .Pixels({kUnset, kUnset, O(5), kUnset}),
    // Up 2 from the bottom of two rows: nothing after it is read, not even
    // the end of bitmap.
    DecodeCase{"Rle8DeltaPastLastRow", Rle8(2, 2).Data({1, 5, 0, 2, 0, 2})}
        .Request(32).Depth(32).Size(2, 2)
        .Pixels({kUnset, kUnset, O(5), kUnset}),
    DecodeCase{"Rle4DeltaPastLastRow", Rle4(2, 2).Data({1, 0x50, 0, 2, 0, 2})}
        .Request(32).Depth(32).Size(2, 2)
        .Pixels({kUnset, kUnset, O(5), kUnset}),
    DecodeCase{"Rle8Delta", Rle8(2, 1).Data({0, 2, 1, 1, 0, 1})}
        .Request(32).Depth(32).Size(2, 1)
        .Pixels({kUnset, kUnset}),
    DecodeCase{"Rle4Delta", Rle4(2, 1).Data({0, 2, 1, 1, 0, 1})}
        .Request(0).Depth(8).Size(2, 1)
        .Pixels({0, 0})),
    CaseName());
// clang-format on

class RleFailure : public testing::TestWithParam<FailCase> {};

TEST_P(RleFailure, FailsWithItsCodeAndText) { ExpectFails(GetParam()); }

const std::string kCut = DecoderErrorText(kUnexpectedEndText);

// clang-format off
INSTANTIATE_TEST_SUITE_P(Streams, RleFailure, testing::Values(
    FailCase{"Rle8DeltaCut", Rle8(2, 1).Data({0, 2, 1})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(2, 1),
    FailCase{"Rle4DeltaInPlaceThenEnds", Rle4(2, 1).Data({1, 0x50, 0, 2, 0, 0})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(2, 1),
    FailCase{"Rle8Empty", Rle8(1, 1)}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(1, 1),
    FailCase{"Rle8TokenCut", Rle8(1, 1).Data({1})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(1, 1),
    FailCase{"Rle8EndsBeforeLastRow", Rle8(2, 2).Data({2, 1, 0, 0})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(2, 2),
    FailCase{"Rle4EndsInsideRow", Rle4(2, 1).Data({2, 0x11})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(2, 1),
    FailCase{"Rle8AbsoluteCut", Rle8(4, 1).Data({0, 4, 1, 2})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(4, 1),
    FailCase{"Rle8AbsolutePadMissing", Rle8(3, 1).Data({0, 3, 1, 2, 3})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(3, 1),
    FailCase{"Rle4AbsolutePadMissing", Rle4(5, 1).Data({0, 5, 0x12, 0x34, 0x50})}
        .Request(32).Fails(DERR_FORMAT, kCut).Depth(32).Size(5, 1)),
    CaseName());
// clang-format on

}  // namespace
