// BmpFile: builds a Windows bitmap file from its fields, for every test and
// benchmark that needs one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/BytePacking.h"

// Colour i of the tables Palette writes, 0xRRGGBB; distinct for every i and
// unlike the grey ramp a fresh image starts with.
inline uint32_t Colour(uint32_t i) { return i << 16 | (255 - i) << 8 | (i ^ 0x5A); }
// Byte used for row padding: never a pixel, so reading it as one shows.
constexpr uint8_t kPad = 0xEE;

// A bitmap file: 14-byte file header, 40-byte info header (whatever infoSize
// says), channel masks, colour table, pixel data, every field little-endian.
// bfSize is the file's size and bfOffBits the offset of the pixel data
// unless OffBits says otherwise.
struct BmpFile {
  std::string signature = "BM";
  uint32_t infoSize = 40;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t pelsPerMeter = 2835;  // 72 dots per inch
  uint32_t clrUsed = 0;
  std::optional<uint32_t> offBits;
  std::vector<uint32_t> masks;
  std::vector<uint8_t> table;  // colour table as stored
  std::vector<uint8_t> data;   // pixel data as stored

  BmpFile(uint16_t bits, int32_t w, int32_t h) : width(w), height(h), bitCount(bits) {}

  BmpFile& Signature(const std::string& s) { return Set(signature, s); }
  BmpFile& InfoSize(uint32_t size) { return Set(infoSize, size); }
  BmpFile& Compression(uint32_t code) { return Set(compression, code); }
  BmpFile& SizeImage(uint32_t bytes) { return Set(sizeImage, bytes); }
  BmpFile& PelsPerMeter(int32_t pels) { return Set(pelsPerMeter, pels); }
  BmpFile& ClrUsed(uint32_t count) { return Set(clrUsed, count); }
  BmpFile& OffBits(uint32_t offset) { return Set(offBits, std::optional<uint32_t>(offset)); }
  BmpFile& Masks(const std::vector<uint32_t>& m) { return Set(masks, m); }
  // Entries Colour(0) to Colour(count - 1), blue, green, red and a reserved
  // byte that must not become alpha.
  BmpFile& Palette(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t c = Colour(i);
      table.insert(table.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0x7F});
    }
    return *this;
  }
  // A colour table as it stands: 4 bytes an entry.
  BmpFile& Table(const std::vector<uint8_t>& entries) { return Set(table, entries); }
  // Stored rows, first the bottom one (the top one for a negative height);
  // each padded with kPad to a multiple of 4 bytes.
  BmpFile& Rows(const std::vector<std::vector<uint8_t>>& rows) {
    for (const std::vector<uint8_t>& row : rows) {
      data.insert(data.end(), row.begin(), row.end());
      data.insert(data.end(), (4 - row.size() % 4) % 4, kPad);
    }
    return *this;
  }
  // Pixel data as they stand: whole padded rows, a run-length stream, or a
  // cut row block.
  BmpFile& Data(const std::vector<uint8_t>& bytes) {
    data.reserve(data.size() + bytes.size());
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
  }

  std::vector<uint8_t> Bytes() const {
    const uint32_t dataOffset = static_cast<uint32_t>(54 + 4 * masks.size() + table.size());
    std::vector<uint8_t> out(signature.begin(), signature.end());
    PutLe32(out, static_cast<uint32_t>(dataOffset + data.size()));
    PutLe32(out, 0);  // bfReserved1, bfReserved2
    PutLe32(out, offBits.value_or(dataOffset));
    PutLe32(out, infoSize);
    PutLe32(out, static_cast<uint32_t>(width));
    PutLe32(out, static_cast<uint32_t>(height));
    PutLe16(out, 1);  // biPlanes
    PutLe16(out, bitCount);
    PutLe32(out, compression);
    PutLe32(out, sizeImage);
    PutLe32(out, static_cast<uint32_t>(pelsPerMeter));  // biXPelsPerMeter
    PutLe32(out, static_cast<uint32_t>(pelsPerMeter));  // biYPelsPerMeter
    PutLe32(out, clrUsed);
    PutLe32(out, 0);  // biClrImportant
    for (uint32_t mask : masks) PutLe32(out, mask);
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }

 private:
  template <class Field, class Value>
  BmpFile& Set(Field& field, const Value& value) {
    field = value;
    return *this;
  }
};
