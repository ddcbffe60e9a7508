// The bitmap decoder's tests: their files, decoding them from memory, and
// the tables of cases that must decode or fail.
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
#include "support/BmpFile.h"
#include "support/DecoderErrorText.h"

// The same as a decoded 32-bit pixel, 0xAARRGGBB.
inline uint32_t Opaque(uint32_t i) { return 0xFF000000 | Colour(i); }
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// The files of these tests, with bfOffBits the offset of their pixel data.
inline BmpFile Bmp(uint16_t bits, int32_t width, int32_t height) {
  return BmpFile(bits, width, height);
}

// Decodes bytes at the requested depth into image, from a heap block of
// exactly their size, so that the sanitizer sees any read past the end.
inline void DecodeBytes(const std::vector<uint8_t>& bytes, int32_t request, CBitmapImage* image) {
  const std::unique_ptr<uint8_t[]> block = ExactBlock(bytes);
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
        pixels.push_back(GetLe32(line + 4 * x));
      } else {
        pixels.push_back(line[x]);
      }
    }
  }
  return pixels;
}

// Entry i of an image's colour table, 0xAARRGGBB.
inline uint32_t ColourEntry(const CBitmapImage& image, uint32_t i) {
  return GetLe32(image.m_pColorTable + 4 * i);
}

// One decoding case: a file, a requested depth, and the image it must give,
// written DecodeCase{name, file}.Request(32).Depth(32).Size(3, 1).Pixels({...}).
struct DecodeCase {
  const char* name;
  BmpFile file;
  int32_t request = 0;
  uint16_t depth = 0;
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // top row first

  DecodeCase(const char* caseName, const BmpFile& caseFile) : name(caseName), file(caseFile) {}
  DecodeCase& Request(int32_t bitsPerPixel) { return request = bitsPerPixel, *this; }
  DecodeCase& Depth(uint16_t bitsPerPixel) { return depth = bitsPerPixel, *this; }
  DecodeCase& Size(int32_t w, int32_t h) { return width = w, height = h, *this; }
  DecodeCase& Pixels(const std::vector<uint32_t>& p) { return pixels = p, *this; }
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

// A file that must fail at a requested depth, with its code, its exact text
// and the image's format afterwards (no Depth: not checked), written
// FailCase{name, file}.Request(32).Fails(code, text).Depth(8).Size(16, 16).
struct FailCase {
  const char* name;
  BmpFile file;
  int32_t request = 0;
  int32_t code = 0;
  std::string text;
  uint16_t depth = 0;
  int32_t width = 0, height = 0;

  FailCase(const char* caseName, const BmpFile& caseFile) : name(caseName), file(caseFile) {}
  FailCase& Request(int32_t bitsPerPixel) { return request = bitsPerPixel, *this; }
  FailCase& Fails(int32_t c, const std::string& t) { return code = c, text = t, *this; }
  FailCase& Depth(uint16_t bitsPerPixel) { return depth = bitsPerPixel, *this; }
  FailCase& Size(int32_t w, int32_t h) { return width = w, height = h, *this; }
};

inline std::ostream& operator<<(std::ostream& out, const FailCase& c) { return out << c.name; }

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
