// CBitmapDecoder's run-length decoding: a token reader, and the row writer
// that obeys its tokens for 8- and 4-bit data.
#include <algorithm>
#include <cstring>
#include <vector>

#include "BitmapDecoder.h"
#include "BitmapImage.h"
#include "InputSource.h"
#include "TextException.h"

namespace {

// The value byte of a token whose count byte is 0.
enum : uint8_t {
  RLE_END_OF_LINE = 0,
  RLE_END_OF_BITMAP = 1,
  RLE_DELTA = 2,
  // 3 to 255: the length of an absolute run
};

enum class RleTokenKind { kEncodedRun, kAbsoluteRun, kEndOfLine, kEndOfBitmap, kDelta };

struct RleToken {
  RleTokenKind kind;
  int32_t count;        // pixels of an encoded or absolute run; pixels right of a delta
  uint8_t even, odd;    // encoded run: indices of its even and odd pixels
  const uint8_t* data;  // absolute run: its indices, packed at the file's depth
  int32_t rowsUp;       // delta: rows on
};

// Takes the next token, with an absolute run's data and pad byte or a delta's
// offsets, through the source. An encoded 8-bit run repeats its value; a 4-bit one alternates the
// value's high and low nibbles.
RleToken ReadRleToken(CInputSource& source, int32_t bitsPerPixel) {
  const uint8_t* token = source.ReadBytes(2);
  const uint8_t count = token[0];
  const uint8_t value = token[1];
  if (count != 0) {
    if (bitsPerPixel == 4)
      return {RleTokenKind::kEncodedRun, count,   uint8_t(value >> 4),
              uint8_t(value & 15),       nullptr, 0};
    return {RleTokenKind::kEncodedRun, count, value, value, nullptr, 0};
  }
  switch (value) {
    case RLE_END_OF_LINE:
      return {RleTokenKind::kEndOfLine, 0, 0, 0, nullptr, 0};
    case RLE_END_OF_BITMAP:
      return {RleTokenKind::kEndOfBitmap, 0, 0, 0, nullptr, 0};
    case RLE_DELTA: {
      const uint8_t* offsets = source.ReadBytes(2);
      return {RleTokenKind::kDelta, offsets[0], 0, 0, nullptr, offsets[1]};
    }
    default:
      break;
  }
  const int32_t dataBytes = (value * bitsPerPixel + 7) / 8;
  const uint8_t* data = source.ReadBytes(dataBytes + (dataBytes & 1));
  return {RleTokenKind::kAbsoluteRun, value, 0, 0, data, 0};
}

}  // namespace

void CBitmapDecoder::DecodeRle8(const BitmapLayout&) {
  LogTrace(2, "Decoding RLE8-compressed bitmap.\n");
  DecodeRleRows(8, nullptr);
}

void CBitmapDecoder::DecodeRle4(const BitmapLayout&) {
  LogTrace(2, "Decoding RLE4-compressed bitmap.\n");
  // Sized for 4-byte pixels whatever the destination depth; zero-filled, and
  // kept from row to row.
  std::vector<uint8_t> lineBuffer(4 * static_cast<size_t>(m_pImage->m_Width) + 28);
  DecodeRleRows(4, lineBuffer.data());
}

void CBitmapDecoder::DecodeRleRows(int32_t bitsPerPixel, uint8_t* lineBuffer) {
  const RowUnpacker unpack = IndexUnpacker(bitsPerPixel);
  const int32_t height = m_pImage->m_Height;
  const size_t rowBytes = static_cast<size_t>(m_pImage->m_Width) * (m_DestBpp == 32 ? 4 : 1);
  // Decoded row r is picture row height - 1 - r: the data are bottom-up.
  uint8_t* const* lines = m_pImage->m_pLines;
  int32_t x = 0;
  for (int32_t r = 0; r < height;) {
    uint8_t* row = lineBuffer != nullptr ? lineBuffer : lines[height - 1 - r];
    const int32_t rowsOn = DecodeRleRow(bitsPerPixel, unpack, row, &x, height - r);
    // The row left, and every row a delta passes over, gets the line buffer
    // as it stands; without one, rows passed over keep what they hold.
    if (lineBuffer != nullptr) {
      for (int32_t k = 0; k < std::max(rowsOn, 1); ++k)
        std::memcpy(lines[height - 1 - r - k], lineBuffer, rowBytes);
    }
    if (rowsOn == 0) return;
    r += rowsOn;
  }
}

int32_t CBitmapDecoder::DecodeRleRow(int32_t bitsPerPixel, RowUnpacker unpack, uint8_t* row,
                                     int32_t* x, int32_t rowsLeft) {
  const int32_t width = m_pImage->m_Width;
  const int32_t pixelBytes = m_DestBpp == 32 ? 4 : 1;
  for (;;) {
    const RleToken token = ReadRleToken(*m_pSource, bitsPerPixel);
    switch (token.kind) {
      case RleTokenKind::kEndOfLine:
        *x = 0;
        return 1;
      case RleTokenKind::kEndOfBitmap:
        return 0;
      case RleTokenKind::kDelta:
        *x += token.count;
        if (*x > width || token.rowsUp >= rowsLeft) return 0;  // out of the picture
        if (token.rowsUp > 0) return token.rowsUp;
        continue;
      default:
        break;
    }
    const int32_t count = std::min(token.count, width - *x);  // cut at the row's end
    uint8_t* dst = row + static_cast<size_t>(*x) * pixelBytes;
    if (token.kind == RleTokenKind::kEncodedRun) {
      FillRun(dst, count, token.even, token.odd);
    } else {
      (this->*unpack)(token.data, count, dst);
    }
    *x += count;
  }
}

void CBitmapDecoder::FillRun(uint8_t* dst, int32_t count, uint8_t even, uint8_t odd) const {
  if (m_DestBpp != 32) {
    if (even == odd) {
      std::memset(dst, even, count);
      return;
    }
    int32_t x = 0;
    for (; x + 1 < count; x += 2) {
      dst[x] = even;
      dst[x + 1] = odd;
    }
    if (x < count) dst[x] = even;
    return;
  }
  // Two pixels, written a pair at a time with stores of a fixed size. The
  // pair is assembled in memory order, so host byte order does not matter.
  uint8_t pair[8];
  std::memcpy(pair, &m_pPalette[4 * even], 4);
  std::memcpy(pair + 4, &m_pPalette[4 * odd], 4);
  int32_t x = 0;
  for (; x + 1 < count; x += 2) std::memcpy(dst + 4 * x, pair, 8);
  if (x < count) std::memcpy(dst + 4 * x, pair, 4);
}
