// PNG test pictures: a model of a picture's samples, files written from it
// with libpng's writer or chunk by chunk, the pixels the decoder must give
// for it, and decoding from memory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class CBitmapImage;

// PNG colour types, as in the file header.
enum : int {
  kGrey = 0,
  kRgb = 2,
  kPalette = 3,
  kGreyAlpha = 4,
  kRgbAlpha = 6,
};

struct PngColour {
  uint8_t red, green, blue;
};

// A picture as a PNG file stores it: samples at the file's bit depth.
struct PngPicture {
  int width = 0;
  int height = 0;
  int bitDepth = 8;
  int colorType = kGrey;
  bool interlaced = false;
  std::vector<uint16_t> samples;  // top row first, channels interleaved per pixel
  std::vector<PngColour> palette;
  std::vector<uint8_t> paletteAlpha;                   // tRNS of a palette picture
  std::optional<std::array<uint16_t, 3>> transparent;  // tRNS of a grey ([0]) or RGB picture

  int Channels() const;
  uint16_t Sample(int x, int y, int channel) const;
};

// A width × height picture whose samples run through the levels of the
// bit depth in a fixed pseudo-random order. Palette pictures get a palette
// of distinct colours (200 entries at 8 bits, 2^depth below).
PngPicture MakePicture(int colorType, int bitDepth, int width, int height, bool interlaced);
// Adds a tRNS chunk: a grey level or colour that occurs in the picture, or
// alpha values for the first palette entries (fewer than the palette has).
void AddTransparency(PngPicture& picture);

// Ancillary chunks that the writer adds around the image data.
struct PngExtras {
  bool text = false;      // tEXt before the image data, zTXt and iTXt after it
  bool metadata = false;  // gAMA, cHRM, sBIT, bKGD, pHYs and tIME before it
};

// The picture written by libpng's writer.
std::vector<uint8_t> WritePng(const PngPicture& picture, const PngExtras& extras = {});

// Files made chunk by chunk.
std::vector<uint8_t> PngSignature();
void AppendChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data);
std::vector<uint8_t> IhdrData(uint32_t width, uint32_t height, int bitDepth, int colorType);
void AppendUint32(std::vector<uint8_t>& bytes, uint32_t value);
// Offset of the first chunk of the given type (its length field), or
// std::string::npos.
size_t FindChunk(const std::vector<uint8_t>& file, const char* type);

// What the decoder must give: a 32-bit pixel (blue, green, red, fourth
// byte), the byte of an 8-bit pixel of a grey or palette picture, and the
// colour-table entries of such an 8-bit image.
std::array<uint8_t, 4> ExpectedBgra(const PngPicture& picture, int x, int y);
uint8_t ExpectedIndex(const PngPicture& picture, int x, int y);
std::array<uint8_t, 4> ExpectedTableEntry(const PngPicture& picture, int entry);

// Compare a decoded image with the picture: format, alpha flag, every
// pixel and, for 8 bits, all 256 colour-table entries.
::testing::AssertionResult Holds32BitPicture(const CBitmapImage& image, const PngPicture& picture);
::testing::AssertionResult Holds8BitPicture(const CBitmapImage& image, const PngPicture& picture);

// Decodes the bytes through a CInputSource attached to them.
void DecodePng(const std::vector<uint8_t>& file, CBitmapImage& image, int32_t bitsPerPixel);

struct DecodeFailure {
  int32_t code;
  std::string text;
};
// The CTextException a decode raises, or nothing when it succeeds.
std::optional<DecodeFailure> DecodeError(const std::vector<uint8_t>& file, CBitmapImage& image,
                                         int32_t bitsPerPixel);
std::optional<DecodeFailure> DecodeError(const std::vector<uint8_t>& file, int32_t bitsPerPixel);

bool operator==(const DecodeFailure& a, const DecodeFailure& b);
std::ostream& operator<<(std::ostream& out, const DecodeFailure& failure);
