// Encoders for the benchmark inputs: PNG through libpng's writer, and Windows
// bitmaps (uncompressed 1, 4, 8, 24 and 32 bits, RLE4 and RLE8).
#pragma once

#include <cstdint>
#include <vector>

#include "Pictures.h"
#include "support/BytePacking.h"

// How a PNG file stores a picture: RGB or RGBA of 8 bits a sample; grey of
// 8 bits, the red samples of a grey picture (ToGrey); RGB of 16 bits a
// sample, each the picture's 8-bit sample as its high byte and a low byte
// that runs with the position (so that a decoder that does not keep the
// high byte shows).
enum class PngKind { kRgb, kRgba, kGrey, kRgb16 };

// A PNG file of picture, zlib's default level and libpng's default filter
// choice; Adam7-interlaced when interlaced is set.
Bytes EncodePng(const RgbaPicture& picture, PngKind kind, bool interlaced);
// A palette PNG (colour type 3, 8 bits) of picture.
Bytes EncodePng(const IndexedPicture& picture);

// A bitmap of 24 or 32 bits; the fourth byte of a 32-bit pixel is the alpha.
Bytes EncodeBitmap(const RgbaPicture& picture, int32_t bitsPerPixel);
// A bitmap of 1, 4 or 8 bits, uncompressed, or run-length coded for 4 and
// 8 bits (BI_RLE4, BI_RLE8) when rle is set.
Bytes EncodeBitmap(const IndexedPicture& picture, int32_t bitsPerPixel, bool rle);

// What a decode at 32 bits must give for picture: blue, green, red, alpha,
// rows bottom first. opaque forces the alpha to 255.
Bytes BottomUpBgra(const RgbaPicture& picture, bool opaque);
