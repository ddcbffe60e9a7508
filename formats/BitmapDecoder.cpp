// CBitmapDecoder: headers, colour table and the uncompressed row unpackers.
#include "BitmapDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "BitmapImage.h"
#include "DibSize.h"
#include "InputSource.h"
#include "TextException.h"

namespace {

// bfType: the letters B and M read as a little-endian 16-bit value.
constexpr uint16_t kBitmapSignature = 0x4D42;
// Info header sizes: OS/2 1.x, BITMAPINFOHEADER, and the longer headers that
// begin with it, whose masks follow its 40 bytes (red, green and blue from 52
// bytes on, alpha too from 56 on).
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = sizeof(BITMAPINFOHEADER);
constexpr uint32_t kRgbMasksHeaderSize = 52;
constexpr uint32_t kRgbaMasksHeaderSize = 56;
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kV5HeaderSize = 124;
// Entries of the work colour table.
constexpr uint32_t kPaletteEntries = kPaletteBytes / 4;

// The channel layouts a file with masks may have: red, green, blue and
// alpha. At 32 bits each is a byte of its own, so that the rows are the plain
// blue, green, red, alpha copy; at 16 bits 5-6-5 or 5-5-5, without alpha.
constexpr uint32_t kStandardMasks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
constexpr uint32_t kMasks565[3] = {0xF800, 0x07E0, 0x001F};
constexpr uint32_t kMasks555[3] = {0x7C00, 0x03E0, 0x001F};

// Every byte of 1-bit data unpacked: its eight indices, high bit first, so
// that the unpackers copy one entry per source byte instead of shifting out
// each bit. Built at compile time.
struct MonochromeBytes {
  uint8_t indices[256][8];
};

constexpr MonochromeBytes MakeMonochromeBytes() {
  MonochromeBytes table{};
  for (int value = 0; value < 256; ++value)
    for (int bit = 0; bit < 8; ++bit)
      table.indices[value][bit] = static_cast<uint8_t>((value >> (7 - bit)) & 1);
  return table;
}

constexpr MonochromeBytes kMonochromeBytes = MakeMonochromeBytes();

// 16-bit pixels: little-endian values whose blue channel is the lowest 5
// bits, green the next 5 or 6 and red the 5 above (the top bit of 5-5-5 is
// not used). A channel of n bits is widened to 8 by repeating its top bits
// into the low ones, so that 0 stays 0 and the largest value becomes 255.
uint8_t Widen5(uint32_t value) { return static_cast<uint8_t>(value << 3 | value >> 2); }
uint8_t Widen6(uint32_t value) { return static_cast<uint8_t>(value << 2 | value >> 4); }

// A 32-bit value with 255 in the byte that lands at offset 3 in memory (the
// alpha byte) and 0 elsewhere, whatever the host's byte order; it folds to a
// constant.
uint32_t OpaqueAlphaMask() {
  constexpr uint8_t bytes[4] = {0, 0, 0, 255};
  uint32_t mask;
  std::memcpy(&mask, bytes, 4);
  return mask;
}

// Little-endian fields, assembled byte by byte from bytes taken through the
// source, so neither host byte order nor alignment matters.
uint16_t ReadU16(CInputSource& source) {
  const uint8_t* b = source.ReadBytes(2);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t ReadU32(CInputSource& source) {
  const uint8_t* b = source.ReadBytes(4);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

int32_t ReadS32(CInputSource& source) { return static_cast<int32_t>(ReadU32(source)); }

// 4- and 8-bit data with any non-zero compression code are run-length coded;
// the code is not compared with BI_RLE4 or BI_RLE8.
bool IsRunLength(const BITMAPINFOHEADER& header) {
  return header.biCompression != BI_RGB && (header.biBitCount == 4 || header.biBitCount == 8);
}

// The fields the rest of the decoder relies on: a positive width, and a
// height whose magnitude is a row count (a negative height marks a top-down
// file, which run-length data cannot be).
void CheckDimensions(const BITMAPINFOHEADER& header) {
  if (header.biWidth <= 0) CImageDecoder::FailDecode(DERR_FORMAT, kWidthNotPositiveText);
  if (header.biHeight == 0 || header.biHeight == INT32_MIN)
    CImageDecoder::FailDecode(DERR_FORMAT, kHeightOutOfRangeText);
  if (header.biHeight < 0 && IsRunLength(header))
    CImageDecoder::FailDecode(DERR_FORMAT, kTopDownRunLengthText);
}

}  // namespace

CBitmapDecoder::CBitmapDecoder() = default;
CBitmapDecoder::~CBitmapDecoder() = default;

void CBitmapDecoder::DecodeContent() {
  const BitmapLayout layout = ReadHeaders();
  const BITMAPINFOHEADER& header = layout.header;
  ChooseDestBpp(header.biBitCount);
  CheckDestination(header);
  // The image is always stored bottom-up; a top-down file only changes which
  // stored row goes where. (A height of INT32_MIN was refused.)
  const int32_t height = std::abs(header.biHeight);
  m_pImage->Create(header.biWidth, height, static_cast<uint16_t>(m_DestBpp), 0);
  if (m_DestBpp == 8) m_pImage->CopyPalette(m_pPalette.get());
  const PixelDecoder decode = ChoosePixelDecoder(layout);
  // Pixels that bfOffBits puts further on follow a gap, skipped unread.
  if (layout.pixelShift > 0) ReadBlock(layout.pixelShift);
  if (layout.pixelShift < 0) m_pSource->MoveBack(static_cast<int32_t>(-layout.pixelShift));
  (this->*decode)(layout);
  LogTrace(3, "Decoding finished.\n");
}

CBitmapDecoder::BitmapLayout CBitmapDecoder::ReadHeaders() {
  CInputSource& source = *m_pSource;
  // Offsets in the file count from here.
  const int32_t fileStart = source.BytesLeft();
  const uint16_t signature = ReadU16(source);
  ReadU32(source);  // bfSize: not used
  ReadU32(source);  // bfReserved1, bfReserved2
  const uint32_t offBits = ReadU32(source);
  if (signature != kBitmapSignature) FailDecode(DERR_SIGNATURE, kNotABitmapText);
  LogTrace(2, "Bitmap file signature found\n");

  BitmapLayout layout = {};
  BITMAPINFOHEADER& header = layout.header;
  // Tested before the other fields are read, so that a file with a header of
  // another size is refused for what it is even when it is short.
  header.biSize = ReadU32(source);
  switch (header.biSize) {
    case kCoreHeaderSize:
    case kInfoHeaderSize:
    case kRgbMasksHeaderSize:
    case kRgbaMasksHeaderSize:
    case kV4HeaderSize:
    case kV5HeaderSize:
      ReadInfoHeader(&layout);
      break;
    default:
      FailDecode(DERR_FORMAT, kInfoHeaderSizeText);
  }
  CheckDimensions(header);
  LogTrace(2, "Bitmap header is ok.\n");

  if (header.biBitCount > 8) ReadChannelMasks(&layout);
  const int64_t tableStart = fileStart - source.BytesLeft();
  if (header.biBitCount <= 8) {
    ReadPalette(layout, layout.coreHeader ? 3 : 4);
  } else {
    // Deeper pixels take no colours from a table; one that is there anyway
    // stands before the pixels and is skipped, whatever its count.
    ReadBlock(vx::SatMul(4, header.biClrUsed));
  }
  const int64_t tableEnd = fileStart - source.BytesLeft();
  // The pixels start at bfOffBits when it lies at or after the end of the
  // headers, masks and table, and else right after the table: bfOffBits 0 or
  // one inside them is not used. A table whose length the header leaves open
  // (biClrUsed 0, 2 to the power of the bit count entries) ends at bfOffBits
  // when that comes first; its entries past it are read from the pixel data,
  // where they lie.
  const int64_t tableLimit = header.biClrUsed == 0 ? tableStart : tableEnd;
  layout.pixelShift = offBits >= tableLimit ? offBits - tableEnd : 0;
  return layout;
}

void CBitmapDecoder::ReadInfoHeader(BitmapLayout* layout) {
  CInputSource& source = *m_pSource;
  BITMAPINFOHEADER& header = layout->header;
  // An OS/2 1.x header has unsigned 16-bit dimensions (so it is always stored
  // bottom-up), no compression, and a colour table of 2 to the power of the
  // bit count entries.
  layout->coreHeader = header.biSize == kCoreHeaderSize;
  header.biWidth = layout->coreHeader ? ReadU16(source) : ReadS32(source);
  header.biHeight = layout->coreHeader ? ReadU16(source) : ReadS32(source);
  header.biPlanes = ReadU16(source);
  header.biBitCount = ReadU16(source);
  if (layout->coreHeader) return;
  header.biCompression = ReadU32(source);
  header.biSizeImage = ReadU32(source);
  header.biXPelsPerMeter = ReadS32(source);
  header.biYPelsPerMeter = ReadS32(source);
  header.biClrUsed = ReadU32(source);
  header.biClrImportant = ReadU32(source);
  if (header.biSize >= kRgbMasksHeaderSize) {
    layout->maskCount = header.biSize >= kRgbaMasksHeaderSize ? 4 : 3;
    for (int i = 0; i < layout->maskCount; ++i) layout->masks[i] = ReadU32(source);
  }
  // Colour-space data: not used.
  ReadBlock(header.biSize - kInfoHeaderSize - 4 * layout->maskCount);
}

void CBitmapDecoder::ReadPalette(const BitmapLayout& layout, int32_t entryBytes) {
  LogTrace(3, "Reading palette.\n");
  const BITMAPINFOHEADER& header = layout.header;
  const uint32_t count = header.biClrUsed != 0 ? header.biClrUsed : 1u << header.biBitCount;
  if (count > kPaletteEntries) FailDecode(DERR_FORMAT, kColourTableTooLongText);
  const uint8_t* entries = ReadBlock(int64_t{entryBytes} * count);
  m_pPalette.reset(new uint8_t[kPaletteBytes]);
  // Entries the file does not give are opaque black, so that every index has
  // a defined colour.
  for (uint32_t i = 0; i < kPaletteEntries; ++i) {
    uint8_t* entry = &m_pPalette[4 * i];
    if (i < count) {
      std::memcpy(entry, entries + entryBytes * i, 3);  // blue, green, red; no alpha
    } else {
      entry[0] = entry[1] = entry[2] = 0;
    }
    entry[3] = 255;
  }
}

void CBitmapDecoder::ReadChannelMasks(BitmapLayout* layout) {
  const BITMAPINFOHEADER& header = layout->header;
  const bool bitfields =
      header.biCompression == BI_BITFIELDS || header.biCompression == BI_ALPHABITFIELDS;
  if (!bitfields || (header.biBitCount != 16 && header.biBitCount != 32)) return;
  // A header of 40 bytes has its masks after it; 4 with an alpha mask, which
  // must then be the fourth byte. A longer header has them in its fields,
  // where an alpha mask of 0 means none.
  uint32_t* const masks = layout->masks;
  const bool alphaMayBeNone = layout->maskCount != 0;
  if (layout->maskCount == 0) {
    layout->maskCount = header.biCompression == BI_ALPHABITFIELDS ? 4 : 3;
    for (int i = 0; i < layout->maskCount; ++i) masks[i] = ReadU32(*m_pSource);
  }
  const bool noAlpha = layout->maskCount == 3 || (alphaMayBeNone && masks[3] == 0);
  if (header.biBitCount == 16) {
    const bool is565 = std::equal(masks, masks + 3, kMasks565);
    if (!noAlpha || !(is565 || std::equal(masks, masks + 3, kMasks555)))
      FailDecode(DERR_UNSUPPORTED, kMasks16BitText);
    layout->sixBitGreen = is565;
    return;
  }
  const bool alphaStandard = noAlpha || masks[3] == kStandardMasks[3];
  if (!std::equal(masks, masks + 3, kStandardMasks) || !alphaStandard)
    FailDecode(DERR_UNSUPPORTED, kMasks32BitText);
  layout->declaredAlpha = !noAlpha;
}

void CBitmapDecoder::CheckDestination(const BITMAPINFOHEADER& header) const {
  if (m_DestBpp != 8 && m_DestBpp != 32) FailDecode(DERR_UNSUPPORTED, kBitmapDestDepthText);
  // Deeper pixels have no colour table to index into.
  if (m_DestBpp == 8 && header.biBitCount > 8) FailDecode(DERR_UNSUPPORTED, kDeepInto8BitsText);
}

CBitmapDecoder::PixelDecoder CBitmapDecoder::ChoosePixelDecoder(const BitmapLayout& layout) const {
  const BITMAPINFOHEADER& header = layout.header;
  const bool runLength = IsRunLength(header);
  // An OS/2 1.x header knows no 16 or 32 bits.
  const bool legal = !layout.coreHeader || (header.biBitCount != 16 && header.biBitCount != 32);
  switch (legal ? header.biBitCount : 0) {
    case 1:
      LogTrace(2, "Decoding 1 bit per pixel bitmap.\n");
      return &CBitmapDecoder::DecodeIndexed;
    case 4:
      if (runLength) return &CBitmapDecoder::DecodeRle4;
      LogTrace(2, "Decoding uncompressed 4 bit per pixel bitmap.\n");
      return &CBitmapDecoder::DecodeIndexed;
    case 8:
      if (runLength) return &CBitmapDecoder::DecodeRle8;
      LogTrace(2, "Decoding uncompressed 8 bit per pixel bitmap.\n");
      return &CBitmapDecoder::DecodeIndexed;
    case 16:
      LogTrace(2, "Decoding 16 bit per pixel bitmap.\n");
      return &CBitmapDecoder::Decode16Bpp;
    case 24:
      LogTrace(2, "Decoding 24 bit per pixel bitmap.\n");
      return &CBitmapDecoder::Decode24Bpp;
    case 32:
      LogTrace(2, "Decoding 32 bit per pixel bitmap.\n");
      return &CBitmapDecoder::Copy32Bpp;
    default:
      FailDecode(DERR_FORMAT, kIllegalBppText);
  }
}

CBitmapDecoder::RowUnpacker CBitmapDecoder::IndexUnpacker(int32_t bitsPerPixel) const {
  const bool to32 = m_DestBpp == 32;
  switch (bitsPerPixel) {
    case 1:
      return to32 ? &CBitmapDecoder::Unpack1To32 : &CBitmapDecoder::Unpack1To8;
    case 4:
      return to32 ? &CBitmapDecoder::Unpack4To32 : &CBitmapDecoder::Unpack4To8;
    default:
      return to32 ? &CBitmapDecoder::Unpack8To32 : &CBitmapDecoder::Unpack8To8;
  }
}

void CBitmapDecoder::DecodeIndexed(const BitmapLayout& layout) {
  UnpackRows(layout.header, IndexUnpacker(layout.header.biBitCount));
}

void CBitmapDecoder::Decode16Bpp(const BitmapLayout& layout) {
  UnpackRows(layout.header,
             layout.sixBitGreen ? &CBitmapDecoder::Unpack565To32 : &CBitmapDecoder::Unpack555To32);
}

void CBitmapDecoder::Decode24Bpp(const BitmapLayout& layout) {
  UnpackRows(layout.header, &CBitmapDecoder::Unpack24To32);
}

void CBitmapDecoder::Copy32Bpp(const BitmapLayout& layout) {
  const BITMAPINFOHEADER& header = layout.header;
  const int64_t rowBytes = 4 * int64_t{m_pImage->m_Width};
  const int64_t bytes = vx::SatMul(rowBytes, m_pImage->m_Height);
  const uint8_t* rows = ReadBlock(bytes);
  // Fourth bytes that the masks do not declare alpha, and that are all 0, are
  // the unused byte of plain 32-bit pixels: the picture is opaque.
  bool opaque = !layout.declaredAlpha;
  for (int64_t i = 3; opaque && i < bytes; i += 4) opaque = rows[i] == 0;
  // A bottom-up file over an image whose rows are one bottom-up block, both
  // without padding (32-bit rows never have any), is one copy of the block.
  if (!opaque && header.biHeight > 0 && ImageIsOneBlock(rowBytes)) {
    std::memcpy(m_pImage->m_pLines[m_pImage->m_Height - 1], rows, static_cast<size_t>(bytes));
    return;
  }
  WriteRows(header, rows, rowBytes,
            opaque ? &CBitmapDecoder::Copy32Opaque : &CBitmapDecoder::Copy32);
}

void CBitmapDecoder::UnpackRows(const BITMAPINFOHEADER& header, RowUnpacker unpack) {
  // Stored rows are padded to 4 bytes; the whole block must be there.
  const int64_t stride = vx::DibStride(m_pImage->m_Width, header.biBitCount);
  WriteRows(header, ReadBlock(vx::SatMul(stride, m_pImage->m_Height)), stride, unpack);
}

void CBitmapDecoder::WriteRows(const BITMAPINFOHEADER& header, const uint8_t* rows, int64_t stride,
                               RowUnpacker unpack) {
  const int32_t width = m_pImage->m_Width;
  const int32_t height = m_pImage->m_Height;
  // Stored row r is picture row height - 1 - r, or row r in a top-down file;
  // m_pLines[0] is the picture's top row.
  const bool topDown = header.biHeight < 0;
  for (int32_t r = 0; r < height; ++r)
    (this->*unpack)(rows + r * stride, width, m_pImage->m_pLines[topDown ? r : height - 1 - r]);
}

bool CBitmapDecoder::ImageIsOneBlock(int64_t rowBytes) const {
  uint8_t* const* lines = m_pImage->m_pLines;
  const int32_t height = m_pImage->m_Height;
  for (int32_t r = 0; r < height; ++r)
    if (lines[height - 1 - r] != lines[height - 1] + r * rowBytes) return false;
  return true;
}

void CBitmapDecoder::Unpack1To8(const uint8_t* src, int32_t count, uint8_t* dst) const {
  const int32_t whole = count / 8;
  for (int32_t i = 0; i < whole; ++i) std::memcpy(dst + 8 * i, kMonochromeBytes.indices[src[i]], 8);
  if (count & 7) std::memcpy(dst + 8 * whole, kMonochromeBytes.indices[src[whole]], count & 7);
}

void CBitmapDecoder::Unpack1To32(const uint8_t* src, int32_t count, uint8_t* dst) const {
  const uint8_t* const palette = m_pPalette.get();
  for (int32_t x = 0; x < count; ++x)
    std::memcpy(dst + 4 * x, palette + 4 * kMonochromeBytes.indices[src[x / 8]][x % 8], 4);
}

void CBitmapDecoder::Unpack4To8(const uint8_t* src, int32_t count, uint8_t* dst) const {
  const int32_t pairs = count / 2;
  for (int32_t i = 0; i < pairs; ++i) {
    dst[2 * i] = src[i] >> 4;
    dst[2 * i + 1] = src[i] & 15;
  }
  if (count & 1) dst[count - 1] = src[pairs] >> 4;
}

// The 32-bit unpackers below take a group of source bytes into locals before
// they store any pixel of the group: as far as the compiler knows, dst may
// alias src and the decoder's fields, so a load after a store could not be
// moved ahead of it and the loop would run one pixel at a time. For the same
// reason the colour table is read through a local pointer.
void CBitmapDecoder::Unpack4To32(const uint8_t* src, int32_t count, uint8_t* dst) const {
  const uint8_t* const palette = m_pPalette.get();
  const int32_t pairs = count / 2;
  int32_t i = 0;
  for (; i + 4 <= pairs; i += 4) {
    uint8_t packed[4];
    std::memcpy(packed, src + i, 4);
    for (int k = 0; k < 4; ++k) {
      std::memcpy(dst + 8 * (i + k), palette + 4 * (packed[k] >> 4), 4);
      std::memcpy(dst + 8 * (i + k) + 4, palette + 4 * (packed[k] & 15), 4);
    }
  }
  for (; i < pairs; ++i) {
    std::memcpy(dst + 8 * i, palette + 4 * (src[i] >> 4), 4);
    std::memcpy(dst + 8 * i + 4, palette + 4 * (src[i] & 15), 4);
  }
  if (count & 1) std::memcpy(dst + 4 * (count - 1), palette + 4 * (src[pairs] >> 4), 4);
}

void CBitmapDecoder::Unpack8To8(const uint8_t* src, int32_t count, uint8_t* dst) const {
  std::memcpy(dst, src, count);
}

void CBitmapDecoder::Unpack8To32(const uint8_t* src, int32_t count, uint8_t* dst) const {
  const uint8_t* const palette = m_pPalette.get();
  int32_t x = 0;
  for (; x + 8 <= count; x += 8) {
    uint8_t indices[8];
    std::memcpy(indices, src + x, 8);
    for (int k = 0; k < 8; ++k) std::memcpy(dst + 4 * (x + k), palette + 4 * indices[k], 4);
  }
  for (; x < count; ++x) std::memcpy(dst + 4 * x, palette + 4 * src[x], 4);
}

void CBitmapDecoder::Unpack555To32(const uint8_t* src, int32_t count, uint8_t* dst) const {
  for (int32_t x = 0; x < count; ++x) {
    const uint32_t v = src[2 * x] | uint32_t{src[2 * x + 1]} << 8;
    dst[4 * x] = Widen5(v & 31);
    dst[4 * x + 1] = Widen5(v >> 5 & 31);
    dst[4 * x + 2] = Widen5(v >> 10 & 31);
    dst[4 * x + 3] = 255;
  }
}

void CBitmapDecoder::Unpack565To32(const uint8_t* src, int32_t count, uint8_t* dst) const {
  for (int32_t x = 0; x < count; ++x) {
    const uint32_t v = src[2 * x] | uint32_t{src[2 * x + 1]} << 8;
    dst[4 * x] = Widen5(v & 31);
    dst[4 * x + 1] = Widen6(v >> 5 & 63);
    dst[4 * x + 2] = Widen5(v >> 11);
    dst[4 * x + 3] = 255;
  }
}

// Four pixels at a time, each taken as four bytes (its own three and the next
// pixel's first) whose fourth becomes an opaque alpha. The group is taken only
// while a pixel follows it, so that nothing past the row is read; the last
// pixels are copied byte by byte.
void CBitmapDecoder::Unpack24To32(const uint8_t* src, int32_t count, uint8_t* dst) const {
  const uint32_t alpha = OpaqueAlphaMask();
  int32_t x = 0;
  for (; x + 4 < count; x += 4) {
    uint32_t pixels[4];
    for (int k = 0; k < 4; ++k) std::memcpy(&pixels[k], src + 3 * (x + k), 4);
    for (int k = 0; k < 4; ++k) {
      pixels[k] |= alpha;
      std::memcpy(dst + 4 * (x + k), &pixels[k], 4);
    }
  }
  for (; x < count; ++x) {
    dst[4 * x] = src[3 * x];
    dst[4 * x + 1] = src[3 * x + 1];
    dst[4 * x + 2] = src[3 * x + 2];
    dst[4 * x + 3] = 255;
  }
}

// The fourth byte is copied as stored: a file with declared alpha whose
// fourth bytes are 0 gives pixels with alpha 0.
void CBitmapDecoder::Copy32(const uint8_t* src, int32_t count, uint8_t* dst) const {
  std::memcpy(dst, src, 4 * static_cast<size_t>(count));
}

void CBitmapDecoder::Copy32Opaque(const uint8_t* src, int32_t count, uint8_t* dst) const {
  const uint32_t alpha = OpaqueAlphaMask();
  for (int32_t x = 0; x < count; ++x) {
    uint32_t pixel;
    std::memcpy(&pixel, src + 4 * x, 4);
    pixel |= alpha;
    std::memcpy(dst + 4 * x, &pixel, 4);
  }
}

const uint8_t* CBitmapDecoder::ReadBlock(int64_t bytes) {
  // ReadBytes refuses a negative count as it refuses a count past the end.
  return m_pSource->ReadBytes(bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : -1);
}
