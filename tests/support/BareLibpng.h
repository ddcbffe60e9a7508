// Bare libpng with the transformations the module's PNG decoder requests for
// a 32-bit destination, reading from memory with one memcpy per request: the
// floor of any libpng-based path in the benchmarks, and their reference
// pixels.
#pragma once

#include <cstddef>
#include <cstdint>

// width × height pixels of blue, green, red and alpha, rows bottom first,
// stride 4 × width, in a block from malloc that the caller frees.
struct LibpngBlock {
  uint8_t* bits;
  int32_t width;
  int32_t height;
  int64_t bytes;
};

// Decodes the PNG file in data. Throws std::runtime_error ("libpng: ...").
LibpngBlock DecodeWithBareLibpng(const uint8_t* data, size_t size);
