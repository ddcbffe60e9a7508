// Writes small Windows bitmap files from their fields, and decodes them from
// memory, for the bitmap decoder's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "BitmapDecoder.h"
#include "InputSource.h"
#include "PackedDibImage.h"
#include "TextException.h"

// Colour i of the tables the builder writes, 0xRRGGBB; distinct for every i
// and unlike the grey ramp a fresh image starts with.
inline uint32_t Colour(uint32_t i) { return i << 16 | (255 - i) << 8 | (i ^ 0x5A); }
// The same as a decoded 32-bit pixel, 0xAARRGGBB.
inline uint32_t Opaque(uint32_t i) { return 0xFF000000 | Colour(i); }
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
// Byte used for row padding: never a pixel, so reading it as one shows.
constexpr uint8_t kPad = 0xEE;

// A bitmap file: 14-byte file header, 40-byte info header (whatever infoSize
// says), channel masks, colour table, pixel data. Every multi-byte field is
// written little-endian.
struct BmpFile {
  std::string signature = "BM";
  uint32_t infoSize = 40;
  int32_t width = 1;
  int32_t height = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  // Points past the end of the file: the decoder must not consult it.
  uint32_t offBits = 0x7FFFFFF0;
  std::vector<uint32_t> masks;
  std::vector<uint8_t> table;  // colour table as stored
  std::vector<uint8_t> data;   // pixel data as stored

  BmpFile(uint16_t bits, int32_t w, int32_t h) : width(w), height(h), bitCount(bits) {}

  BmpFile& Signature(const std::string& s) {
    signature = s;
    return *this;
  }
  BmpFile& InfoSize(uint32_t size) {
    infoSize = size;
    return *this;
  }
  BmpFile& Compression(uint32_t code) {
    compression = code;
    return *this;
  }
  BmpFile& ClrUsed(uint32_t count) {
    clrUsed = count;
    return *this;
  }
  BmpFile& Masks(const std::vector<uint32_t>& m) {
    masks = m;
    return *this;
  }
  // Entries Colour(0) to Colour(count - 1), blue, green, red and a reserved
  // byte that must not become alpha.
  BmpFile& Palette(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t c = Colour(i);
      table.insert(table.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0x7F});
    }
    return *this;
  }
  // Stored rows, first the bottom one (the top one for a negative height);
  // each padded with kPad to a multiple of 4 bytes.
  BmpFile& Rows(const std::vector<std::vector<uint8_t>>& rows) {
    for (const std::vector<uint8_t>& row : rows) {
      data.insert(data.end(), row.begin(), row.end());
      data.insert(data.end(), (4 - row.size() % 4) % 4, kPad);
    }
    return *this;
  }
  // Pixel data as they stand: a run-length stream, or a cut row block.
  BmpFile& Data(const std::vector<uint8_t>& bytes) {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out(signature.begin(), signature.end());
    const size_t size = 54 + 4 * masks.size() + table.size() + data.size();
    Put32(out, static_cast<uint32_t>(size));
    Put32(out, 0);  // bfReserved1, bfReserved2
    Put32(out, offBits);
    Put32(out, infoSize);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);  // biPlanes
    Put16(out, bitCount);
    Put32(out, compression);
    Put32(out, 0);     // biSizeImage
    Put32(out, 2835);  // biXPelsPerMeter
    Put32(out, 2835);  // biYPelsPerMeter
    Put32(out, clrUsed);
    Put32(out, 0);  // biClrImportant
    for (uint32_t mask : masks) Put32(out, mask);
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
  }

  static void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
  }
  static void Put32(std::vector<uint8_t>& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }
};

// Decodes bytes at the requested depth into image, from a heap block of
// exactly their size, so that the sanitizer sees any read past the end.
inline void DecodeBytes(const std::vector<uint8_t>& bytes, int32_t request, CBitmapImage* image) {
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
  std::copy(bytes.begin(), bytes.end(), block.get());
  CInputSource source;
  source.Attach("memory", block.get(), static_cast<int32_t>(bytes.size()));
  CBitmapDecoder decoder;
  decoder.Decode(&source, image, request);
}

// The exception a decode raises; a test failure when it raises none.
inline CTextException DecodeFailure(const std::vector<uint8_t>& bytes, int32_t request,
                                    CBitmapImage* image) {
  try {
    DecodeBytes(bytes, request, image);
  } catch (const CTextException& e) {
    return e;
  }
  ADD_FAILURE() << "decoding did not fail";
  return CTextException(0, "");
}

// Every pixel, top row first: 0xAARRGGBB at 32 bits, the index at 8 bits.
inline std::vector<uint32_t> Pixels(const CBitmapImage& image) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < image.m_Height; ++y) {
    const uint8_t* line = image.m_pLines[y];
    for (int32_t x = 0; x < image.m_Width; ++x) {
      if (image.m_BitsPerPixel == 32) {
        const uint8_t* p = line + 4 * x;
        pixels.push_back(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                         uint32_t{p[3]} << 24);
      } else {
        pixels.push_back(line[x]);
      }
    }
  }
  return pixels;
}

// Entry i of an image's colour table, 0xAARRGGBB.
inline uint32_t ColourEntry(const CBitmapImage& image, uint32_t i) {
  const uint8_t* e = image.m_pColorTable + 4 * i;
  return uint32_t{e[0]} | uint32_t{e[1]} << 8 | uint32_t{e[2]} << 16 | uint32_t{e[3]} << 24;
}

// One decoding case: a file, a requested depth, and the image it must give.
struct DecodeCase {
  const char* name;
  BmpFile file;
  int32_t request;
  uint16_t depth;
  int32_t width, height;
  std::vector<uint32_t> pixels;  // top row first
};

inline std::ostream& operator<<(std::ostream& out, const DecodeCase& c) { return out << c.name; }

inline void ExpectDecodes(const DecodeCase& c) {
  CPackedDibImage image;
  try {
    DecodeBytes(c.file.Bytes(), c.request, &image);
  } catch (const CTextException& e) {
    FAIL() << "code " << e.GetCode() << ": " << e.GetText();
  }
  EXPECT_EQ(image.m_BitsPerPixel, c.depth);
  EXPECT_EQ(image.m_Width, c.width);
  EXPECT_EQ(image.m_Height, c.height);
  EXPECT_EQ(Pixels(image), c.pixels);
}

// A file that must fail, with its code, its exact text, and the image's
// format afterwards (depth 0: not checked).
struct FailCase {
  const char* name;
  BmpFile file;
  int32_t request;
  int32_t code;
  std::string text;
  uint16_t depth;
  int32_t width, height;
};

inline std::ostream& operator<<(std::ostream& out, const FailCase& c) { return out << c.name; }

// The text FailDecode makes of a message.
inline std::string DecoderError(const std::string& message) {
  return "Decoder error: " + message + "\n";
}

inline void ExpectFails(const FailCase& c) {
  CPackedDibImage image;  // 16 × 16 at 8 bits until a decode creates it anew
  const CTextException e = DecodeFailure(c.file.Bytes(), c.request, &image);
  EXPECT_EQ(e.GetCode(), c.code);
  EXPECT_EQ(std::string(e.GetText()), c.text);
  if (c.depth == 0) return;
  EXPECT_EQ(image.m_BitsPerPixel, c.depth);
  EXPECT_EQ(image.m_Width, c.width);
  EXPECT_EQ(image.m_Height, c.height);
}

// Names the generated tests after their cases.
struct CaseName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return info.param.name;
  }
};
