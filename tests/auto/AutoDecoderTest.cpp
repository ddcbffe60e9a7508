// Content sniffing (DetectFileType) and the automatic decoder's dispatch and
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AutoDecoder.h"
#include "InputSource.h"
#include "PackedDibImage.h"
#include "TextException.h"
#include "support/BytePacking.h"
#include "support/DecoderErrorText.h"
#include "support/PngFile.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

namespace {

// A block of size zero bytes with some bytes set: {offset, {values...}}.
struct Patch {
  int32_t offset;
  Bytes values;
};
Bytes Block(int32_t size, std::initializer_list<Patch> patches) {
  Bytes block(size, 0);
  for (const Patch& patch : patches) {
    std::copy(patch.values.begin(), patch.values.end(), block.begin() + patch.offset);
  }
  return block;
}

// Header fields the TGA test looks at: colour-map type, image type,
// colour-map entry bits, pixel depth.
Bytes Tga(uint8_t mapType, uint8_t imageType, uint8_t entryBits, uint8_t pixelBits) {
  return Block(18, {{1, {mapType, imageType}}, {7, {entryBits}}, {16, {pixelBits}}});
}

// size bytes whose PICT version opcode (bytes 522 to 525) is op.
Bytes Pict(int32_t size, Bytes op, Patch head = {0, {}}) { return Block(size, {head, {522, op}}); }

const Bytes kPictV2 = {0x00, 0x11, 0x02, 0xFF};
const Bytes kPictV1 = {0x00, 0x11, 0x01, 0x00};
const Bytes kPngSignature = PngSignature();

// The bytes at the very end of a readable page that an inaccessible one
// follows, so that a read at or beyond the size faults in every build.
class GuardedBlock {
 public:
  explicit GuardedBlock(const Bytes& bytes) : m_pPage(testhost::AllocateGuardedPage()) {
    m_pData = m_pPage + testhost::PageSize() - bytes.size();
    std::copy(bytes.begin(), bytes.end(), m_pData);
  }
  ~GuardedBlock() { testhost::FreeGuardedPage(m_pPage); }
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;

  const uint8_t* Data() const { return m_pData; }

