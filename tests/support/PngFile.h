// PNG files for the tests and benchmarks: a model of a picture's samples,
// the file libpng's writer makes of it, and files made chunk by chunk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

// Samples per pixel of a colour type.
int PngChannels(int colorType);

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
// In a 16-bit grey or RGB picture a pixel then differs from the key in the
// low byte of one sample only.
void AddTransparency(PngPicture& picture);

// Every colour type at every bit depth, plain and interlaced, each without
// and, where the type allows it, with tRNS.
struct PngLayout {
  int colorType;
  int bitDepth;
  bool interlaced;
  bool transparency;
};
std::vector<PngLayout> AllPngLayouts();
void PrintTo(const PngLayout& layout, std::ostream* out);

// Ancillary chunks that the writer adds around the image data.
struct PngExtras {
  bool text = false;      // tEXt before the image data, zTXt and iTXt after it
  bool metadata = false;  // gAMA, cHRM, sBIT, bKGD, pHYs and tIME before it
};

// The picture written by libpng's writer.
std::vector<uint8_t> WritePng(const PngPicture& picture, const PngExtras& extras = {});

// Files made chunk by chunk.
std::vector<uint8_t> PngSignature();
// A chunk of data and its checksum; its length field says declaredLength
// when given (a chunk that claims more than it holds).
void AppendChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data);
void AppendChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data,
                 uint32_t declaredLength);
std::vector<uint8_t> IhdrData(uint32_t width, uint32_t height, int bitDepth, int colorType);
// Signature, IHDR, one IDAT of the deflated rows (each its filter byte and
// samples) and IEND: pictures of any size, past the sides libpng's writer
// allows.
std::vector<uint8_t> DeflatedPng(uint32_t width, uint32_t height, int bitDepth, int colorType,
                                 const std::vector<uint8_t>& rows);
// The rows of a picture without interlacing, palette or tRNS for
// DeflatedPng: each its filter byte 0, then its samples in the file's layout.
std::vector<uint8_t> UnfilteredRows(const PngPicture& picture);

// A zlib stream that reaches back further than its header says it may: an
// RGB picture whose row y repeats row y - 2 (rows of 1,200 bytes apart from
// the first two), deflated with the whole window, in a file whose header
// claims 2^windowBits bytes (8 to 11). zlib fails it when it inflates with
// the window claimed.
PngPicture RepeatingRowsPicture(int height);
std::vector<uint8_t> ClaimingWindowPng(const PngPicture& picture, int windowBits);
// Rewrites the zlib header of the first IDAT to claim a window of
// 2^windowBits bytes (8 to 15), and that chunk's checksum.
void ClaimInflateWindow(std::vector<uint8_t>& file, int windowBits);

// A 255 × 100 8-bit grey picture of zeros whose zlib stream (one block of
// the fixed codes) copies one match over the distance code given, 30 or 31:
// codes the format reserves, which zlib refuses ("invalid distance code")
// and libdeflate reads as code 29's distances. Checksums all right.
std::vector<uint8_t> ReservedDistanceCodePng(int distanceCode);

// The file with the first chunk of the type holding data (its checksum
// new), or without that chunk.
std::vector<uint8_t> WithChunkData(const std::vector<uint8_t>& file, const char* type,
                                   const std::vector<uint8_t>& data);
std::vector<uint8_t> WithoutChunk(const std::vector<uint8_t>& file, const char* type);
// Offset of the first chunk of the given type (its length field), or
// std::string::npos.
size_t FindChunk(const std::vector<uint8_t>& file, const char* type);
