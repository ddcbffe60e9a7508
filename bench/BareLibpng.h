// Bare libpng making the module's 32-bit layout with its own transformations
// (grey to RGB, BGR, filler; the module lays its rows out itself), reading
// from memory with one memcpy per request: the floor of any libpng-based
// path in the benchmarks, and their reference pixels.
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

// Where the pixels go: obtain gives a block for width × height pixels
// (stride 4 × width) or null, release takes it back should the decode fail.
struct LibpngDestination {
  uint8_t* (*obtain)(int32_t width, int32_t height, void* context);
  void (*release)(uint8_t* bits, void* context);
  void* context;
};

// Decodes the PNG file in data into a block from malloc, or into the
// destination's. Throws std::runtime_error ("libpng: ...").
LibpngBlock DecodeWithBareLibpng(const uint8_t* data, size_t size);
LibpngBlock DecodeWithBareLibpng(const uint8_t* data, size_t size,
                                 const LibpngDestination& destination);
