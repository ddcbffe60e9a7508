// CAutoDecoder: content sniffing and delegation to the format decoders.
#include "AutoDecoder.h"

#include <memory>

#include "BitmapDecoder.h"
#include "InputSource.h"
#include "PngImageDecoder.h"
#include "TextException.h"

namespace {

// The first bytes of a block as the sniffing tests see them: a byte at or
// beyond the block's size reads as 0 without being touched. A mapped file's
// view reads as zeros past the end of the file, and every other source must
// give the same answer.
class SniffedBytes {
 public:
  SniffedBytes(const uint8_t* data, int32_t size) : m_pData(data), m_Size(size) {}

  uint8_t operator[](int32_t offset) const { return offset < m_Size ? m_pData[offset] : 0; }
  int32_t Size() const { return m_Size; }

 private:
  const uint8_t* m_pData;
  int32_t m_Size;
};

bool IsBitmap(const SniffedBytes& b) { return b[0] == 0x42 && b[1] == 0x4D; }  // "BM"

// TGA has no signature: the test checks that the header fields at these
// offsets hold values the format allows. Colour-map type (byte 1), image type
// (byte 2), colour-map entry size in bits (byte 7; 0 when there is no colour
// map) and pixel depth (byte 16, never 0).
bool IsTarga(const SniffedBytes& b) {
  const uint8_t imageType = b[2];
  const uint8_t entryBits = b[7];
  const uint8_t pixelBits = b[16];
  const bool typeOk = imageType <= 3 || (imageType >= 9 && imageType <= 11);
  const bool entryOk = entryBits == 0 || entryBits == 8 || entryBits == 15 || entryBits == 16 ||
                       entryBits == 24 || entryBits == 32;
  const bool depthOk =
      pixelBits == 8 || pixelBits == 15 || pixelBits == 16 || pixelBits == 24 || pixelBits == 32;
  return b[1] <= 1 && typeOk && entryOk && depthOk;
}

// Little-endian "II" and big-endian "MM" byte-order marks, each followed by 42.
bool IsTiff(const SniffedBytes& b) {
  return (b[0] == 0x49 && b[1] == 0x49 && b[2] == 0x2A && b[3] == 0x00) ||
         (b[0] == 0x4D && b[1] == 0x4D && b[2] == 0x00 && b[3] == 0x2A);
}

// A PICT file has a 512-byte header of its own, a 2-byte picture size and an
// 8-byte frame; then comes the version opcode 0x0011 with version 2 (0x02FF)
// or version 1 (0x01). Smaller files are never taken for PICT.
constexpr int32_t kPictMinimumSize = 541;
constexpr int32_t kPictVersionOffset = 522;
bool IsPict(const SniffedBytes& b) {
  if (b.Size() < kPictMinimumSize) return false;
  const int32_t at = kPictVersionOffset;
  return b[at] == 0x00 && b[at + 1] == 0x11 &&
         ((b[at + 2] == 0x02 && b[at + 3] == 0xFF) || b[at + 2] == 0x01);
}

bool IsJpeg(const SniffedBytes& b) { return b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF; }

// Only the first four bytes of the PNG signature: libpng checks the rest.
bool IsPng(const SniffedBytes& b) {
  return b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47;
}

// The tests run in this order and the first that holds names the kind. BMP
// comes first and PICT before JPEG and PNG: a PNG whose bytes 522 to 525 pass
// the PICT test is a PICT.
struct FileKindTest {
  int32_t kind;
  bool (*matches)(const SniffedBytes&);
};
constexpr FileKindTest kFileKindTests[] = {
    {FILETYPE_BMP, IsBitmap}, {FILETYPE_TGA, IsTarga}, {FILETYPE_TIFF, IsTiff},
    {FILETYPE_PICT, IsPict},  {FILETYPE_JPEG, IsJpeg}, {FILETYPE_PNG, IsPng},
};

}  // namespace

CAutoDecoder::CAutoDecoder() : m_pBitmapDecoder(nullptr), m_pPngDecoder(nullptr) {
  std::unique_ptr<CBitmapDecoder> bitmapDecoder(new CBitmapDecoder);
  m_pPngDecoder = new CPngImageDecoder;
  m_pBitmapDecoder = bitmapDecoder.release();
}

CAutoDecoder::~CAutoDecoder() {
  delete m_pBitmapDecoder;
  delete m_pPngDecoder;
}

int32_t CAutoDecoder::DetectFileType(const uint8_t* data, int32_t size) {
  const SniffedBytes bytes(data, size);
  for (const FileKindTest& test : kFileKindTests) {
    if (test.matches(bytes)) return test.kind;
  }
  return FILETYPE_UNKNOWN;
}

void CAutoDecoder::Decode(CInputSource* source, CBitmapImage* image, int32_t bitsPerPixel) {
  // Only the bytes from the cursor to the end of the block are looked at.
  switch (DetectFileType(source->m_pCursor, source->BytesLeft())) {
    case FILETYPE_UNKNOWN:
      FailDecode(DERR_UNRECOGNISED, kUnknownFileTypeText);
    case FILETYPE_BMP:
      LogTrace(2, "Windows bitmap recognized.\n");
      m_pBitmapDecoder->Decode(source, image, bitsPerPixel);
      return;
    case FILETYPE_PNG:
      LogTrace(2, "PNG file recognized.\n");
      m_pPngDecoder->Decode(source, image, bitsPerPixel);
      return;
    default:
      FailDecode(DERR_UNSUPPORTED, kTypeNotCompiledText);
  }
}
