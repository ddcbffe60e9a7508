// The two ways of inflating a PNG's image data (zlib beneath libpng, or
// libdeflate ahead of it) give the same picture or the same failure: over
// every corpus, over every layout at the smallest sizes, over files whose
// chunks or stream are unusual, and at libpng's heap limit. Which way the decoder chooses, and
// that memory it cannot have leaves it on zlib's way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>
#include "PackedDibImage.h"
#include "PngImageDecoder.h"
#include "PngTestFiles.h"

#include "support/BytePacking.h"
#include "support/Files.h"
#include "support/InflatePaths.h"

#if defined(__linux__)
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/HeapCounter.h"
#endif

namespace {

using Path = CPngImageDecoder::InflatePath;

struct BothWays {
  DecodeOutcome zlib;
  DecodeOutcome ahead;
  bool inflatedAhead = false;
};

BothWays DecodeBothWays(const std::vector<uint8_t>& file, int32_t depth) {
  BothWays both;
  const auto size = static_cast<int32_t>(file.size());
  both.zlib = DecodePngForced<CPackedDibImage>(file.data(), size, depth, Path::kLibpngOnly);
  both.ahead = DecodePngForced<CPackedDibImage>(file.data(), size, depth, Path::kAheadIfAble,
                                                &both.inflatedAhead);
  return both;
}

::testing::AssertionResult Same(const BothWays& both) {
  if (SameBothWays(both.zlib, both.ahead)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "zlib: " << Describe(both.zlib) << "; inflated ahead: " << Describe(both.ahead);
}

// Every file below the folders, at every destination depth.
TEST(PngInflatePaths, EveryCorpusFileGivesTheSameBothWays) {
  std::vector<std::string> folders = {std::string(VX_SOURCE_DIR) + "/tests/regressions/png",
                                      std::string(VX_SOURCE_DIR) + "/fuzz/seeds"};
  const std::string corpus = VX_CORPUS_DIR;
  if (!corpus.empty()) folders.push_back(corpus);
  int files = 0, ahead = 0;
  for (const std::string& folder : folders) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      const std::vector<uint8_t> file = ReadFileBytes(entry.path().string());
      if (file.size() < 8 || file[1] != 'P' || file[2] != 'N' || file[3] != 'G') continue;
      ++files;
      for (int32_t depth : {0, 8, 32}) {
        const BothWays both = DecodeBothWays(file, depth);
        EXPECT_TRUE(Same(both)) << entry.path() << " at " << depth;
        ahead += both.inflatedAhead ? 1 : 0;
      }
    }
  }
  std::printf("both ways: %d files, %d decodes inflated ahead\n", files, ahead);
  EXPECT_GT(ahead, 0);
}

