// CBitmapDecoder: headers, colour table and the uncompressed row unpackers.
#include "BitmapDecoder.h"

#include <cstdlib>
#include <cstring>

#include "BitmapImage.h"
#include "DibSize.h"
#include "InputSource.h"
#include "TextException.h"

namespace {

// bfType: the letters B and M read as a little-endian 16-bit value.
constexpr uint16_t kBitmapSignature = 0x4D42;
// The one info header this decoder reads: BITMAPINFOHEADER.
constexpr uint32_t kInfoHeaderSize = 40;
// Entries of the work colour table.
constexpr uint32_t kPaletteEntries = kPaletteBytes / 4;

// The only channel layout a 32-bit file with masks may have: red, green, blue
// and (when a fourth mask is given) alpha, each a byte of its own, so that the
// rows are the plain blue, green, red, alpha copy.
constexpr uint32_t kStandardMasks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

// 1-bit pixels at 32 bits are black and white whatever the colour table says.
constexpr uint8_t kMonochrome[2][4] = {{0, 0, 0, 255}, {255, 255, 255, 255}};

// Every byte of 1-bit data unpacked: its eight pixels, high bit first, as
// indices (for 8-bit destinations) and as black and white pixels (for 32-bit
// ones), so that the unpackers copy one entry per source byte instead of
// shifting out each bit. Built at compile time.
struct MonochromeBytes {
  uint8_t indices[256][8];
  uint8_t pixels[256][8][4];
};

constexpr MonochromeBytes MakeMonochromeBytes() {
  MonochromeBytes table{};
  for (int value = 0; value < 256; ++value) {
    for (int bit = 0; bit < 8; ++bit) {
      const int index = (value >> (7 - bit)) & 1;
      table.indices[value][bit] = static_cast<uint8_t>(index);
      for (int channel = 0; channel < 4; ++channel)
        table.pixels[value][bit][channel] = kMonochrome[index][channel];
    }
  }
  return table;
}

constexpr MonochromeBytes kMonochromeBytes = MakeMonochromeBytes();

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
  if (header.biWidth <= 0)
    CImageDecoder::FailDecode(DERR_FORMAT, "Bitmap decoder: Width is not positive.");
  if (header.biHeight == 0 || header.biHeight == INT32_MIN)
    CImageDecoder::FailDecode(DERR_FORMAT, "Bitmap decoder: Height is zero or out of range.");
  if (header.biHeight < 0 && IsRunLength(header))
    CImageDecoder::FailDecode(DERR_FORMAT,
                              "Bitmap decoder: Run-length data cannot be stored top-down.");
}

}  // namespace

CBitmapDecoder::CBitmapDecoder() = default;
CBitmapDecoder::~CBitmapDecoder() = default;

void CBitmapDecoder::DecodeContent() {
  const BITMAPINFOHEADER header = ReadHeaders();
  ChooseDestBpp(header.biBitCount);
  CheckDestination(header);
  // The image is always stored bottom-up; a top-down file only changes which
  // stored row goes where. (A height of INT32_MIN was refused.)
  const int32_t height = std::abs(header.biHeight);
  m_pImage->Create(header.biWidth, height, static_cast<uint16_t>(m_DestBpp), 0);
  if (m_DestBpp == 8) m_pImage->CopyPalette(m_pPalette.get());
  const PixelDecoder decode = ChoosePixelDecoder(header);
  (this->*decode)(header);
  LogTrace(3, "Decoding finished.\n");
}

BITMAPINFOHEADER CBitmapDecoder::ReadHeaders() {
  CInputSource& source = *m_pSource;
  const uint16_t signature = ReadU16(source);
  ReadU32(source);  // bfSize: not used
  // bfReserved1, bfReserved2 and bfOffBits: the pixel data are taken to start
  // right after the colour table, whatever bfOffBits says.
  source.ReadBytes(2 + 2 + 4);
  if (signature != kBitmapSignature)
    FailDecode(DERR_SIGNATURE, "Bitmap decoder: This isn't a bitmap.");
  LogTrace(2, "Bitmap file signature found\n");

  BITMAPINFOHEADER header = {};
  // Tested before the other fields are read, so that a file with a shorter
  // header is refused for what it is even when it is short.
  header.biSize = ReadU32(source);
  if (header.biSize != kInfoHeaderSize)
    FailDecode(DERR_FORMAT, "Bitmap decoder: BITMAPINFOHEADER has wrong size.");
  header.biWidth = ReadS32(source);
  header.biHeight = ReadS32(source);
  header.biPlanes = ReadU16(source);
  header.biBitCount = ReadU16(source);
  header.biCompression = ReadU32(source);
  header.biSizeImage = ReadU32(source);
  header.biXPelsPerMeter = ReadS32(source);
  header.biYPelsPerMeter = ReadS32(source);
  header.biClrUsed = ReadU32(source);
  header.biClrImportant = ReadU32(source);
  CheckDimensions(header);
  LogTrace(2, "Bitmap header is ok.\n");

  if (header.biBitCount <= 8) {
    ReadPalette(header);
  } else {
    SkipChannelMasks(header);
    // Deeper pixels take no colours from a table; one that is there anyway
    // stands before the pixels and is skipped, whatever its count.
    ReadBlock(vx::SatMul(4, header.biClrUsed));
  }
  return header;
}

