// Conformance: every image of the PNG test suite in the corpus decodes to
// the pixels of its text dump, the damaged files of the corpus fail, and
// the files that bend a rule decode as the same files mended.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "PackedDibImage.h"
#include "PngImageDecoder.h"
#include "PngTestFiles.h"
#include "TextException.h"
#include "support/BytePacking.h"
#include "support/DecoderErrorText.h"
#include "support/Files.h"

namespace {

// The corpus folder, or a reason to skip.
std::string CorpusFolder(const char* sub, std::string* whyNot) {
  const std::string root = VX_CORPUS_DIR;
  if (root.empty()) {
    *whyNot = "no corpus configured (VX_CORPUS_DIR is empty)";
    return "";
  }
  const std::string folder = root + "/" + sub;
  if (!std::filesystem::is_directory(folder)) {
    *whyNot = "corpus folder " + folder + " is missing";
    return "";
  }
  return folder;
}

// The body of the first "NAME {...}" block of a dump, or "" when absent.
std::string Block(const std::string& dump, const std::string& name) {
  // The leading newline ties the name to the start of a line, so the same word inside other text
  // does not match. A block on the very first line of the dump would not be found either.
  const size_t start = dump.find("\n" + name + " {");
  if (start == std::string::npos) return "";
  const size_t open = dump.find('{', start);
  // The body ends at the first closing brace after the opening one, so a block must not contain
  // braces of its own. The count leaves out both braces.
  return dump.substr(open + 1, dump.find('}', open) - open - 1);
}

// Every run of decimal digits in order of appearance. Anything else separates numbers, so signs
// are dropped and an empty text gives an empty list.
std::vector<long> Numbers(const std::string& text) {
  std::vector<long> numbers;
  const std::regex number("[0-9]+");
  for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it)
    numbers.push_back(std::stol(it->str()));
  return numbers;
}

// The number after the first "name:" in the block, or -1 when there is none. With "width: 32" in
// the block, the name "width" gives 32. ParseDump relies on the -1 to reject a header that lacks a
// field.
long Field(const std::string& block, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(block, match, std::regex(name + ":\\s*([0-9]+)"))) return -1;
  return std::stol(match[1].str());
}

// Takes the words between "using" and the semicolon and compares the whole phrase, so "color" is
// not mistaken for "color palette" or "color alpha". An unknown phrase gives -1, which makes
// ParseDump fail.
int ColourTypeOf(const std::string& ihdr) {
  std::smatch match;
  if (!std::regex_search(ihdr, match, std::regex("using ([a-z ]+);"))) return -1;
  const std::string words = match[1].str();
  if (words == "grayscale") return kGrey;
  if (words == "color") return kRgb;
  if (words == "color palette") return kPalette;
  if (words == "grayscale alpha") return kGreyAlpha;
  if (words == "color alpha") return kRgbAlpha;
  return -1;
}