// Interlaced pictures of 1 to 8 pixels a side leave some of the seven
// passes empty, without even a filter byte; plain ones are beside them.
TEST(PngInflatePaths, EveryLayoutOfOneToEightPixelsASideInflatesAheadAlike) {
  for (const PngLayout& layout : AllPngLayouts()) {
    for (int width = 1; width <= 8; ++width) {
      for (int height = 1; height <= 8; ++height) {
        PngPicture picture =
            MakePicture(layout.colorType, layout.bitDepth, width, height, layout.interlaced);
        if (layout.transparency) AddTransparency(picture);
        const BothWays both = DecodeBothWays(WritePng(picture), 32);
        ASSERT_TRUE(Same(both)) << ::testing::PrintToString(layout) << " " << width << "x"
                                << height;
        ASSERT_EQ(both.zlib.code, 0);
        // A picture one row high stays with zlib.
        ASSERT_EQ(both.inflatedAhead, height > 1) << ::testing::PrintToString(layout);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Unusual chunks and streams: each gives what zlib's way gives; those whose
// structure allows it are inflated ahead.

// An RGB picture 160 pixels wide whose rows compress, which libpng's writer
// stores in several IDAT chunks.
PngPicture BasePicture(int height) {
  PngPicture picture = MakePicture(kRgb, 8, 160, height, false);
  for (size_t i = 0; i < picture.samples.size(); ++i)
    picture.samples[i] = static_cast<uint16_t>(i * 7 / 3 % 251);
  return picture;
}

// The image data of the file in one piece, and the file with it in the given
// chunk sizes (0: one chunk), after IHDR.
std::vector<uint8_t> ZlibStream(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> stream;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = GetBe32(&file[at]);
    if (std::equal(&file[at + 4], &file[at + 8], "IDAT"))
      stream.insert(stream.end(), &file[at + 8], &file[at + 8 + length]);
    at += 12 + length;
  }
  return stream;
}

std::vector<uint8_t> WithStream(const std::vector<uint8_t>& file,
                                const std::vector<uint8_t>& stream, size_t pieceBytes) {
  std::vector<uint8_t> out(file.begin(), file.begin() + 8 + 25);  // signature and IHDR
  for (size_t at = 0; at < stream.size(); at += pieceBytes) {
    const size_t end = std::min(stream.size(), at + pieceBytes);
    AppendChunk(out, "IDAT", std::vector<uint8_t>(stream.begin() + at, stream.begin() + end));
  }
  AppendChunk(out, "IEND", {});
  return out;
}

// The picture's rows in stored blocks of blockBytes each: with small blocks
// a stream longer than the one served for it.
std::vector<uint8_t> StoredBlocks(const PngPicture& picture, size_t blockBytes) {
  const std::vector<uint8_t> rows = UnfilteredRows(picture);
  std::vector<uint8_t> stream = {0x78, 0x01};
  for (size_t at = 0; at < rows.size(); at += blockBytes) {
    const size_t length = std::min(blockBytes, rows.size() - at);
    stream.push_back(at + length == rows.size() ? 1 : 0);
    PutLe16(stream, static_cast<uint32_t>(length));
    PutLe16(stream, static_cast<uint32_t>(~length & 0xFFFF));
    stream.insert(stream.end(), rows.begin() + at, rows.begin() + at + length);
  }
  PutBe32(stream, static_cast<uint32_t>(adler32(1, rows.data(), static_cast<uInt>(rows.size()))));
  return stream;
}

struct UnusualCase {
  std::string name;
  std::vector<uint8_t> file;
  bool inflatedAhead;
};
void PrintTo(const UnusualCase& c, std::ostream* out) { *out << c.name; }

std::vector<UnusualCase> UnusualCases() {
  const PngPicture picture = BasePicture(40);
  const std::vector<uint8_t> base = WritePng(picture);
  const std::vector<uint8_t> stream = ZlibStream(base);
  std::vector<UnusualCase> cases = {
      {"several IDATs", base, true},
      {"one IDAT", WithStream(base, stream, stream.size()), true},
      {"one-byte IDATs", WithStream(base, stream, 1), true},
  };
  // An empty IDAT first, then the data.
  std::vector<uint8_t> emptyFirst(base.begin(), base.begin() + 33);
  AppendChunk(emptyFirst, "IDAT", {});
  const std::vector<uint8_t> rest = WithStream(base, stream, 1000);
  emptyFirst.insert(emptyFirst.end(), rest.begin() + 33, rest.end());
  cases.push_back({"an empty IDAT first", emptyFirst, true});

  // A chunk between two IDATs, ancillary or critical.
  for (const char* type : {"tEXt", "PLTE", "IHDR"}) {
    std::vector<uint8_t> split(base.begin(), base.begin() + 33);
    AppendChunk(split, "IDAT", std::vector<uint8_t>(stream.begin(), stream.begin() + 100));
    AppendChunk(split, type, {'a', 0, 'b'});
    AppendChunk(split, "IDAT", std::vector<uint8_t>(stream.begin() + 100, stream.end()));
    AppendChunk(split, "IEND", {});
    cases.push_back({std::string(type) + " between IDATs", split, false});
  }
  // After the image data: ancillary chunks, unknown critical ones, a bad
  // checksum in an IDAT, IEND or an ancillary chunk, a lost IEND.
  std::vector<uint8_t> ancillaryAfter = WithoutChunk(base, "IEND");
  AppendChunk(ancillaryAfter, "tEXt", {'k', 0, 'v'});
  AppendChunk(ancillaryAfter, "zzZz", {1, 2, 3});
  AppendChunk(ancillaryAfter, "IEND", {});
  cases.push_back({"ancillary chunks after the data", ancillaryAfter, true});
  std::vector<uint8_t> badAncillaryCrc = ancillaryAfter;
  badAncillaryCrc[badAncillaryCrc.size() - 12 - 1] ^= 1;
  cases.push_back({"bad checksum of an ancillary chunk after", badAncillaryCrc, true});
  std::vector<uint8_t> criticalAfter = WithoutChunk(base, "IEND");
  AppendChunk(criticalAfter, "ZZZZ", {1});
  AppendChunk(criticalAfter, "IEND", {});
  cases.push_back({"unknown critical chunk after", criticalAfter, false});
  std::vector<uint8_t> idatAfter = WithoutChunk(base, "IEND");
  AppendChunk(idatAfter, "tEXt", {'k', 0, 'v'});
  AppendChunk(idatAfter, "IDAT", {0});
  AppendChunk(idatAfter, "IEND", {});
  cases.push_back({"IDAT after another chunk", idatAfter, false});
  std::vector<uint8_t> badIdatCrc = base;
  badIdatCrc[FindChunk(base, "IDAT") + 8 + GetBe32(&base[FindChunk(base, "IDAT")])] ^= 1;
  cases.push_back({"bad IDAT checksum", badIdatCrc, false});
  std::vector<uint8_t> badIendCrc = base;
  badIendCrc.back() ^= 1;
  cases.push_back({"bad IEND checksum", badIendCrc, false});
  std::vector<uint8_t> longIend = WithoutChunk(base, "IEND");
  AppendChunk(longIend, "IEND", {0});
  cases.push_back({"IEND with data", longIend, false});
  cases.push_back({"no IEND", std::vector<uint8_t>(base.begin(), base.end() - 12), false});
  cases.push_back({"cut inside IEND", std::vector<uint8_t>(base.begin(), base.end() - 3), false});
  cases.push_back({"cut in the data",
                   std::vector<uint8_t>(base.begin(), base.begin() + base.size() / 2), false});

  // Streams: a wrong Adler-32, data after the stream, too few or too many
  // rows, a preset dictionary, stored blocks that take more room than ours.
  std::vector<uint8_t> badAdler = stream;
  badAdler.back() ^= 1;
  cases.push_back({"bad Adler-32", WithStream(base, badAdler, 1000), false});
  std::vector<uint8_t> trailing = stream;
  trailing.insert(trailing.end(), {1, 2, 3});
  cases.push_back({"data after the stream", WithStream(base, trailing, 1000), false});
  cases.push_back(
      {"a row short", WithStream(base, ZlibStream(WritePng(BasePicture(39))), 1000), false});
  cases.push_back(
      {"a row over", WithStream(base, ZlibStream(WritePng(BasePicture(41))), 1000), false});
  std::vector<uint8_t> dictionary = stream;
  dictionary[1] = static_cast<uint8_t>((dictionary[1] | 0x20) & 0xE0);
  dictionary[1] =
      static_cast<uint8_t>(dictionary[1] + (31 - (dictionary[0] * 256 + dictionary[1]) % 31) % 31);
  cases.push_back({"preset dictionary", WithStream(base, dictionary, 1000), false});
  cases.push_back({"stored blocks", WithStream(base, StoredBlocks(picture, 65535), 1 << 20), true});
  cases.push_back({"small stored blocks in one chunk",
                   WithStream(base, StoredBlocks(picture, 100), 1 << 20), false});
  cases.push_back(
      {"small stored blocks in chunks", WithStream(base, StoredBlocks(picture, 100), 1000), true});
  std::vector<uint8_t> claimsSmallWindow = ClaimingWindowPng(RepeatingRowsPicture(4), 10);
  cases.push_back({"window claimed smaller than used", claimsSmallWindow, true});
  return cases;
}

class PngUnusualFiles : public ::testing::TestWithParam<UnusualCase> {};

TEST_P(PngUnusualFiles, GiveTheSameBothWays) {
  for (int32_t depth : {0, 32}) {
    const BothWays both = DecodeBothWays(GetParam().file, depth);
    EXPECT_EQ(both.ahead, both.zlib)
        << "zlib: " << Describe(both.zlib) << "; inflated ahead: " << Describe(both.ahead);
    EXPECT_EQ(both.inflatedAhead, GetParam().inflatedAhead);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PngUnusualFiles, ::testing::ValuesIn(UnusualCases()));

// The reserved distance codes 30 and 31, which zlib refuses and libdeflate
// reads: the one way the two differ.
TEST(PngInflatePaths, ReservedDistanceCodesDecodeOnlyInflatedAhead) {
  for (int code : {30, 31}) {
    const BothWays both = DecodeBothWays(ReservedDistanceCodePng(code), 32);
    EXPECT_EQ(both.zlib.code, DERR_FORMAT);
    EXPECT_EQ(both.zlib.text, "Decoder error: IDAT: invalid distance code\n");
    EXPECT_TRUE(both.inflatedAhead);
    EXPECT_EQ(both.ahead.code, 0) << Describe(both.ahead);
    EXPECT_TRUE(SameBothWays(both.zlib, both.ahead));
  }
}

// At libpng's heap limit any working memory the one way takes and the other
// does not would make a picture "too wide" one way only: the widest rows
// that decode on zlib's way, and a pixel more, give the same both ways, for
// image data in one chunk or in chunks shorter than libpng's read size,
// compressible or not.
TEST(PngInflatePaths, PicturesAtLibpngsHeapLimitGiveTheSameBothWays) {
  struct Case {
    int colorType, bitDepth;
    uint32_t height;
    bool noisy;
    size_t chunkBytes;  // 0: one chunk
  } const kCases[] = {
      {kRgbAlpha, 8, 2, false, 0},    {kRgbAlpha, 8, 3, true, 0}, {kRgbAlpha, 8, 2, false, 100},
      {kRgbAlpha, 16, 2, false, 0},   {kRgb, 8, 2, false, 0},     {kRgb, 16, 3, true, 3000},
      {kGreyAlpha, 8, 2, false, 100}, {kGrey, 8, 2, false, 0},
  };
  for (const Case& c : kCases) {
    auto file = [&c](uint32_t width) {
      const size_t rowBytes = 1 + size_t{width} * PngChannels(c.colorType) * c.bitDepth / 8;
      std::vector<uint8_t> rows(rowBytes * c.height);
      if (c.noisy) {
        for (size_t i = 0; i < rows.size(); ++i)
          if (i % rowBytes != 0 && i % rowBytes < 20000)
            rows[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
      }
      const std::vector<uint8_t> whole =
          DeflatedPng(width, c.height, c.bitDepth, c.colorType, rows);
      const std::vector<uint8_t> stream = ZlibStream(whole);
      return WithStream(whole, stream, c.chunkBytes > 0 ? c.chunkBytes : stream.size());
    };
    auto decodesOnZlib = [&file](uint32_t width) {
      const std::vector<uint8_t> bytes = file(width);
      return DecodePngForced<CPackedDibImage>(bytes.data(), static_cast<int32_t>(bytes.size()), 32,
                                              Path::kLibpngOnly)
                 .code == 0;
    };
    uint32_t fits = 1000, fails = 1u << 20;
    ASSERT_TRUE(decodesOnZlib(fits));
    ASSERT_FALSE(decodesOnZlib(fails));
    while (fails - fits > 1) {
      const uint32_t middle = fits + (fails - fits) / 2;
      (decodesOnZlib(middle) ? fits : fails) = middle;
    }
    for (uint32_t width : {fits, fails}) {
      const BothWays both = DecodeBothWays(file(width), 32);
      EXPECT_TRUE(Same(both)) << c.colorType << "/" << c.bitDepth << " " << width << "x"
                              << c.height;
      EXPECT_TRUE(both.inflatedAhead) << c.colorType << "/" << c.bitDepth << " " << width;
    }
  }
}

// ---------------------------------------------------------------------------
// The decoder's own choice.

TEST(PngInflatePaths, InflatesAheadWhereItPaysAndTheRowsFitBesideThePicture) {
  struct Choice {
    int colorType, bitDepth, width, height;
    bool interlaced, ahead;
  } const kChoices[] = {
      {kRgbAlpha, 8, 256, 256, false, true},   {kRgb, 8, 256, 256, false, true},
      {kPalette, 8, 512, 512, false, true},    {kGrey, 8, 512, 512, false, true},
      {kGrey, 1, 2048, 512, false, true},      {kRgb, 8, 256, 256, true, true},
      {kGrey, 16, 256, 256, false, true},      {kRgb, 16, 256, 256, false, false},
      {kRgbAlpha, 16, 256, 256, false, false}, {kRgbAlpha, 8, 256, 256, true, false},
      {kRgbAlpha, 8, 16, 16, false, false},    {kPalette, 8, 32, 32, false, false},
      {kRgbAlpha, 8, 32, 32, false, true},     {kRgbAlpha, 8, 2048, 1, false, false},
  };
  for (const Choice& c : kChoices) {
    const std::vector<uint8_t> file =
        WritePng(MakePicture(c.colorType, c.bitDepth, c.width, c.height, c.interlaced));
    CPngImageDecoder decoder;
    CPackedDibImage image;
    CInputSource source;
    source.Attach("chosen.png", file.data(), static_cast<int32_t>(file.size()));
    decoder.Decode(&source, &image, 32);
    EXPECT_EQ(decoder.InflatedAhead(), c.ahead)
        << c.colorType << "/" << c.bitDepth << " " << c.width << "x" << c.height
        << (c.interlaced ? " interlaced" : "");
  }
}

#if defined(__linux__) && !defined(VX_SANITIZER_HEAP)
// Under an address-space limit that leaves room for the picture but not for
// the inflated rows, the decoder takes zlib's way and gives the same picture.
TEST(PngInflatePaths, NoRoomForTheInflatedRowsLeavesTheDecodeToZlib) {
  // In a child of its own, whose large blocks are mapped and unmapped one
  // by one, so that the limit holds each of them.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const std::vector<uint8_t> file = [] {
      PngPicture picture = MakePicture(kRgbAlpha, 8, 1440, 1440, false);
      for (size_t i = 0; i < picture.samples.size(); ++i)
        picture.samples[i] = static_cast<uint16_t>((i / 4 + i / (1440 * 4 * 8)) % 7 * 30);
      return WritePng(picture);
    }();
    const auto size = static_cast<int32_t>(file.size());
    bool ahead = false;
    const DecodeOutcome expected =
        DecodePngForced<CPackedDibImage>(file.data(), size, 32, Path::kChosen, &ahead);
    if (expected.code != 0 || !ahead) _exit(4);
    // Room for the picture and 3 MiB more, the heap's free blocks counted.
    malloc_trim(0);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                        size_t{1440} * 1440 * 4 + (rlim_t{3} << 20) - mallinfo2().fordblks;
    const rlimit limit{room, room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(5);
    const DecodeOutcome outcome =
        DecodePngForced<CPackedDibImage>(file.data(), size, 32, Path::kChosen, &ahead);
    _exit(outcome.code != 0 ? 2 : ahead ? 3 : outcome == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: another picture, 2: the decode failed, 3: it was inflated ahead all the same, "
         "4: without the limit it was not, 5: no limit could be set";
}
#endif

}  // namespace
