// CPngImageDecoder on pictures written by the tests: the pixel layout of
// every colour type and bit depth at each destination depth, refused
// requests, damaged and truncated files, size limits and hostile chunk
// lengths.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "InputSource.h"
#include "PackedDibImage.h"
#include "PngImageDecoder.h"
#include "PngTestFiles.h"
#include "TextException.h"
#include "support/BytePacking.h"

namespace {

// The tests build PNG files in memory, decode them into a CPackedDibImage, and compare either the
// pixels with the source picture or the failure with an expected code and text. The decoder
// reports failure by throwing CTextException, which DecodeWith turns into a DecodeFailure; an
// empty optional means success. A parameterised suite runs the pixel layouts at each destination
// depth, and single tests take damage, truncation and size limits. Where a request must be refused
// before the picture is created, the image is checked for its initial size.
const DecodeFailure kReadError{DERR_FORMAT, "Decoder error: Read Error\n"};
const DecodeFailure kNeedsThirtyTwoBits{
    DERR_UNSUPPORTED,
    "Decoder error: PNG decoder: Colour and alpha images need a 32-bit destination.\n"};
const DecodeFailure kBadDestinationDepth{
    DERR_UNSUPPORTED, "Decoder error: PNG decoder: Destination depth must be 0, 8 or 32.\n"};
const DecodeFailure kTooLarge{DERR_TOO_LARGE, "Bitmap size too large.\n"};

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

INSTANTIATE_TEST_SUITE_P(AllColourTypes, PngLayouts, ::testing::ValuesIn(AllPngLayouts()), LayoutName);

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
    // FindChunk gives the offset of the chunk's length field. Four bytes of length and four of
    // type precede the data, so the CRC starts at chunk + 8 + length: a 10-byte chunk at offset
    // 100 has its CRC at 118.
    const size_t chunk = FindChunk(broken, type);
    const size_t length = GetBe32(&broken[chunk]);
    // XOR with a nonzero value is certain to change the byte, whatever the CRC was.
    broken[chunk + 8 + length] ^= 0x55;
    return broken;
  };

  CPackedDibImage image;
  EXPECT_EQ(DecodeError(withBrokenCrc("tEXt"), image, 32), std::nullopt);
  EXPECT_TRUE(Holds32BitPicture(image, picture));

  EXPECT_EQ(DecodeError(withBrokenCrc("IDAT"), 32),
            (DecodeFailure{DERR_FORMAT, "Decoder error: IDAT: CRC error\n"}));
}

TEST(PngDecoder, EveryTruncationFailsWithReadError) {
  PngPicture palette = MakePicture(kPalette, 8, 11, 6, false);
  AddTransparency(palette);
  const PngPicture pictures[] = {palette, MakePicture(kRgbAlpha, 16, 5, 4, true),
                                 MakePicture(kGrey, 1, 19, 3, false)};
  for (const PngPicture& picture : pictures) {
    SCOPED_TRACE(picture.colorType);
    const std::vector<uint8_t> file = WritePng(picture, {true, false});
    // One decoder for every attempt: a failed decode leaves nothing behind.
    CPngImageDecoder decoder;

    // Only the chunks after the image data are missing: the rows are all
    // there, and the end still fails.
    const size_t afterImage = FindChunk(file, "zTXt");
    ASSERT_NE(afterImage, std::string::npos);
    CPackedDibImage image;
    EXPECT_EQ(DecodeWith(decoder, file, afterImage, image, 32), kReadError);
    // The rows reach the image before the end of the file is read, so a failed decode can still
    // leave a complete picture.
    EXPECT_TRUE(Holds32BitPicture(image, picture));

    for (size_t length = 0; length < file.size(); ++length) {
      SCOPED_TRACE(length);
      CPackedDibImage cut;
      // Odd lengths ask for 32 bits and even ones for the automatic depth, so both kinds of
      // request meet many cut positions.
      ASSERT_EQ(DecodeWith(decoder, file, length, cut, length % 2 ? 32 : 0), kReadError);
    }

    CPackedDibImage whole;
    // The same decoder must still read the whole file after all the failures above.
    ASSERT_EQ(DecodeWith(decoder, file, file.size(), whole, 32), std::nullopt);
    EXPECT_TRUE(Holds32BitPicture(whole, picture));
  }
}

TEST(PngDecoder, DamagedSignatureFailsWithLibpngsMessage) {
  const std::vector<uint8_t> file = WritePng(MakePicture(kRgb, 8, 4, 4, false));
  // libpng tells the two cases apart by position. A mismatch in the first four signature bytes
  // means the file is no PNG; if those match and a later byte differs, it reports a damaged line
  // ending conversion.
  const struct {
    size_t offset;
    uint8_t value;
    const char* text;
  } cases[] = {
      {4, '\n', "Decoder error: PNG file corrupted by ASCII conversion\n"},  // CR lost
      {7, '\r', "Decoder error: PNG file corrupted by ASCII conversion\n"},
      {3, 'g', "Decoder error: Not a PNG file\n"},
      {0, 0x09, "Decoder error: Not a PNG file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    std::vector<uint8_t> damaged = file;
    damaged[c.offset] = c.value;
    EXPECT_EQ(DecodeError(damaged, 32), (DecodeFailure{DERR_FORMAT, c.text}));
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
  // The storage needed follows the destination depth, not the file's. 2048 × 1025 at 32 bits is
  // 8396800 bytes, above 8388608, and 2000 × 2000 one-bit pixels grow to 16000000 bytes at 32
  // bits. Rows of a DIB are padded to 4 bytes, so 2097153 rows of one pixel need 8388612. PNG
  // integers end at 0x7fffffff: that width passes the integer check and fails as IHDR data, while
  // 0x80000000 already fails the integer check.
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
      {8388609, 1, 8, kGrey, 0, {DERR_FORMAT, "Decoder error: Invalid IHDR data\n"}},
      {1, 2097153, 8, kGrey, 0, {DERR_FORMAT, "Decoder error: Invalid IHDR data\n"}},
      {0x7fffffff, 1, 8, kRgb, 32, {DERR_FORMAT, "Decoder error: Invalid IHDR data\n"}},
      {0x80000000u,
       1,
       8,
       kRgb,
       32,
       {DERR_FORMAT, "Decoder error: PNG unsigned integer out of range\n"}},
      {1,
       0xffffffffu,
       8,
       kRgb,
       32,
       {DERR_FORMAT, "Decoder error: PNG unsigned integer out of range\n"}},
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
    // Stops the test here if the decode succeeded, since the lines below dereference the optional.
    ASSERT_NE(failure, std::nullopt);
    EXPECT_EQ(failure->code, DERR_TOO_LARGE);
    EXPECT_EQ(failure->text, "Decoder error: PNG decoder: Rows too wide for the memory limit.\n");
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