// The picture a dump describes: header, palette, transparency and the
// samples of its hex pixel rows (packed below 8 bits, big-endian at 16).
bool ParseDump(const std::string& dump, PngPicture* picture) {
  const std::string ihdr = Block(dump, "IHDR");
  picture->width = static_cast<int>(Field(ihdr, "width"));
  picture->height = static_cast<int>(Field(ihdr, "height"));
  picture->bitDepth = static_cast<int>(Field(ihdr, "bitdepth"));
  picture->colorType = ColourTypeOf(ihdr);
  // A missing IHDR block ends here too: Block gives "", so each field is -1. Past this point the
  // sizes are positive, which the row arithmetic below needs.
  if (picture->width <= 0 || picture->height <= 0 || picture->bitDepth <= 0 ||
      picture->colorType < 0)
    return false;

  // One palette entry, written as three decimal numbers in parentheses, with optional spaces
  // around each number.
  const std::regex entry("\\(\\s*([0-9]+)\\s*,\\s*([0-9]+)\\s*,\\s*([0-9]+)\\s*\\)");
  const std::string plte = Block(dump, "PLTE");
  // Entries are appended in dump order, so their position in the vector is the index that palette
  // pixels use.
  for (std::sregex_iterator it(plte.begin(), plte.end(), entry), end; it != end; ++it) {
    picture->palette.push_back({static_cast<uint8_t>(std::stoi((*it)[1])),
                                static_cast<uint8_t>(std::stoi((*it)[2])),
                                static_cast<uint8_t>(std::stoi((*it)[3]))});
  }

  const std::string trns = Block(dump, "tRNS");
  if (!trns.empty()) {
    // The colour type decides how the block reads. A palette picture has one alpha per entry and
    // may list fewer than the palette holds; ExpectedBgra takes 255 for the rest. A grey picture
    // uses only the first of the three values.
    if (picture->colorType == kPalette) {
      for (long alpha : Numbers(trns)) picture->paletteAlpha.push_back(static_cast<uint8_t>(alpha));
    } else if (picture->colorType == kGrey) {
      picture->transparent =
          std::array<uint16_t, 3>{static_cast<uint16_t>(Field(trns, "gray")), 0, 0};
    } else {
      picture->transparent = std::array<uint16_t, 3>{static_cast<uint16_t>(Field(trns, "red")),
                                                     static_cast<uint16_t>(Field(trns, "green")),
                                                     static_cast<uint16_t>(Field(trns, "blue"))};
    }
  }

  const std::string image = Block(dump, "IMAGE");
  // The marker is 10 characters long, which is the offset added below to start right after it.
  // Without it there are no pixels to compare and the dump is refused.
  const size_t hex = image.find("pixels hex");
  if (hex == std::string::npos) return false;
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : image.substr(hex + 10)) {
    // Spaces and line breaks between the digits carry no meaning here. Row boundaries come from
    // the computed row size, not from the line breaks of the dump.
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    digits += c;
    if (digits.size() == 2) {
      bytes.push_back(static_cast<uint8_t>(std::stoi(digits, nullptr, 16)));
      digits.clear();
    }
  }
  const int depth = picture->bitDepth;
  const size_t samplesPerRow = static_cast<size_t>(picture->width) * picture->Channels();
  // Each row starts on a whole byte, so the bits are rounded up: 5 grey pixels at 4 bits are 20
  // bits, and (20 + 7) / 8 gives 3 bytes.
  const size_t rowBytes = (samplesPerRow * depth + 7) / 8;
  // The byte count must match exactly. This also keeps each row read in the loop below inside the
  // vector.
  if (bytes.size() != rowBytes * picture->height) return false;
  for (int y = 0; y < picture->height; ++y) {
    const uint8_t* row = bytes.data() + rowBytes * y;
    for (size_t i = 0; i < samplesPerRow; ++i) {
      uint16_t sample;
      if (depth == 16) {
        sample = static_cast<uint16_t>(row[2 * i] << 8 | row[2 * i + 1]);
      } else if (depth == 8) {
        sample = row[i];
      } else {
        // Samples below 8 bits are packed from the high end of the byte. At depth 2, sample 5
        // starts at bit 10: byte 1, bit 2 within it, so the shift is 8 - 2 - 2 = 4 and the mask is
        // 3.
        const size_t bit = i * depth;
        sample =
            static_cast<uint16_t>((row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1));
      }
      // Samples are stored unscaled, row after row, with the channels of a pixel next to each
      // other. MatchFile counts on that layout when it steps by four.
      picture->samples.push_back(sample);
    }
  }
  return true;
}

