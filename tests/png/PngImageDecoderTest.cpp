// CPngImageDecoder on pictures written by the tests: the pixel layout of
// every colour type and bit depth at each destination depth, files that
// bend a rule and decode all the same, refused requests, damaged and
// truncated files, size limits and hostile chunk lengths.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "InputSource.h"
#include "PackedDibImage.h"
#include "PngImageDecoder.h"
#include "PngTestFiles.h"
#include "TextException.h"
#include "support/BytePacking.h"
#include "support/DecoderErrorText.h"

namespace {

const DecodeFailure kReadError{DERR_FORMAT, DecoderErrorText(kPngReadErrorText)};
const DecodeFailure kNeedsThirtyTwoBits{DERR_UNSUPPORTED,
                                        DecoderErrorText(kPngNeedsTrueColourText)};
const DecodeFailure kBadDestinationDepth{DERR_UNSUPPORTED, DecoderErrorText(kPngDestDepthText)};
const DecodeFailure kTooLarge{DERR_TOO_LARGE, kBitmapTooLargeText};

// Chooses the expected result: these files can be stored as 8-bit indices, while the others need
// 32 bits and are refused at depth 8.
bool HasIndexForm(int colorType) { return colorType == kGrey || colorType == kPalette; }

// A fresh CPackedDibImage is 16 × 16 at 8 bits; a refused request leaves it so.
::testing::AssertionResult Untouched(const CBitmapImage& image) {
  if (image.m_Width == 16 && image.m_Height == 16 && image.m_BitsPerPixel == 8)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "image was recreated as " << image.m_Width << "x"
                                       << image.m_Height << "x" << image.m_BitsPerPixel;
}

// The decoder belongs to the caller, so several attempts can share one. A length below file.size()
// presents a truncated file without changing the vector, and the image stays available for
// inspection after a failure.
std::optional<DecodeFailure> DecodeWith(CPngImageDecoder& decoder, const std::vector<uint8_t>& file,
                                        size_t length, CBitmapImage& image, int32_t bitsPerPixel) {
  CInputSource source;
  source.Attach("memory.png", file.data(), static_cast<int32_t>(length));
  try {
    decoder.Decode(&source, &image, bitsPerPixel);
  } catch (const CTextException& e) {
    return DecodeFailure{e.GetCode(), e.GetText()};
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Every colour type and bit depth, interlaced or not, with and without tRNS.

using Layout = PngLayout;

std::string LayoutName(const ::testing::TestParamInfo<Layout>& info) {
  // Indexed by PNG colour type, where 1 and 5 do not exist. An interlaced 4-bit palette file with
  // transparency becomes "Palette4TrnsInterlaced".
  static const char* const kNames[] = {"Grey", "", "Rgb", "Palette", "GreyAlpha", "", "RgbAlpha"};
  const Layout& l = info.param;
  return std::string(kNames[l.colorType]) + std::to_string(l.bitDepth) +
         (l.transparency ? "Trns" : "") + (l.interlaced ? "Interlaced" : "");
}

class PngLayouts : public ::testing::TestWithParam<Layout> {
 protected:
  // A width of 13 makes rows of 1, 2 and 4 bits per pixel end inside a byte: 13 one-bit pixels
  // fill one byte and five bits of the next.
  PngLayouts()
      : picture(
            MakePicture(GetParam().colorType, GetParam().bitDepth, 13, 7, GetParam().interlaced)) {
    // Must come before WritePng, which writes the picture as it stands at that moment.
    if (GetParam().transparency) AddTransparency(picture);
    file = WritePng(picture);
  }
  PngPicture picture;
  std::vector<uint8_t> file;
};

TEST_P(PngLayouts, ThirtyTwoBitDestinationHoldsBgraPixels) {
  CPackedDibImage image;
  ASSERT_EQ(DecodeError(file, image, 32), std::nullopt);
  EXPECT_TRUE(Holds32BitPicture(image, picture));
}

TEST_P(PngLayouts, AutomaticDestinationKeepsIndicesOfGreyAndPaletteFiles) {
  CPackedDibImage image;
  // Depth 0 leaves the choice to the decoder: 8 bits for grey and palette files, 32 for the rest.
  ASSERT_EQ(DecodeError(file, image, 0), std::nullopt);
  if (HasIndexForm(picture.colorType)) {
    EXPECT_TRUE(Holds8BitPicture(image, picture));
  } else {
    EXPECT_TRUE(Holds32BitPicture(image, picture));
  }
}

TEST_P(PngLayouts, EightBitDestinationServesOnlyGreyAndPaletteFiles) {
  CPackedDibImage image;
  if (HasIndexForm(picture.colorType)) {
    ASSERT_EQ(DecodeError(file, image, 8), std::nullopt);
    EXPECT_TRUE(Holds8BitPicture(image, picture));
  } else {
    EXPECT_EQ(DecodeError(file, image, 8), kNeedsThirtyTwoBits);
    EXPECT_TRUE(Untouched(image));
  }
}

INSTANTIATE_TEST_SUITE_P(AllColourTypes, PngLayouts, ::testing::ValuesIn(AllPngLayouts()),
                         LayoutName);

// ---------------------------------------------------------------------------
// Files that bend a rule and that decoders show all the same: an RGB
// picture's tRNS colour, a zlib header that claims a smaller window than its
// stream uses, palette indices past the palette, and a file that lost its
// IEND after the last row.

struct LenientCase {
  std::string name;
  PngPicture picture;  // what the file shows
  std::vector<uint8_t> file;
};

void PrintTo(const LenientCase& c, std::ostream* out) { *out << c.name; }

// The file cut offset bytes into its IEND chunk.
std::vector<uint8_t> CutIntoIend(std::vector<uint8_t> file, size_t offset) {
  file.resize(FindChunk(file, "IEND") + offset);
  return file;
}

// An RGB picture with pixels that miss its tRNS colour by one sample: by 1
// at 8 bits; at 16 bits by the low byte (AddTransparency's pixel 3) or the
// high byte of one sample.
PngPicture RgbNearKey(int bitDepth) {
  PngPicture picture = MakePicture(kRgb, bitDepth, 9, 5, true);
  AddTransparency(picture);
  const std::array<uint16_t, 3> key = *picture.transparent;
  for (int pixel : {4, 5, 6, 7, 8}) {
    for (int c = 0; c < 3; ++c) picture.samples[3 * pixel + c] = key[c];
  }
  picture.samples[3 * 4 + 1] ^= 1;
  picture.samples[3 * 5 + 2] ^= bitDepth == 16 ? 0x100 : 0x80;
  picture.samples[3 * 6 + 0] ^= bitDepth == 16 ? 0x8000 : 0x01;
  return picture;  // pixels 2, 7 and 8 are the key
}

PngPicture ShortPalette(int bitDepth, size_t entries, bool transparency) {
  PngPicture picture = MakePicture(kPalette, bitDepth, 13, 7, false);
  picture.palette.resize(entries);
  if (transparency) AddTransparency(picture);
  return picture;
}

std::vector<LenientCase> LenientCases() {
  const PngPicture repeating = RepeatingRowsPicture(4);
  const PngPicture grey = MakePicture(kGrey, 8, 6, 4, false);
  const PngPicture interlaced = MakePicture(kRgbAlpha, 8, 11, 9, true);
  std::vector<LenientCase> cases = {
      {"RgbTrnsColour8", RgbNearKey(8), {}},
      {"RgbTrnsColour16", RgbNearKey(16), {}},
      {"PaletteIndicesPastTwentyEightEntries", ShortPalette(8, 28, false), {}},
      {"PaletteIndicesPastTwentyEightEntriesWithTrns", ShortPalette(8, 28, true), {}},
      {"FourBitIndicesPastFiveEntriesWithTrns", ShortPalette(4, 5, true), {}},
      {"TwoBitIndicesPastOneEntry", ShortPalette(2, 1, false), {}},
      {"WindowClaimedOneKiB", repeating, ClaimingWindowPng(repeating, 10)},
      {"WindowClaimed256Bytes", repeating, ClaimingWindowPng(repeating, 8)},
      {"CutJustBeforeIend", grey, CutIntoIend(WritePng(grey), 0)},
      {"CutInsideIendsLength", grey, CutIntoIend(WritePng(grey), 3)},
      {"CutInsideIendsType", grey, CutIntoIend(WritePng(grey), 6)},
      {"CutInsideIendsCrc", grey, CutIntoIend(WritePng(grey), 11)},
      {"CutInsideIendAfterTextChunks", grey, CutIntoIend(WritePng(grey, {true, false}), 5)},
      {"CutJustBeforeIendInterlaced", interlaced, CutIntoIend(WritePng(interlaced), 0)},
  };
  for (LenientCase& c : cases) {
    if (c.file.empty()) c.file = WritePng(c.picture);
  }
  return cases;
}

class PngLenient : public ::testing::TestWithParam<LenientCase> {};

TEST_P(PngLenient, DecodesAsTheRulesOfTheFormatShowIt) {
  const LenientCase& c = GetParam();
  CPackedDibImage wide;
  ASSERT_EQ(DecodeError(c.file, wide, 32), std::nullopt);
  EXPECT_TRUE(Holds32BitPicture(wide, c.picture));
  CPackedDibImage automatic;
  ASSERT_EQ(DecodeError(c.file, automatic, 0), std::nullopt);
  EXPECT_TRUE(HasIndexForm(c.picture.colorType) ? Holds8BitPicture(automatic, c.picture)
                                                : Holds32BitPicture(automatic, c.picture));
}

INSTANTIATE_TEST_SUITE_P(Cases, PngLenient, ::testing::ValuesIn(LenientCases()),
                         [](const ::testing::TestParamInfo<LenientCase>& info) {
                           return info.param.name;
                         });

// Whatever else ends or breaks a file after its rows still fails it.
TEST(PngDecoder, OtherCutsAndDamageAfterTheRowsFail) {
  const std::vector<uint8_t> file = WritePng(MakePicture(kGrey, 8, 6, 4, false), {true, false});
  const size_t iend = FindChunk(file, "IEND");
  const size_t idatEnd = FindChunk(file, "zTXt");  // the first chunk after the image data
  auto cut = [](std::vector<uint8_t> bytes, size_t length) {
    bytes.resize(length);
    return bytes;
  };
  auto changed = [](std::vector<uint8_t> bytes, size_t offset) {
    bytes[offset] ^= 0x20;
    return bytes;
  };
  // An empty IDAT with a wrong checksum between the rows and IEND.
  std::vector<uint8_t> badIdat(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(iend));
  AppendChunk(badIdat, "IDAT", {});
  badIdat.back() ^= 1;
  AppendChunk(badIdat, "IEND", {});
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    DecodeFailure failure;
  } cases[] = {
      {"inside the Adler-32", cut(file, idatEnd - 6), kReadError},
      {"inside the last IDAT's checksum", cut(file, idatEnd - 2), kReadError},
      {"inside a text chunk after the rows", cut(file, idatEnd + 10), kReadError},
      {"inside a damaged IEND type", cut(changed(file, iend + 5), iend + 7), kReadError},
      {"inside a wrong IEND checksum", cut(changed(file, iend + 9), iend + 11), kReadError},
      {"a whole IEND with a wrong checksum",
       changed(file, iend + 9),
       {DERR_FORMAT, DecoderErrorText("IEND: CRC error")}},
      {"an IDAT's wrong checksum before a cut IEND",
       cut(badIdat, badIdat.size() - 4),
       {DERR_FORMAT, DecoderErrorText("IDAT: CRC error")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeError(c.file, 32), c.failure);
  }
}

TEST(PngDecoder, WindowFixturesReachFurtherBackThanTheyClaim) {
  // zlib inflating with the window the header claims fails them.
  for (int windowBits : {8, 10}) {
    SCOPED_TRACE(windowBits);
    const std::vector<uint8_t> file = ClaimingWindowPng(RepeatingRowsPicture(4), windowBits);
    const size_t idat = FindChunk(file, "IDAT");
    std::vector<uint8_t> data(
        file.begin() + static_cast<std::ptrdiff_t>(idat) + 8,
        file.begin() + static_cast<std::ptrdiff_t>(idat) + 8 + GetBe32(&file[idat]));
    // Row by row, as libpng inflates: a distance past the row written so
    // far reaches into the window.
    std::vector<uint8_t> row(1201);
    z_stream stream = {};
    ASSERT_EQ(inflateInit2(&stream, 0), Z_OK);  // 0: the header's window
    stream.next_in = data.data();
    stream.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    for (int y = 0; y < 4 && result == Z_OK; ++y) {
      stream.next_out = row.data();
      stream.avail_out = static_cast<uInt>(row.size());
      result = inflate(&stream, Z_NO_FLUSH);
    }
    EXPECT_EQ(result, Z_DATA_ERROR);
    EXPECT_STREQ(stream.msg, "invalid distance too far back");
    inflateEnd(&stream);
  }
}

TEST(PngDecoder, RowsBesideASmallClaimedWindowFitAsBefore) {
  // zlib now allocates its whole window for every stream, and the heap
  // budget charges it at the size claimed, as zlib allocated it before: a
  // stream that claims less leaves its rows that much more room.
  auto widest = [](int windowBits) {
    auto decodes = [windowBits](uint32_t width) {
      std::vector<uint8_t> file =
          DeflatedPng(width, 2, 8, kRgbAlpha, std::vector<uint8_t>(2 * (1 + 4 * width)));
      ClaimInflateWindow(file, windowBits);
      return !DecodeError(file, 32).has_value();
    };
    uint32_t fits = 100000, fails = 140000;  // rows of 400 KB and 560 KB at 32 bits
    EXPECT_TRUE(decodes(fits));
    EXPECT_FALSE(decodes(fails));
    while (fails - fits > 1) {
      const uint32_t middle = fits + (fails - fits) / 2;
      (decodes(middle) ? fits : fails) = middle;
    }
    return fits;
  };
  const uint32_t whole = widest(15);
  const uint32_t oneKiB = widest(10);
  // Two row buffers of four bytes a pixel in the 31 KiB the window leaves.
  EXPECT_GT(oneKiB, whole + 3000);
  EXPECT_GE(widest(8), oneKiB);
}

// ---------------------------------------------------------------------------

TEST(PngDecoder, RefusesDestinationDepthsOutsideTheRulesBeforeReading) {
  const std::vector<uint8_t> file = WritePng(MakePicture(kGrey, 8, 3, 3, false));
  for (int32_t bitsPerPixel : {1, 4, 16, 24, -1, 64}) {
    SCOPED_TRACE(bitsPerPixel);
    CPackedDibImage image;
    CInputSource source;
    source.Attach("memory.png", file.data(), static_cast<int32_t>(file.size()));
    CPngImageDecoder decoder;
    try {
      decoder.Decode(&source, &image, bitsPerPixel);
      ADD_FAILURE() << "decoded";
    } catch (const CTextException& e) {
      EXPECT_EQ((DecodeFailure{e.GetCode(), e.GetText()}), kBadDestinationDepth);
    }
    // The cursor still stands at the first byte, so the depth was refused before even the
    // signature was read.
    EXPECT_EQ(source.m_pCursor, source.m_pData);
    EXPECT_TRUE(Untouched(image));
  }
}

TEST(PngDecoder, AncillaryChunksChangeNoPixel) {
  // gAMA 0.45, cHRM, sBIT, bKGD, pHYs, tIME and text chunks around the image
  // data: no gamma, background or shift is applied, and the chunks are
  // skipped unread.
  PngPicture palette = MakePicture(kPalette, 4, 9, 5, false);
  AddTransparency(palette);
  const PngPicture pictures[] = {palette, MakePicture(kGrey, 8, 9, 5, true),
                                 MakePicture(kRgbAlpha, 16, 9, 5, false)};
  for (const PngPicture& picture : pictures) {
    SCOPED_TRACE(picture.colorType);
    const std::vector<uint8_t> file = WritePng(picture, {true, true});
    // Guards the test itself: without these chunks in the file, the decodes below would pass with
    // nothing to skip.
    ASSERT_NE(FindChunk(file, "gAMA"), std::string::npos);
    ASSERT_NE(FindChunk(file, "iTXt"), std::string::npos);
    CPackedDibImage wide;
    ASSERT_EQ(DecodeError(file, wide, 32), std::nullopt);
    EXPECT_TRUE(Holds32BitPicture(wide, picture));
    CPackedDibImage automatic;
    ASSERT_EQ(DecodeError(file, automatic, 0), std::nullopt);
    EXPECT_TRUE(HasIndexForm(picture.colorType) ? Holds8BitPicture(automatic, picture)
                                                : Holds32BitPicture(automatic, picture));
  }
}

TEST(PngDecoder, CrcErrorSkipsAnAncillaryChunkAndFailsACriticalOne) {
  const PngPicture picture = MakePicture(kGrey, 8, 6, 4, false);
  const std::vector<uint8_t> file = WritePng(picture, {true, false});
  auto withBrokenCrc = [&file](const char* type) {
    std::vector<uint8_t> broken = file;
    const size_t chunk = FindChunk(broken, type);
    const size_t length = GetBe32(&broken[chunk]);
    broken[chunk + 8 + length] ^= 0x55;
    return broken;
  };

  CPackedDibImage image;
  EXPECT_EQ(DecodeError(withBrokenCrc("tEXt"), image, 32), std::nullopt);
  EXPECT_TRUE(Holds32BitPicture(image, picture));

  EXPECT_EQ(DecodeError(withBrokenCrc("IDAT"), 32),
            (DecodeFailure{DERR_FORMAT, DecoderErrorText("IDAT: CRC error")}));
}

// Whether a file cut to length still holds the whole picture: it ends after
// the last IDAT's checksum, and what it holds of the chunk it ends in could
// be the start of an IEND chunk (nothing, where a chunk begins).
bool CutLeavesEveryRow(const std::vector<uint8_t>& file, size_t length) {
  static const uint8_t kIend[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  size_t lastIdatEnd = 0;
  size_t cutChunk = 8;
  for (size_t at = 8; at + 12 <= file.size(); at += 12 + GetBe32(&file[at])) {
    if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                   file.begin() + static_cast<std::ptrdiff_t>(at) + 8, "IDAT"))
      lastIdatEnd = at + 12 + GetBe32(&file[at]);
    if (at <= length) cutChunk = at;
  }
  const size_t held = length - cutChunk;
  return length >= lastIdatEnd && held < sizeof kIend &&
         std::equal(kIend, kIend + held, file.begin() + static_cast<std::ptrdiff_t>(cutChunk));
}

TEST(PngDecoder, EveryCutBeforeTheLastRowFailsWithReadErrorAndEveryCutInIendDecodes) {
  // With chunks after the image data, tRNS, indices past a short palette, a
  // stream that claims a smaller window than it uses, and interlacing.
  PngPicture palette = MakePicture(kPalette, 8, 11, 6, false);
  AddTransparency(palette);
  PngPicture shortPalette = MakePicture(kPalette, 4, 9, 5, false);
  shortPalette.palette.resize(6);
  AddTransparency(shortPalette);
  PngPicture rgbKey = MakePicture(kRgb, 16, 7, 3, false);
  AddTransparency(rgbKey);
  const PngPicture repeating = RepeatingRowsPicture(3);
  const struct {
    PngPicture picture;
    std::vector<uint8_t> file;
  } files[] = {
      {palette, WritePng(palette, {true, false})},
      {shortPalette, WritePng(shortPalette, {true, false})},
      {rgbKey, WritePng(rgbKey)},
      {repeating, ClaimingWindowPng(repeating, 10)},
      {MakePicture(kRgbAlpha, 16, 5, 4, true), WritePng(MakePicture(kRgbAlpha, 16, 5, 4, true))},
      {MakePicture(kGrey, 1, 19, 3, false),
       WritePng(MakePicture(kGrey, 1, 19, 3, false), {true, false})},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.picture.colorType);
    // One decoder for every attempt: a failed decode leaves nothing behind.
    CPngImageDecoder decoder;
    for (size_t length = 0; length <= f.file.size(); ++length) {
      SCOPED_TRACE(length);
      const std::vector<uint8_t> cut(f.file.begin(),
                                     f.file.begin() + static_cast<std::ptrdiff_t>(length));
      const int32_t depth = length % 2 ? 32 : 0;
      CPackedDibImage image;
      if (length < f.file.size() && !CutLeavesEveryRow(f.file, length)) {
        ASSERT_EQ(DecodeWith(decoder, cut, length, image, depth), kReadError);
        continue;
      }
      ASSERT_EQ(DecodeWith(decoder, cut, length, image, depth), std::nullopt);
      ASSERT_TRUE(depth == 0 && HasIndexForm(f.picture.colorType)
                      ? Holds8BitPicture(image, f.picture)
                      : Holds32BitPicture(image, f.picture));
    }
  }
}

TEST(PngDecoder, DamagedSignatureFailsWithLibpngsMessage) {
  const std::vector<uint8_t> file = WritePng(MakePicture(kRgb, 8, 4, 4, false));
  const struct {
    size_t offset;
    uint8_t value;
    const char* text;
  } cases[] = {
      {4, '\n', "PNG file corrupted by ASCII conversion"},  // CR lost
      {7, '\r', "PNG file corrupted by ASCII conversion"},
      {3, 'g', "Not a PNG file"},
      {0, 0x09, "Not a PNG file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    std::vector<uint8_t> damaged = file;
    damaged[c.offset] = c.value;
    EXPECT_EQ(DecodeError(damaged, 32), (DecodeFailure{DERR_FORMAT, DecoderErrorText(c.text)}));
  }
}

// A header for a picture of the given size: IHDR, a palette when it needs
// one, and the start of the image data, where libpng stops reading the
// header.
std::vector<uint8_t> HeaderOnlyFile(uint32_t width, uint32_t height, int bitDepth, int colorType) {
  std::vector<uint8_t> file = PngSignature();
  AppendChunk(file, "IHDR", IhdrData(width, height, bitDepth, colorType));
  if (colorType == kPalette) AppendChunk(file, "PLTE", {0, 0, 0, 255, 255, 255});
  // An empty IDAT is enough to end the header but holds no row, so the limit errors expected from
  // such a file must arise before any row is decoded.
  AppendChunk(file, "IDAT", {});
  AppendChunk(file, "IEND", {});
  return file;
}

TEST(PngDecoder, PictureBeyondTheLimitsFailsBeforeAnyRow) {
  const struct {
    uint32_t width, height;
    int bitDepth, colorType, bitsPerPixel;
    DecodeFailure failure;
  } cases[] = {
      // The image container refuses storage above 8 MiB, unwrapped.
      {2048, 1025, 8, kRgbAlpha, 32, kTooLarge},
      {1449, 1449, 16, kRgb, 0, kTooLarge},
      {4096, 2049, 8, kGrey, 0, kTooLarge},
      {3000, 3000, 8, kPalette, 8, kTooLarge},
      {2000, 2000, 1, kGrey, 32, kTooLarge},
      // libpng refuses sides that could never fit while it reads the header.
      {8388609, 1, 8, kGrey, 0, {DERR_FORMAT, DecoderErrorText("Invalid IHDR data")}},
      {1, 2097153, 8, kGrey, 0, {DERR_FORMAT, DecoderErrorText("Invalid IHDR data")}},
      {0x7fffffff, 1, 8, kRgb, 32, {DERR_FORMAT, DecoderErrorText("Invalid IHDR data")}},
      {0x80000000u,
       1,
       8,
       kRgb,
       32,
       {DERR_FORMAT, DecoderErrorText("PNG unsigned integer out of range")}},
      {1,
       0xffffffffu,
       8,
       kRgb,
       32,
       {DERR_FORMAT, DecoderErrorText("PNG unsigned integer out of range")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    CPackedDibImage image;
    EXPECT_EQ(DecodeError(HeaderOnlyFile(c.width, c.height, c.bitDepth, c.colorType), image,
                          c.bitsPerPixel),
              c.failure);
    EXPECT_TRUE(Untouched(image));
  }
}

TEST(PngDecoder, LongThinPicturesThatFitDecode) {
  // Taller than libpng's default limit of a million, within the storage
  // limit at 8 bits per pixel; and as wide as libpng's two row buffers may
  // be within a decode's 1 MiB of working memory.
  for (const auto& size : {std::pair<int, int>{1, 1000001}, {400000, 1}}) {
    SCOPED_TRACE(size.first);
    const PngPicture picture = MakePicture(kGrey, 8, size.first, size.second, false);
    CPackedDibImage image;
    ASSERT_EQ(DecodeError(WritePng(picture), image, 0), std::nullopt);
    EXPECT_TRUE(Holds8BitPicture(image, picture));
  }
}

TEST(PngDecoder, RowsTooWideForTheWorkingMemoryAreRefusedBeforeThePicture) {
  // Within the storage limit, but libpng's rows would need several MiB.
  const struct {
    int width;
    int32_t request;
  } cases[] = {{1000001, 0}, {1000001, 32}, {2097142, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    CPackedDibImage image;
    const std::optional<DecodeFailure> failure =
        DecodeError(WritePng(MakePicture(kGrey, 8, c.width, 1, false)), image, c.request);
    ASSERT_NE(failure, std::nullopt);
    EXPECT_EQ(failure->code, DERR_TOO_LARGE);
    EXPECT_EQ(failure->text, DecoderErrorText(kPngRowsTooWideText));
    EXPECT_EQ(image.m_Width, 16);  // the picture was never created
  }
}

// ---------------------------------------------------------------------------
// A chunk that declares two billion bytes in a file of a few dozen.

// Peak resident memory of this process, in KiB, from the moment of the last
// ResetPeakMemory.
long PeakMemoryKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is six characters long; stol skips the blanks after it and stops at the unit, so
    // "VmHWM:   5120 kB" gives 5120. The function returns -1 when the file or the line is absent.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// On Linux, writing 5 to clear_refs lowers the recorded peak to the current resident size. The
// flush makes a write error visible to good(), which would otherwise be asked while the text was
// still buffered. Reading the peak once confirms that it can be measured at all.
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good() && PeakMemoryKb() >= 0;
}

struct HostileChunk {
  const char* type;
  bool afterImage;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe the
// parameter in its messages.
void PrintTo(const HostileChunk& c, std::ostream* out) {
  *out << c.type << (c.afterImage ? " after the image data" : " after the header");
}

class PngHostileChunks : public ::testing::TestWithParam<HostileChunk> {};

TEST_P(PngHostileChunks, CostNoLargeAllocation) {
  std::vector<uint8_t> file;
  if (GetParam().afterImage) {
    file = WritePng(MakePicture(kGrey, 8, 1, 1, false));
    // Cuts the file where IEND begins, so the oversized chunk takes its place right after complete
    // image data.
    file.resize(FindChunk(file, "IEND"));
  } else {
    file = PngSignature();
    AppendChunk(file, "IHDR", IhdrData(1, 1, 8, kGrey));
  }
  // Writes the length field of a chunk whose body will hold only 13 of the declared bytes, with no
  // CRC after them.
  PutBe32(file, 2000000000u);
  file.insert(file.end(), GetParam().type, GetParam().type + 4);
  const char body[] = "Comment\0abcde";
  // The keyword, its zero byte and the five letters make 8 + 5 = 13 bytes; the literal's own
  // terminator is left out.
  file.insert(file.end(), body, body + 13);
  if (!GetParam().afterImage) {
    // 8 bytes of signature, 25 of IHDR (4 + 4 + 13 + 4), 8 of length and type, and 13 of body make
    // 54.
    ASSERT_EQ(file.size(), 54u);
  }

  // Reset only after the file is built, so that memory used to build it does not count as growth.
  if (!ResetPeakMemory()) GTEST_SKIP() << "peak memory cannot be measured (/proc/self/clear_refs)";
  const long before = PeakMemoryKb();
  EXPECT_EQ(DecodeError(file, 32), kReadError);
  // The bound is 64 MiB, while a buffer filled to the declared length would add about 1900 MiB.
  EXPECT_LT(PeakMemoryKb() - before, 64 * 1024) << "KiB of peak memory grew during the decode";
}

INSTANTIATE_TEST_SUITE_P(MetadataChunks, PngHostileChunks,
                         ::testing::Values(HostileChunk{"tEXt", false}, HostileChunk{"zTXt", false},
                                           HostileChunk{"iTXt", false}, HostileChunk{"iCCP", false},
                                           HostileChunk{"sPLT", false}, HostileChunk{"eXIf", false},
                                           HostileChunk{"pCAL", false}, HostileChunk{"sCAL", false},
                                           HostileChunk{"tEXt", true}, HostileChunk{"zTXt", true},
                                           HostileChunk{"iTXt", true}),
                         [](const ::testing::TestParamInfo<HostileChunk>& info) {
                           // Test names within a suite must be unique, and tEXt, zTXt and iTXt
                           // each occur in both positions, hence the suffix.
                           return std::string(info.param.type) +
                                  (info.param.afterImage ? "AfterImageData" : "");
                         });

}  // namespace