 private:
  uint8_t* m_pPage;
  uint8_t* m_pData;
};

struct SniffCase {
  const char* name;
  Bytes bytes;
  int32_t kind;
};

std::string CaseName(const testing::TestParamInfo<SniffCase>& info) { return info.param.name; }

// The tests in their order, each with the boundaries that decide it.
const SniffCase kSniffCases[] = {
    // 1: BMP.
    {"BmTwoBytes", {'B', 'M'}, FILETYPE_BMP},
    {"BmThenJunk", {'B', 'M', 0xFF, 0xD8, 0xFF}, FILETYPE_BMP},
    {"BmBeatsPict", Pict(541, kPictV2, {0, {'B', 'M'}}), FILETYPE_BMP},
    {"LowerCaseBm", {'b', 'm'}, FILETYPE_UNKNOWN},
    {"BOnly", {'B'}, FILETYPE_UNKNOWN},
    // 2: TGA.
    {"TgaTrueColour", Tga(0, 2, 0, 24), FILETYPE_TGA},
    {"TgaColourMapped", Tga(1, 1, 24, 8), FILETYPE_TGA},
    {"TgaRle", Tga(0, 10, 0, 32), FILETYPE_TGA},
    {"TgaPixelDepthZero", Tga(0, 2, 0, 0), FILETYPE_UNKNOWN},
    {"TgaPixelDepthZeroFallsToPict", Pict(541, kPictV1, {16, {0}}), FILETYPE_PICT},
    {"TgaShortOfPixelDepth", Block(16, {{2, {2}}}), FILETYPE_UNKNOWN},
    {"TgaOnlyPixelDepthGiven", Block(17, {{16, {8}}}), FILETYPE_TGA},
    // 3: TIFF.
    {"TiffIntel", {0x49, 0x49, 0x2A, 0x00, 0x08}, FILETYPE_TIFF},
    {"TiffMotorola", {0x4D, 0x4D, 0x00, 0x2A, 0x00}, FILETYPE_TIFF},
    {"TiffIntelThreeBytes", {0x49, 0x49, 0x2A}, FILETYPE_TIFF},
    {"TiffIntelWrongFourthByte", {0x49, 0x49, 0x2A, 0x01}, FILETYPE_UNKNOWN},
    {"TiffMixedOrderMarks", {0x49, 0x4D, 0x2A, 0x00}, FILETYPE_UNKNOWN},
    {"TiffMotorolaThreeBytes", {0x4D, 0x4D, 0x00}, FILETYPE_UNKNOWN},
    // 4: PICT, only above 540 bytes.
    {"PictVersion2", Pict(541, kPictV2), FILETYPE_PICT},
    {"PictVersion1", Pict(541, kPictV1), FILETYPE_PICT},
    {"PictVersion1AnyByte525", Pict(541, {0x00, 0x11, 0x01, 0xAB}), FILETYPE_PICT},
    {"PictAt540Bytes", Pict(540, kPictV2), FILETYPE_UNKNOWN},
    {"PictVersion2WrongLowByte", Pict(541, {0x00, 0x11, 0x02, 0xFE}), FILETYPE_UNKNOWN},
    {"PictWrongOpcode", Pict(541, {0x00, 0x12, 0x02, 0xFF}), FILETYPE_UNKNOWN},
    {"PictWrongOpcodeHighByte", Pict(541, {0x01, 0x11, 0x02, 0xFF}), FILETYPE_UNKNOWN},
    {"PictVersion3", Pict(541, {0x00, 0x11, 0x03, 0xFF}), FILETYPE_UNKNOWN},
    {"PictBeatsJpeg", Pict(600, kPictV2, {0, {0xFF, 0xD8, 0xFF}}), FILETYPE_PICT},
    {"PictBeatsPng", Pict(541, kPictV2, {0, kPngSignature}), FILETYPE_PICT},
    // 5: JPEG.
    {"Jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, FILETYPE_JPEG},
    {"JpegThreeBytes", {0xFF, 0xD8, 0xFF}, FILETYPE_JPEG},
    {"JpegTwoBytes", {0xFF, 0xD8}, FILETYPE_UNKNOWN},
    {"JpegWrongThirdByte", {0xFF, 0xD8, 0xFE}, FILETYPE_UNKNOWN},
    // 6: PNG, on its first four bytes only.
    {"Png", kPngSignature, FILETYPE_PNG},
    {"PngFourBytes", {0x89, 'P', 'N', 'G'}, FILETYPE_PNG},
    {"PngBadRestOfSignature", {0x89, 'P', 'N', 'G', 0, 0, 0, 0}, FILETYPE_PNG},
    {"PngLarge", Block(541, {{0, kPngSignature}}), FILETYPE_PNG},
    {"PngWrongFourthByte", {0x89, 'P', 'N', 'g'}, FILETYPE_UNKNOWN},
    {"PngThreeBytes", {0x89, 'P', 'N'}, FILETYPE_UNKNOWN},
    // 7: nothing held.
    {"Empty", {}, FILETYPE_UNKNOWN},
    {"Text", {'h', 'e', 'l', 'l', 'o', '\n'}, FILETYPE_UNKNOWN},
    {"ZerosShort", Block(16, {}), FILETYPE_UNKNOWN},
};

class DetectFileTypeTest : public testing::TestWithParam<SniffCase> {};

TEST_P(DetectFileTypeTest, ClassifiesWithoutReadingPastTheSize) {
  const SniffCase& c = GetParam();
  const GuardedBlock block(c.bytes);
  EXPECT_EQ(CAutoDecoder::DetectFileType(block.Data(), static_cast<int32_t>(c.bytes.size())),
            c.kind);
}

INSTANTIATE_TEST_SUITE_P(Table, DetectFileTypeTest, testing::ValuesIn(kSniffCases), CaseName);

// Bytes past the given size count as 0 even when the memory there holds
// something else.
TEST(DetectFileType, BytesPastTheSizeCountAsZero) {
  const Bytes bm = {'B', 'M'};
  EXPECT_EQ(CAutoDecoder::DetectFileType(bm.data(), 1), FILETYPE_UNKNOWN);
  EXPECT_EQ(CAutoDecoder::DetectFileType(bm.data(), 0), FILETYPE_UNKNOWN);
  EXPECT_EQ(CAutoDecoder::DetectFileType(bm.data(), -1), FILETYPE_UNKNOWN);
  const Bytes tga = Tga(0, 2, 0, 24);
  EXPECT_EQ(CAutoDecoder::DetectFileType(tga.data(), 16), FILETYPE_UNKNOWN);
  EXPECT_EQ(CAutoDecoder::DetectFileType(tga.data(), 17), FILETYPE_TGA);
  const Bytes pict = Pict(541, kPictV2);
  EXPECT_EQ(CAutoDecoder::DetectFileType(pict.data(), 540), FILETYPE_UNKNOWN);
  EXPECT_EQ(CAutoDecoder::DetectFileType(nullptr, 0), FILETYPE_UNKNOWN);
}

// Every value of each TGA header field, against the values the format allows.
TEST(DetectFileType, TgaFieldsAcceptExactlyTheirAllowedValues) {
  struct Field {
    const char* name;
    int32_t offset;
    std::vector<int> allowed;
  };
  const Field fields[] = {
      {"colour-map type", 1, {0, 1}},
      {"image type", 2, {0, 1, 2, 3, 9, 10, 11}},
      {"colour-map entry bits", 7, {0, 8, 15, 16, 24, 32}},
      {"pixel depth", 16, {8, 15, 16, 24, 32}},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.name);
    for (int value = 0; value < 256; ++value) {
      Bytes header = Tga(0, 2, 0, 24);
      header[field.offset] = static_cast<uint8_t>(value);
      const bool allowed =
          std::find(field.allowed.begin(), field.allowed.end(), value) != field.allowed.end();
      EXPECT_EQ(CAutoDecoder::DetectFileType(header.data(), static_cast<int32_t>(header.size())),
                allowed ? FILETYPE_TGA : FILETYPE_UNKNOWN)
          << "value " << value;
    }
  }
}

// Runs the automatic decoder over bytes in memory, starting after skip bytes;
// returns the failure it raised.
CTextException DecodeFailure(const Bytes& bytes, int32_t skip = 0) {
  CAutoDecoder decoder;
  CPackedDibImage image;
  const std::unique_ptr<uint8_t[]> block = ExactBlock(bytes);
  CInputSource source;
  source.Attach("memory", block.get(), static_cast<int32_t>(bytes.size()));
  source.ReadBytes(skip);
  try {
    decoder.Decode(&source, &image, 32);
  } catch (const CTextException& e) {
    return e;
  }
  ADD_FAILURE() << "Decode did not fail";
  return CTextException(0, "");
}

struct RefusalCase {
  const char* name;
  Bytes bytes;
  int32_t code;
};

std::string RefusalName(const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; }

const RefusalCase kRefusalCases[] = {
    {"Jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, DERR_UNSUPPORTED},
    {"TiffIntel", {0x49, 0x49, 0x2A, 0x00}, DERR_UNSUPPORTED},
    {"TiffMotorola", {0x4D, 0x4D, 0x00, 0x2A}, DERR_UNSUPPORTED},
    {"Tga", Tga(0, 2, 0, 24), DERR_UNSUPPORTED},
    {"Pict", Pict(541, kPictV2), DERR_UNSUPPORTED},
    {"PngPassingPict", Pict(541, kPictV1, {0, kPngSignature}), DERR_UNSUPPORTED},
    {"Text", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, DERR_UNRECOGNISED},
    {"Empty", {}, DERR_UNRECOGNISED},
    {"TgaPixelDepthZero", Tga(0, 2, 0, 0), DERR_UNRECOGNISED},
};

class AutoDecoderRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(AutoDecoderRefusalTest, FailsWithCodeAndText) {
  const RefusalCase& c = GetParam();
  const CTextException e = DecodeFailure(c.bytes);
  EXPECT_EQ(e.GetCode(), c.code);
  EXPECT_EQ(e.GetText(), DecoderErrorText(c.code == DERR_UNSUPPORTED ? kTypeNotCompiledText
                                                                     : kUnknownFileTypeText));
}

INSTANTIATE_TEST_SUITE_P(Table, AutoDecoderRefusalTest, testing::ValuesIn(kRefusalCases),
                         RefusalName);

// The sniffer sees the bytes from the cursor to the end of the block, and no
// further.
TEST(AutoDecoder, SniffsFromTheCursorToTheEnd) {
  EXPECT_EQ(DecodeFailure({'x', 'x', 0xFF, 0xD8, 0xFF}, 2).GetCode(), DERR_UNSUPPORTED);
  EXPECT_EQ(DecodeFailure({0xFF, 0xD8, 0xFF, 'x'}, 1).GetCode(), DERR_UNRECOGNISED);
  EXPECT_EQ(DecodeFailure({'x', 'x', 0xFF, 0xD8}, 2).GetCode(), DERR_UNRECOGNISED);
}

// Recognised kinds with a decoder reach it: the trace names the kind, and the
// failure is the inner decoder's, not the sniffer's.
TEST(AutoDecoder, HandsBitmapAndPngToTheirDecoders) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* trace;
  };
  const Case cases[] = {
      {"bitmap", {'B', 'M'}, "Windows bitmap recognized.\n"},
      {"png", {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0}, "PNG file recognized.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string trace = dir.File("trace.txt");
    CAutoDecoder decoder;
    CPackedDibImage image;
    CInputSource source;
    source.Attach("memory", c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    CImageDecoder::SetTraceSettings(2, trace.c_str());
    int32_t code = 0;
    try {
      decoder.Decode(&source, &image, 32);
    } catch (const CTextException& e) {
      code = e.GetCode();
    }
    CImageDecoder::SetTraceSettings(0, nullptr);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, DERR_UNSUPPORTED);
    EXPECT_NE(code, DERR_UNRECOGNISED);
    const std::string written = ReadTextLines(trace);
    EXPECT_EQ(written.rfind(c.trace, 0), 0u) << written;
  }
}

// A PNG signature that is wrong after its fourth byte is left to libpng.
TEST(AutoDecoder, BrokenPngSignatureFailsInLibpng) {
  const Bytes bytes = {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 13};
  EXPECT_EQ(DecodeFailure(bytes).GetCode(), DERR_FORMAT);
}

}  // namespace
