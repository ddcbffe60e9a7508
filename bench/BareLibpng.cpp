// Bare libpng's decode at 32 bits from memory.
#include "BareLibpng.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Decodes a PNG held in memory into 32-bit rows, bottom row first, using libpng's own
// transformations. The overload without a destination passes malloc and free to the other, which
// does the work: it reads the header, picks transformations by colour type, obtains the block and
// has libpng fill it through row pointers. Input arrives through a callback that advances a reader
// on the decoder's stack, and errors leave as exceptions while a local owner cleans up.
struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // position never passes size, so the subtraction cannot wrap, whereas position + length might.
  if (length > reader->size - reader->position) png_error(png, "Read Error");
  std::memcpy(out, reader->data + reader->position, length);
  reader->position += length;
}

// libpng requires that its error handler does not return; throwing meets that.
[[noreturn]] void ThrowPngError(png_structp, png_const_charp message) {
  throw std::runtime_error(std::string("libpng: ") + message);
}
void IgnorePngWarning(png_structp, png_const_charp) {}

uint8_t* ObtainFromMalloc(int32_t width, int32_t height, void*) {
  return static_cast<uint8_t*>(
      std::malloc(size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(height)));
}
void ReleaseToFree(uint8_t* bits, void*) { std::free(bits); }

}  // namespace

LibpngBlock DecodeWithBareLibpng(const uint8_t* data, size_t size) {
  return DecodeWithBareLibpng(data, size, {ObtainFromMalloc, ReleaseToFree, nullptr});
}

LibpngBlock DecodeWithBareLibpng(const uint8_t* data, size_t size,
                                 const LibpngDestination& destination) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ThrowPngError, IgnorePngWarning);
  if (png == nullptr) throw std::runtime_error("png_create_read_struct failed");
  png_infop info = png_create_info_struct(png);
  // Runs on every exit, including a null info. It points at the png and info variables, and frees
  // bits only while the pointer is still set.
  struct Owner {
    png_structp* png;
    png_infop* info;
    const LibpngDestination& destination;
    uint8_t* bits = nullptr;
    ~Owner() {
      png_destroy_read_struct(png, info, nullptr);
      if (bits != nullptr) destination.release(bits, destination.context);
    }
  } owner{&png, &info, destination};
  if (info == nullptr) throw std::runtime_error("png_create_info_struct failed");

  MemoryReader reader{data, size, 0};
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
  bool alpha = false;
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      png_set_gray_to_rgb(png);
      png_set_expand(png);
      break;
    case PNG_COLOR_TYPE_PALETTE:
      png_set_expand(png);
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(png);
      png_set_expand(png);
      alpha = true;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      alpha = true;
      break;
    default:  // RGB: its tRNS colour becomes alpha, the alpha flag stays off
      if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) png_set_tRNS_to_alpha(png);
      break;
  }
  png_set_bgr(png);
  // A palette with tRNS has already been expanded to four channels here, and libpng adds the
  // filler only to pixels without alpha.
  if (!alpha) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) png_set_packing(png);

  const size_t stride = size_t{width} * 4;
  const int64_t bytes = static_cast<int64_t>(stride) * height;
  owner.bits = destination.obtain(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                  destination.context);
  if (owner.bits == nullptr) throw std::runtime_error("out of memory");
  std::vector<png_bytep> rows(height);
  // Flips the picture: at width 2 and height 3 the stride is 8, so row 0 starts at byte 16 and row
  // 2 at byte 0.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = owner.bits + (height - 1 - y) * stride;
  // Handles interlaced files too, whose passes revisit rows, so all row pointers must exist
  // beforehand.
  png_read_image(png, rows.data());
  // Still reads the chunks after the pixels; an error there throws while the owner holds the
  // block, which is then released.
  png_read_end(png, info);
  LibpngBlock block{owner.bits, static_cast<int32_t>(width), static_cast<int32_t>(height), bytes};
  // Hands the block to the caller; otherwise the owner would release it on return.
  owner.bits = nullptr;
  return block;
}
