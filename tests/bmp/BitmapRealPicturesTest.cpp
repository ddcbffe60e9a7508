// Conformance: the real bitmaps of the corpus (real-pictures/, one file per
// kind that viewers show) decode to the pictures their format gives. The
// digests were computed from the files by a separate reading of the format:
// 1-bit colours from the table, pixels at bfOffBits (an open table cut by
// it taking its last entries from the pixels), plain 32-bit pixels with all
// fourth bytes 0 opaque, the OS/2 1.x and V5 headers, and RLE4 deltas.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BmpDecoding.h"
#include "support/Files.h"
#include "support/PictureDigest.h"

namespace {

struct RealPicture {
  const char* file;
  int32_t width, height;
  uint32_t digest;  // FNV-1a of the 32-bit pixels, top row first, 4 × width bytes a row
};

std::ostream& operator<<(std::ostream& out, const RealPicture& p) { return out << p.file; }

class BitmapRealPicture : public testing::TestWithParam<RealPicture> {};

TEST_P(BitmapRealPicture, DecodesToThePictureItsFormatGives) {
  const std::string root = VX_CORPUS_DIR;
  if (root.empty()) GTEST_SKIP() << "no corpus configured (VX_CORPUS_DIR is empty)";
  const std::string folder = root + "/real-pictures";
  if (!std::filesystem::is_directory(folder))
    GTEST_SKIP() << "corpus folder " << folder << " is missing";
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile(folder + "/" + GetParam().file, &bytes))
      << GetParam().file << " is missing";
  CPackedDibImage image;
  try {
    DecodeBytes(bytes, 32, &image);
  } catch (const CTextException& e) {
    FAIL() << "code " << e.GetCode() << ": " << e.GetText();
  }
  ASSERT_EQ(image.m_Width, GetParam().width);
  ASSERT_EQ(image.m_Height, GetParam().height);
  uint32_t digest = kDigestStart;
  for (int32_t y = 0; y < image.m_Height; ++y)
    digest = DigestBytes(image.m_pLines[y], 4 * static_cast<size_t>(image.m_Width), digest);
  EXPECT_EQ(digest, GetParam().digest);
}

// The RLE4 file is a damaged copy (every line feed byte has a carriage
// return before it), so that its stream goes out of step in its fifth row and
// a delta there leaves the picture: the rows before it are the picture's,
// the rest stays transparent.
INSTANTIATE_TEST_SUITE_P(
    Corpus, BitmapRealPicture,
    testing::Values(RealPicture{"bgrx-alpha0-dmaths.bmp", 16, 16, 0x45cbc25e},
                    RealPicture{"offbits-netmaze-texture3.bmp", 128, 64, 0x3491344d},
                    RealPicture{"offbits-short-table-qt-tst7.bmp", 31, 31, 0xce17bdc4},
                    RealPicture{"onebit-palette-liquidwar-meditate.bmp", 401, 348, 0x4fe20b1d},
                    RealPicture{"os2v1-gemdropx-block.bmp", 48, 48, 0x0a46a8b9},
                    RealPicture{"rle4-delta-gentle-calc.bmp", 32, 32, 0xfa1f663c},
                    RealPicture{"rle4-odd-absolute-qt-noclearcode.bmp", 29, 18, 0x3c3adc5f},
                    RealPicture{"v5-xgo-yellow_rose.bmp", 16, 12, 0x68dd573c}));

}  // namespace