void CBitmapDecoder::ReadPalette(const BITMAPINFOHEADER& header) {
  LogTrace(3, "Reading palette.\n");
  const uint32_t count = header.biClrUsed != 0 ? header.biClrUsed : 1u << header.biBitCount;
  if (count > kPaletteEntries)
    FailDecode(DERR_FORMAT, "Bitmap decoder: Colour table has more than 256 entries.");
  const uint8_t* entries = ReadBlock(4 * int64_t{count});
  m_pPalette.reset(new uint8_t[kPaletteBytes]);
  // Entries the file does not give are opaque black, so that every index has
  // a defined colour.
  for (uint32_t i = 0; i < kPaletteEntries; ++i) {
    uint8_t* entry = &m_pPalette[4 * i];
    if (i < count) {
      std::memcpy(entry, entries + 4 * i, 3);  // blue, green, red; the reserved byte is dropped
    } else {
      entry[0] = entry[1] = entry[2] = 0;
    }
    entry[3] = 255;
  }
}

void CBitmapDecoder::SkipChannelMasks(const BITMAPINFOHEADER& header) {
  if (header.biBitCount != 32) return;
  const int maskCount = header.biCompression == BI_BITFIELDS        ? 3
                        : header.biCompression == BI_ALPHABITFIELDS ? 4
                                                                    : 0;
  bool standard = true;
  for (int i = 0; i < maskCount; ++i) standard &= ReadU32(*m_pSource) == kStandardMasks[i];
  if (!standard)
    FailDecode(DERR_UNSUPPORTED,
               "Bitmap decoder: Only standard 32-bit channel masks are supported.");
}

void CBitmapDecoder::CheckDestination(const BITMAPINFOHEADER& header) const {
  if (m_DestBpp != 8 && m_DestBpp != 32)
    FailDecode(DERR_UNSUPPORTED,
               "Bitmap decoder: Destination depth must be 8 or 32 bits per pixel.");
  // Deeper pixels have no colour table to index into.
  if (m_DestBpp == 8 && header.biBitCount > 8)
    FailDecode(DERR_UNSUPPORTED,
               "Bitmap decoder: Cannot decode more than 8 bits per pixel into 8 bits.");
}

CBitmapDecoder::PixelDecoder CBitmapDecoder::ChoosePixelDecoder(
    const BITMAPINFOHEADER& header) const {
  const bool runLength = IsRunLength(header);
  switch (header.biBitCount) {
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
    case 24:
      LogTrace(2, "Decoding 24 bit per pixel bitmap.\n");
      return &CBitmapDecoder::Decode24Bpp;
    case 32:
      LogTrace(2, "Decoding 32 bit per pixel bitmap.\n");
      return &CBitmapDecoder::Copy32Bpp;
    default: FailDecode(DERR_FORMAT, "Decoding bmp: Illegal bpp value.");
  }
}

CBitmapDecoder::RowUnpacker CBitmapDecoder::IndexUnpacker(int32_t bitsPerPixel) const {
  const bool to32 = m_DestBpp == 32;
  switch (bitsPerPixel) {
    case 1: return to32 ? &CBitmapDecoder::Unpack1To32 : &CBitmapDecoder::Unpack1To8;
    case 4: return to32 ? &CBitmapDecoder::Unpack4To32 : &CBitmapDecoder::Unpack4To8;
    default: return to32 ? &CBitmapDecoder::Unpack8To32 : &CBitmapDecoder::Unpack8To8;
  }
}

void CBitmapDecoder::DecodeIndexed(const BITMAPINFOHEADER& header) {
  UnpackRows(header, IndexUnpacker(header.biBitCount));
}

void CBitmapDecoder::Decode24Bpp(const BITMAPINFOHEADER& header) {
  UnpackRows(header, &CBitmapDecoder::Unpack24To32);
}

void CBitmapDecoder::Copy32Bpp(const BITMAPINFOHEADER& header) {
  // A bottom-up file over an image whose rows are one bottom-up block, both
  // without padding (32-bit rows never have any), is one copy of the block.
  const int64_t rowBytes = 4 * int64_t{m_pImage->m_Width};
  if (header.biHeight > 0 && ImageIsOneBlock(rowBytes)) {
    const int64_t bytes = vx::SatMul(rowBytes, m_pImage->m_Height);
    const uint8_t* rows = ReadBlock(bytes);
    std::memcpy(m_pImage->m_pLines[m_pImage->m_Height - 1], rows, static_cast<size_t>(bytes));
    return;
  }
  UnpackRows(header, &CBitmapDecoder::Copy32);
}

void CBitmapDecoder::UnpackRows(const BITMAPINFOHEADER& header, RowUnpacker unpack) {
  const int32_t width = m_pImage->m_Width;
  const int32_t height = m_pImage->m_Height;
  // Stored rows are padded to 4 bytes; the whole block must be there.
  const int64_t stride = vx::DibStride(width, header.biBitCount);
  const uint8_t* rows = ReadBlock(vx::SatMul(stride, height));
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
  const int32_t whole = count / 8;
  for (int32_t i = 0; i < whole; ++i) std::memcpy(dst + 32 * i, kMonochromeBytes.pixels[src[i]], 32);
  if (count & 7)
    std::memcpy(dst + 32 * whole, kMonochromeBytes.pixels[src[whole]], 4 * (count & 7));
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

// The fourth byte is copied as stored: a file whose fourth bytes are 0 gives
// pixels with alpha 0.
void CBitmapDecoder::Copy32(const uint8_t* src, int32_t count, uint8_t* dst) const {
  std::memcpy(dst, src, 4 * static_cast<size_t>(count));
}

const uint8_t* CBitmapDecoder::ReadBlock(int64_t bytes) {
  // ReadBytes refuses a negative count as it refuses a count past the end.
  return m_pSource->ReadBytes(bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : -1);
}
