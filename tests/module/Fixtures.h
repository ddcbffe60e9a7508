// Small input files for the end-to-end tests, written by the tests
// themselves: a PNG and a bitmap with known pixels, and one file of each kind
// that the module refuses.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TextException.h"
#include "support/BmpFile.h"
#include "support/DecoderErrorText.h"
#include "support/PngFile.h"
#include "support/TempDir.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// A 3 × 2 RGBA picture, red, green, blue, alpha per pixel, top row first.
constexpr int kPngWidth = 3;
constexpr int kPngHeight = 2;
inline const Bytes& PngRgba() {
  static const Bytes rgba = {
      255, 0,  0,  255, 0,   255, 0,  128, 0, 0, 255, 0,  // top row
      10,  20, 30, 40,  200, 100, 50, 255, 1, 2, 3,   4,  // bottom row
  };
  return rgba;
}

// The DIB section that picture decodes to: bottom row first, each pixel
// blue, green, red, alpha.
inline Bytes PngSectionBytes() {
  const Bytes& rgba = PngRgba();
  Bytes bgra;
  for (int y = kPngHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kPngWidth; ++x) {
      const uint8_t* p = &rgba[(y * kPngWidth + x) * 4];
      bgra.insert(bgra.end(), {p[2], p[1], p[0], p[3]});
    }
  }
  return bgra;
}

// width × height RGBA pixels (top row first) as the bytes of an RGBA PNG.
inline Bytes PngBytes(int width, int height, const Bytes& rgba) {
  PngPicture picture;
  picture.width = width;
  picture.height = height;
  picture.colorType = kRgbAlpha;
  picture.samples.assign(rgba.begin(), rgba.end());
  return ::WritePng(picture);
}

// Writes the RGBA picture above as a PNG file; returns its path.
inline std::string WritePng(const TempDir& dir, const std::string& name) {
  return dir.Write(name, PngBytes(kPngWidth, kPngHeight, PngRgba()));
}

// width × height pixels of one colour.
inline Bytes SolidRgba(int width, int height, uint8_t red, uint8_t green, uint8_t blue,
                       uint8_t alpha) {
  Bytes rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = red;
    rgba[i + 1] = green;
    rgba[i + 2] = blue;
    rgba[i + 3] = alpha;
  }
  return rgba;
}

// Reads a PNG file as RGBA; empty when it cannot be read.
inline Bytes ReadPngRgba(const std::string& path, int* width, int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  Bytes rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return rgba;
}

// A 2 × 2 uncompressed 24-bit Windows bitmap.
inline Bytes Bitmap24() {
  return BmpFile(24, 2, 2)
      .SizeImage(16)
      .PelsPerMeter(0)
      .Data({
          255, 0, 0, 255, 255, 255, 0, 0,  // bottom row: blue, white; padded to 8 bytes
          0, 0, 255, 0, 255, 0, 0, 0,      // top row: red, green
      })
      .Bytes();
}

// Its section: the rows in the same order, four bytes a pixel, alpha 255.
inline Bytes Bitmap24SectionBytes() {
  return {255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 255, 0, 255};
}

// Its pixels as RGBA, top row first.
inline Bytes Bitmap24Rgba() {
  return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
}

// Files of kinds the module recognises and refuses, and of no kind at all.
inline Bytes Jpeg() { return {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}; }
inline Bytes Tiff() { return {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}; }
inline Bytes Tga() {
  Bytes header(18 + 3, 0);
  header[2] = 2;    // uncompressed true colour
  header[12] = 1;   // width
  header[14] = 1;   // height
  header[16] = 24;  // pixel depth
  return header;
}
inline Bytes Pict() {
  Bytes pict(600, 0);
  const uint8_t version2[] = {0x00, 0x11, 0x02, 0xFF};  // after header, size and frame
  std::memcpy(&pict[522], version2, sizeof version2);
  return pict;
}
inline Bytes Text() {
  const std::string text = "This is a plain text file, not an image.\n";
  return Bytes(text.begin(), text.end());
}

// A refused input: its bytes (none: the file is missing), code and text.
struct Refusal {
  const char* name;
  Bytes bytes;
  bool missing;
  int32_t code;
};

inline std::vector<Refusal> Refusals() {
  return {
      {"jpeg", Jpeg(), false, DERR_UNSUPPORTED},  {"tiff", Tiff(), false, DERR_UNSUPPORTED},
      {"tga", Tga(), false, DERR_UNSUPPORTED},    {"pict", Pict(), false, DERR_UNSUPPORTED},
      {"text", Text(), false, DERR_UNRECOGNISED}, {"missing", {}, true, DERR_OPEN_FAILED},
  };
}

// The text a refusal raises for the file at path.
inline std::string RefusalText(const Refusal& refusal, const std::string& path) {
  if (refusal.missing) return OpeningFailedText(path);
  return DecoderErrorText(refusal.code == DERR_UNSUPPORTED ? kTypeNotCompiledText
                                                           : kUnknownFileTypeText);
}

}  // namespace fixtures
