// The Windows timing program's use of the static libpng it is built with:
// writing its input pictures as PNG files, and decoding them with bare
// libpng and the transformations the module's PNG decoder asks for at 32 bits
// (bottom-up blue, green, red, alpha), the floor of the filter's time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Pictures.h"

namespace libpngcodec {

using Bytes = std::vector<uint8_t>;

// 8 bits a sample, zlib's default level, libpng's default filter choice;
// RGB drops the alpha channel. Throws std::runtime_error.
Bytes WritePng(const RgbaPicture& picture, bool withAlpha, bool interlaced);
// A palette PNG (colour type 3, 8 bits).
Bytes WritePng(const IndexedPicture& picture);

// Decodes the PNG file in data into a block from malloc of width × height × 4
// bytes, which the caller frees. Throws std::runtime_error.
uint8_t* Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height);

}  // namespace libpngcodec