// A few dumps were made from a converted image (see the corpus README):
// grey files of 1, 2 and 4 bits as 8-bit grey, and an 8-bit grey-with-alpha
// file as RGB with alpha. Brings such a dump back to the file's own form,
// given the file's header.
::testing::AssertionResult MatchFile(PngPicture* picture, int fileDepth, int fileType) {
  // Only a file below 8 bits with an 8-bit grey dump is converted here. A dump already at the
  // file's depth passes through untouched.
  if (fileType == kGrey && fileDepth < 8 && picture->colorType == kGrey && picture->bitDepth == 8) {
    const int top = (1 << fileDepth) - 1;
    // Undoes the scaling to 0..255 and refuses a level that no file sample could have produced.
    // For a 2-bit file top is 3: level 170 gives 510, which 255 divides, so it becomes 2; level
    // 100 gives 300 and is refused. A refused level stays unchanged, so the message can print it.
    auto unscale = [top](uint16_t& level) {
      if (level * top % 255 != 0) return false;
      level = static_cast<uint16_t>(level * top / 255);
      return true;
    };
    for (uint16_t& s : picture->samples) {
      if (!unscale(s))
        return ::testing::AssertionFailure() << "grey level " << s << " off the scale";
    }
    // The transparent grey must be brought to the same scale as the samples, because ExpectedBgra
    // compares the two directly.
    if (picture->transparent && !unscale((*picture->transparent)[0]))
      return ::testing::AssertionFailure() << "tRNS grey level off the scale";
    picture->bitDepth = fileDepth;
  }
  // Four samples per pixel become two: the shared grey level and the alpha. Red, green and blue
  // must be equal, or dropping two of them would lose colour.
  if (fileType == kGreyAlpha && picture->colorType == kRgbAlpha) {
    std::vector<uint16_t> greyAlpha;
    for (size_t i = 0; i < picture->samples.size(); i += 4) {
      if (picture->samples[i] != picture->samples[i + 1] ||
          picture->samples[i] != picture->samples[i + 2])
        return ::testing::AssertionFailure() << "colour pixel in a grey dump";
      greyAlpha.push_back(picture->samples[i]);
      greyAlpha.push_back(picture->samples[i + 3]);
    }
    picture->samples = greyAlpha;
    picture->colorType = kGreyAlpha;
  }
  // Runs after both conversions, so any other difference between dump and file is reported here
  // and not later as wrong pixels. An 8-bit dump of a 16-bit file fails at this point, for
  // example.
  if (picture->colorType != fileType || picture->bitDepth != fileDepth)
    return ::testing::AssertionFailure()
           << "dump describes type " << picture->colorType << " at " << picture->bitDepth
           << " bits, the file type " << fileType << " at " << fileDepth;
  return ::testing::AssertionSuccess();
}

// SetUp leaves the path of the PNG and the picture expected from it, in the file's own depth and
// colour type. The test bodies then decode and compare. When SetUp skips or fails an assertion,
// googletest does not run the body.
class PngSuite : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string whyNot;
    folder = CorpusFolder("pngsuite", &whyNot);
    // GTEST_SKIP returns only from the function it stands in, so CorpusFolder hands back a reason
    // and the skip itself happens here.
    if (folder.empty()) GTEST_SKIP() << whyNot;
    path = folder + "/" + GetParam() + ".png";
    const std::string file = ReadText(path);
    // The 8-byte signature, the chunk's length and type and the 13 bytes of IHDR data end at
    // offset 29. A longer file therefore has the depth and colour type bytes read below.
    ASSERT_GT(file.size(), 29u) << path << " is missing or too short";
    const std::string dump = ReadText(folder + "/" + GetParam() + ".sng");
    ASSERT_TRUE(ParseDump(dump, &picture)) << "cannot read the dump of " << path;
    // The file's own header: bit depth at offset 24, colour type at 25.
    ASSERT_TRUE(
        MatchFile(&picture, static_cast<uint8_t>(file[24]), static_cast<uint8_t>(file[25])));
  }

  // FAIL returns from this function only, and needs it to be void. Callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE, so that a failed decode stops the test before the image is compared.
  void Decode(CBitmapImage& image, int32_t bitsPerPixel) {
    CPngImageDecoder decoder;
    try {
      decoder.DecodeFile(path.c_str(), &image, bitsPerPixel);
    } catch (const CTextException& e) {
      FAIL() << path << ": " << e.GetText();
    }
  }

  std::string folder;
  std::string path;
  PngPicture picture;
};

TEST_P(PngSuite, ThirtyTwoBitsMatchTheDump) {
  CPackedDibImage image;
  ASSERT_NO_FATAL_FAILURE(Decode(image, 32));
  EXPECT_TRUE(Holds32BitPicture(image, picture));
}

