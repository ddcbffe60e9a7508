// Deterministic test pictures for the benchmarks: a photo-like picture, a flat
// user-interface skin, a palette picture and icons, and the reductions of a
// picture to fewer colours that bitmaps of 1, 4 and 8 bits store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A picture of width × height pixels, rows top first, 4 bytes a pixel in the
// order red, green, blue, alpha.
struct RgbaPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;

  const uint8_t* Pixel(int32_t x, int32_t y) const {
    return &pixels[(static_cast<size_t>(y) * width + x) * 4];
  }
};

// A picture of colour indices, rows top first, one byte a pixel, and its
// colour table of red, green, blue triples.
struct IndexedPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> palette;  // 3 bytes an entry

  int32_t Colors() const { return static_cast<int32_t>(palette.size() / 3); }
};

// Smooth shapes and gradients with a little sensor-like noise; the alpha
// channel fades towards the corners (opaque where withAlpha is false).
RgbaPicture MakePhoto(int32_t width, int32_t height, bool withAlpha);
// Large single-colour panels, bars, buttons with borders and lines of
// text-like marks, in at most 16 colours; opaque.
RgbaPicture MakeSkin(int32_t width, int32_t height);
// An anti-aliased disc with a radial gradient on a transparent ground.
RgbaPicture MakeIcon(int32_t size);
// A 256-colour picture: a smooth field through a colour wheel, with noise.
IndexedPicture MakePalettePicture(int32_t width, int32_t height);

// The colours of picture exactly, when it has at most maxColors of them (the
// alpha channel is dropped); otherwise an empty picture.
IndexedPicture ExactColors(const RgbaPicture& picture, int32_t maxColors);
// 256 colours: 3 bits red, 3 green, 2 blue, with ordered dithering.
IndexedPicture Dither332(const RgbaPicture& picture);
// 16 grey levels with ordered dithering.
IndexedPicture DitherGrey16(const RgbaPicture& picture);
// Black and white (entries 0 and 1) by the luminance, dithered or cut at
// the middle.
IndexedPicture ToBlackAndWhite(const RgbaPicture& picture, bool dither);
// The picture in grey: red, green and blue each pixel's luminance, rounded;
// the alpha kept.
RgbaPicture ToGrey(const RgbaPicture& picture);
// The picture an indexed picture stands for, opaque.
RgbaPicture Expand(const IndexedPicture& picture);
