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

// A bitmap file: 14-byte file header, info header, channel masks, colour
// table, a gap, pixel data, every field little-endian. The info header is
// written at the size infoSize says: 12 bytes, the OS/2 1.x header (16-bit
// width and height, 3-byte colour entries); 52 bytes or more, the 40-byte
// header, the masks in its own fields (red, green, blue, and alpha from 56
// bytes on), and zero bytes to its size; any other size, the 40-byte header
// followed by the masks. bfSize is the file's size and bfOffBits the offset
// of the pixel data unless OffBits says otherwise.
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
  std::vector<uint32_t> colours;  // colour table entries, 0xRRGGBB
  std::vector<uint8_t> table;     // further colour table bytes as stored
  size_t gap = 0;                 // bytes between the colour table and the pixels
  std::vector<uint8_t> data;      // pixel data as stored

  BmpFile(uint16_t bits, int32_t w, int32_t h) : width(w), height(h), bitCount(bits) {}

  BmpFile& Signature(const std::string& s) { return Set(signature, s); }
  BmpFile& InfoSize(uint32_t size) { return Set(infoSize, size); }
  BmpFile& Compression(uint32_t code) { return Set(compression, code); }
  BmpFile& SizeImage(uint32_t bytes) { return Set(sizeImage, bytes); }
  BmpFile& PelsPerMeter(int32_t pels) { return Set(pelsPerMeter, pels); }
  BmpFile& ClrUsed(uint32_t count) { return Set(clrUsed, count); }
  BmpFile& OffBits(uint32_t offset) { return Set(offBits, std::optional<uint32_t>(offset)); }
  BmpFile& Masks(const std::vector<uint32_t>& m) { return Set(masks, m); }
  // Entries Colour(0) to Colour(count - 1): blue, green, red and (but in an
  // OS/2 1.x file) a reserved byte that must not become alpha.
  BmpFile& Palette(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) colours.push_back(Colour(i));
    return *this;
  }
  // Entries of the given colours, 0xRRGGBB, as Palette writes them.
  BmpFile& Colours(const std::vector<uint32_t>& c) { return Set(colours, c); }
  // A colour table as it stands: 4 bytes an entry.
  BmpFile& Table(const std::vector<uint8_t>& entries) { return Set(table, entries); }
  // Bytes (kPad) between the colour table and the pixel data.
  BmpFile& Gap(size_t bytes) { return Set(gap, bytes); }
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
    std::vector<uint8_t> headers;
    if (infoSize == 12) {
      PutLe32(headers, infoSize);
      PutLe16(headers, static_cast<uint32_t>(width));
      PutLe16(headers, static_cast<uint32_t>(height));
      PutLe16(headers, 1);  // bcPlanes
      PutLe16(headers, bitCount);
    } else {
      PutLe32(headers, infoSize);
      PutLe32(headers, static_cast<uint32_t>(width));
      PutLe32(headers, static_cast<uint32_t>(height));
      PutLe16(headers, 1);  // biPlanes
      PutLe16(headers, bitCount);
      PutLe32(headers, compression);
      PutLe32(headers, sizeImage);
      PutLe32(headers, static_cast<uint32_t>(pelsPerMeter));  // biXPelsPerMeter
      PutLe32(headers, static_cast<uint32_t>(pelsPerMeter));  // biYPelsPerMeter
      PutLe32(headers, clrUsed);
      PutLe32(headers, 0);  // biClrImportant
      const size_t maskFields = infoSize >= 56 ? 4 : infoSize >= 52 ? 3 : 0;
      if (maskFields != 0) {
        for (size_t i = 0; i < maskFields; ++i) PutLe32(headers, i < masks.size() ? masks[i] : 0);
        headers.resize(infoSize, 0);  // colour-space fields
      } else {
        for (uint32_t mask : masks) PutLe32(headers, mask);
      }
    }
    for (uint32_t c : colours) {
      headers.insert(headers.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
      if (infoSize != 12) headers.push_back(0x7F);
    }
    headers.insert(headers.end(), table.begin(), table.end());
    headers.insert(headers.end(), gap, kPad);

    const uint32_t dataOffset = static_cast<uint32_t>(14 + headers.size());
    std::vector<uint8_t> out(signature.begin(), signature.end());
    PutLe32(out, static_cast<uint32_t>(dataOffset + data.size()));
    PutLe32(out, 0);  // bfReserved1, bfReserved2
    PutLe32(out, offBits.value_or(dataOffset));
    out.insert(out.end(), headers.begin(), headers.end());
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