TEST_P(PngSuite, AutomaticDepthMatchesTheDump) {
  CPackedDibImage image;
  // A request for 0 bits leaves the depth to the decoder. Grey and palette files must then come
  // out as 8-bit images with a colour table, 16-bit grey included, and the other colour types as
  // 32-bit ones.
  ASSERT_NO_FATAL_FAILURE(Decode(image, 0));
  if (picture.colorType == kGrey || picture.colorType == kPalette) {
    EXPECT_TRUE(Holds8BitPicture(image, picture));
  } else {
    EXPECT_TRUE(Holds32BitPicture(image, picture));
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, PngSuite,
                         ::testing::Values("basn0g01", "basn0g01-30", "basn0g02", "basn0g02-29",
                                           "basn0g04", "basn0g04-31", "basn0g08", "basn0g16",
                                           "basn2c08", "basn2c16", "basn3p01", "basn3p02",
                                           "basn3p04", "basn3p04-31i", "basn3p08", "basn3p08-trns",
                                           "basn4a08", "basn4a16", "basn6a08", "basn6a16",
                                           "ftbbn0g01", "ftbbn0g02", "ftbbn0g04", "ftbbn2c16",
                                           "ftbbn3p08", "ftbgn2c16", "ftbgn3p08", "ftbrn2c08",
                                           "ftbwn0g16", "ftbwn3p08", "ftbyn3p08", "ftp0n0g08",
                                           "ftp0n2c08", "ftp0n3p08", "ftp1n3p08"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             // Test names may not contain hyphens, so "basn0g01-30" becomes
                             // "basn0g01_30". Names must also stay unique within the suite.
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

// ---------------------------------------------------------------------------

struct DamagedFile {
  // Must start with "invalid-" and contain a dot, because the test name below is cut out between
  // the two.
  const char* name;
  const char* text;  // libpng's message
};

// Lets googletest show the file name for a parameter where it would otherwise print the bytes of
// the struct. It is found through the struct's own namespace, so the two belong together.
void PrintTo(const DamagedFile& f, std::ostream* out) { *out << f.name; }

class PngInvalidCorpus : public ::testing::TestWithParam<DamagedFile> {};

TEST_P(PngInvalidCorpus, FailsWithFormatError) {
  std::string whyNot;
  const std::string folder = CorpusFolder("png-invalid", &whyNot);
  if (folder.empty()) GTEST_SKIP() << whyNot;
  const std::string path = folder + "/" + GetParam().name;
  // Checked before decoding, so that an absent file is reported as such and not as a wrong error
  // text.
  ASSERT_TRUE(std::ifstream(path).good()) << path << " is missing";
  // The damage must be noticed both at a fixed depth of 32 bits and when the decoder picks the
  // depth.
  for (int32_t bitsPerPixel : {32, 0}) {
    SCOPED_TRACE(bitsPerPixel);
    CPackedDibImage image;
    CPngImageDecoder decoder;
    try {
      decoder.DecodeFile(path.c_str(), &image, bitsPerPixel);
      // Not a fatal failure, so the other depth is still tried.
      ADD_FAILURE() << path << " decoded";
    } catch (const CTextException& e) {
      EXPECT_EQ(e.GetCode(), DERR_FORMAT);
      EXPECT_EQ(e.GetText(), DecoderErrorText(GetParam().text));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, PngInvalidCorpus,
                         ::testing::Values(DamagedFile{"invalid-crc32.png", "IHDR: CRC error"},
                                           DamagedFile{"invalid-zlib.png",
                                                       "IDAT: incorrect data check"}),
                         [](const ::testing::TestParamInfo<DamagedFile>& info) {
                           std::string name;
                           // Skips the 8 characters of "invalid-" and stops at the dot:
                           // "invalid-crc32.png" gives "crc32".
                           for (const char* c = info.param.name + 8; *c != '.'; ++c) name += *c;
                           return name;
                         });

// ---------------------------------------------------------------------------
// Files of the corpus that bend a rule, which decoders show all the same:
// each decodes exactly as the same file mended does.

// The file cut back to its last IDAT, and a whole IEND after it.
std::vector<uint8_t> WithIend(const std::vector<uint8_t>& file) {
  // The offset is that of the chunk's length field, so cutting there removes the chunk from its
  // first byte. When no IEND is found the file is kept whole and the new chunk simply follows it.
  const size_t iend = FindChunk(file, "IEND");
  std::vector<uint8_t> mended(file.begin(), iend == std::string::npos
                                                ? file.end()
                                                : file.begin() + static_cast<std::ptrdiff_t>(iend));
  AppendChunk(mended, "IEND", {});
  return mended;
}

// The palette filled up to 256 entries with black.
std::vector<uint8_t> WithWholePalette(const std::vector<uint8_t>& file) {
  // Needs a file with a PLTE chunk. The four length bytes and four type bytes come first, so the
  // entries start 8 bytes after the offset found.
  const size_t plte = FindChunk(file, "PLTE");
  std::vector<uint8_t> palette(
      file.begin() + static_cast<std::ptrdiff_t>(plte) + 8,
      file.begin() + static_cast<std::ptrdiff_t>(plte) + 8 + GetBe32(&file[plte]));
  // Three bytes per entry make 768 in all. A palette of 255 entries has 765 bytes and gains three
  // zeros, which makes index 255 black, the colour expected of an index past the palette.
  palette.resize(3 * 256, 0);
  return WithChunkData(file, "PLTE", palette);
}

// The zlib header claims the whole window.
std::vector<uint8_t> ClaimingWholeWindow(const std::vector<uint8_t>& file) {
  // ClaimInflateWindow changes the bytes in place, so it works on a copy. The 15 is the base-2
  // logarithm of 32768 bytes, the largest window deflate allows.
  std::vector<uint8_t> mended = file;
  ClaimInflateWindow(mended, 15);
  return mended;
}

::testing::AssertionResult SameImage(const CBitmapImage& a, const CBitmapImage& b) {
  // The formats are compared first because the loops below use the size of one image to read the
  // rows of both.
  if (a.m_Width != b.m_Width || a.m_Height != b.m_Height || a.m_BitsPerPixel != b.m_BitsPerPixel ||
      a.m_HasAlpha != b.m_HasAlpha)
    return ::testing::AssertionFailure() << "the formats differ";
  // Only the bytes that hold pixels are compared; whatever padding follows them in a row is not
  // part of the picture.
  const size_t rowBytes = static_cast<size_t>(a.m_Width) * a.m_BitsPerPixel / 8;
  for (int32_t y = 0; y < a.m_Height; ++y) {
    if (!std::equal(a.m_pLines[y], a.m_pLines[y] + rowBytes, b.m_pLines[y]))
      return ::testing::AssertionFailure() << "row " << y << " differs";
  }
  // The table has 256 entries of 4 bytes, and only 8-bit images are compared by it.
  if (a.m_BitsPerPixel == 8 &&
      !std::equal(a.m_pColorTable, a.m_pColorTable + 1024, b.m_pColorTable))
    return ::testing::AssertionFailure() << "the colour tables differ";
  return ::testing::AssertionSuccess();
}

struct BentFile {
  const char* folder;
  const char* name;
  // Takes the bytes of the bent file and returns a mended copy. The test decodes both, so the
  // original must stay as it was.
  std::vector<uint8_t> (*mend)(const std::vector<uint8_t>&);
};

void PrintTo(const BentFile& f, std::ostream* out) { *out << f.folder << "/" << f.name; }

class PngBentCorpus : public ::testing::TestWithParam<BentFile> {};

TEST_P(PngBentCorpus, DecodesAsTheMendedFile) {
  std::string whyNot;
  const std::string folder = CorpusFolder(GetParam().folder, &whyNot);
  if (folder.empty()) GTEST_SKIP() << whyNot;
  const std::vector<uint8_t> file = ReadFileBytes(folder + "/" + GetParam().name);
  // The signature and the complete IHDR chunk with its CRC take 33 bytes, so a file that passes
  // has something after the header.
  ASSERT_GT(file.size(), 33u) << GetParam().name << " is missing or too short";
  const std::vector<uint8_t> mended = GetParam().mend(file);
  for (int32_t bitsPerPixel : {32, 0}) {
    SCOPED_TRACE(bitsPerPixel);
    CPackedDibImage image, expected;
    // Both decodes must succeed before the images are compared, otherwise SameImage could read
    // rows that were never set up. A failure prints the error code and text.
    ASSERT_EQ(DecodeError(file, image, bitsPerPixel), std::nullopt);
    ASSERT_EQ(DecodeError(mended, expected, bitsPerPixel), std::nullopt);
    EXPECT_TRUE(SameImage(image, expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, PngBentCorpus,
    ::testing::Values(
        // Every row, then no IEND or a part of it.
        BentFile{"png-invalid", "invalid-noend.png", WithIend},
        BentFile{"png-invalid", "invalid-trunc.png", WithIend},
        // The last pixel is index 255 of a 255-entry palette.
        BentFile{"png-invalid", "invalid-palette.png", WithWholePalette},
        BentFile{"real-pictures", "palette-index-past-plte-chroma.png", WithWholePalette},
        BentFile{"real-pictures", "zlib-window-sdlbasic-close.png", ClaimingWholeWindow}),
    [](const ::testing::TestParamInfo<BentFile>& info) {
      std::string name;
      // Each character other than a letter or digit becomes an underscore, as test names require.
      // The cast matters because isalnum is undefined for negative values.
      for (const char* c = info.param.name; *c != '.'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST(PngRealPictures, RgbTrnsColourIsTransparentWhereThePixelsAreThatColour) {
  std::string whyNot;
  const std::string folder = CorpusFolder("real-pictures", &whyNot);
  if (folder.empty()) GTEST_SKIP() << whyNot;
  const std::vector<uint8_t> file = ReadFileBytes(folder + "/rgb-trns-previsat-atv.png");
  const size_t trns = FindChunk(file, "tRNS");
  // Stops the test before the header bytes below are read from a file that may be empty.
  ASSERT_NE(trns, std::string::npos) << "rgb-trns-previsat-atv.png is missing or has no tRNS";
  ASSERT_EQ(file[25], kRgb);
  ASSERT_EQ(file[24], 8);
  // The 16-bit red, green and blue of the key, of which 8 bits count.
  const uint8_t key[3] = {file[trns + 9], file[trns + 11], file[trns + 13]};

  CPackedDibImage image, opaque;
  ASSERT_EQ(DecodeError(file, image, 32), std::nullopt);
  // The same file without its tRNS chunk supplies the plain colours, so the test needs no separate
  // dump of the picture.
  ASSERT_EQ(DecodeError(WithoutChunk(file, "tRNS"), opaque, 32), std::nullopt);
  // A transparent colour only changes the fourth byte of pixels. The alpha flag is expected just
  // for files with an alpha channel, as in Holds32BitPicture.
  EXPECT_EQ(image.m_HasAlpha, 0);
  int transparent = 0;
  for (int32_t y = 0; y < image.m_Height; ++y) {
    for (int32_t x = 0; x < image.m_Width; ++x) {
      const uint8_t* pixel = image.m_pLines[y] + 4 * x;
      const uint8_t* colour = opaque.m_pLines[y] + 4 * x;
      // Pixels are stored blue first while the key is red first, hence the crossed indices.
      const bool isKey = colour[2] == key[0] && colour[1] == key[1] && colour[0] == key[2];
      ASSERT_TRUE(std::equal(colour, colour + 3, pixel)) << x << ", " << y;
      ASSERT_EQ(pixel[3], isKey ? 0 : 255) << x << ", " << y;
      transparent += isKey;
    }
  }
  // Without at least one pixel of the key colour, the loop would pass without having tested
  // transparency.
  EXPECT_GT(transparent, 0);
}

}  // namespace
