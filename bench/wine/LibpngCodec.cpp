// Writing and bare decoding of PNG files with libpng.
#include "LibpngCodec.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace libpngcodec {
namespace {

// libpng requires that its error callback does not return. Throwing leaves through libpng's
// frames, and the Owner in Write or Decode then releases the libpng structures on the way out.
[[noreturn]] void ThrowPngError(png_structp, png_const_charp message) {
  throw std::runtime_error(std::string("libpng: ") + message);
}
// Given in place of null, which would make libpng print its warnings to standard error.
void IgnorePngWarning(png_structp, png_const_charp) {}

void AppendToBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// A null flush callback would select libpng's default, which treats the I/O pointer as a FILE;
// here it points to a Bytes.
void FlushNothing(png_structp) {}

// position never passes size, so the subtraction in ReadFromMemory cannot wrap.
struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // Compares with what is left: at position 8 of 10 bytes, a request for 4 exceeds the remaining 2
  // and ends in ThrowPngError.
  if (length > reader->size - reader->position) png_error(png, "Read Error");
  std::memcpy(out, reader->data + reader->position, length);
  reader->position += length;
}

// rows: top row first, in the file's layout.
Bytes Write(int32_t width, int32_t height, int colorType, bool interlaced,
            std::vector<png_bytep>* rows, const std::vector<png_color>* palette) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ThrowPngError, IgnorePngWarning);
  if (png == nullptr) throw std::runtime_error("png_create_write_struct failed");
  png_infop info = png_create_info_struct(png);
  // Holds the addresses of png and info, so it also cleans up when info is null or a later call
  // throws.
  struct Owner {
    png_structp* png;
    png_infop* info;
    ~Owner() { png_destroy_write_struct(png, info); }
  } owner{&png, &info};
  if (info == nullptr) throw std::runtime_error("png_create_info_struct failed");
  Bytes out;
  png_set_write_fn(png, &out, AppendToBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette != nullptr)
    png_set_PLTE(png, info, palette->data(), static_cast<int>(palette->size()));
  // png_write_png takes the header from info and the pixels from these row pointers, so both must
  // be set before it runs.
  png_set_rows(png, info, rows->data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  return out;
}

}  // namespace

Bytes WritePng(const RgbaPicture& picture, bool withAlpha, bool interlaced) {
  const size_t channels = withAlpha ? 4 : 3;
  const size_t pixels = static_cast<size_t>(picture.width) * picture.height;
  std::vector<uint8_t> packed(pixels * channels);
  // Copying three of four bytes drops alpha: for RGB, pixel 2 goes from bytes 8 to 10 into bytes 6
  // to 8.
  for (size_t i = 0; i < pixels; ++i)
    std::memcpy(&packed[i * channels], &picture.pixels[i * 4], channels);
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  for (int32_t y = 0; y < picture.height; ++y) rows[y] = &packed[y * picture.width * channels];
  return Write(picture.width, picture.height, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               interlaced, &rows, nullptr);
}

Bytes WritePng(const IndexedPicture& picture) {
  // Copied because libpng's row pointers are not const, while the picture is.
  std::vector<uint8_t> indices = picture.indices;
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  for (int32_t y = 0; y < picture.height; ++y)
    rows[y] = &indices[static_cast<size_t>(y) * picture.width];
  std::vector<png_color> palette;
  for (int32_t i = 0; i < picture.Colors(); ++i) {
    const uint8_t* rgb = &picture.palette[i * 3];
    palette.push_back(png_color{rgb[0], rgb[1], rgb[2]});
  }
  return Write(picture.width, picture.height, PNG_COLOR_TYPE_PALETTE, false, &rows, &palette);
}

uint8_t* Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ThrowPngError, IgnorePngWarning);
  if (png == nullptr) throw std::runtime_error("png_create_read_struct failed");
  png_infop info = png_create_info_struct(png);
  struct Owner {
    png_structp* png;
    png_infop* info;
    uint8_t* bits = nullptr;
    ~Owner() {
      png_destroy_read_struct(png, info, nullptr);
      std::free(bits);
    }
  } owner{&png, &info};
  if (info == nullptr) throw std::runtime_error("png_create_info_struct failed");

  MemoryReader reader{data, size, 0};
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colorType = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  // Expansion turns palette indices into colours and widens low-depth grey to 8 bits.
  if (colorType != PNG_COLOR_TYPE_RGB && colorType != PNG_COLOR_TYPE_RGB_ALPHA) png_set_expand(png);
  png_set_bgr(png);
  // Adds an opaque fourth byte after the colours where the file's type has no alpha.
  if ((colorType & PNG_COLOR_MASK_ALPHA) == 0) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) png_set_packing(png);
  png_set_interlace_handling(png);
  // Fixes the output row layout, so every transformation has to be requested before this call.
  png_read_update_info(png, info);

  const size_t stride = size_t{w} * 4;
  owner.bits = static_cast<uint8_t*>(std::malloc(stride * h));
  if (owner.bits == nullptr) throw std::runtime_error("out of memory");
  std::vector<png_bytep> rows(h);
  // Stores the picture bottom-up: with h = 3, file row 0 lands at 2 × stride and row 2 at offset
  // 0.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = owner.bits + (h - 1 - y) * stride;
  png_read_image(png, rows.data());
  // Reads on to the end of the PNG, so a file cut off after its pixels still fails.
  png_read_end(png, info);
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  uint8_t* bits = owner.bits;
  // Hands the block to the caller; until here, any exception makes Owner free it.
  owner.bits = nullptr;
  return bits;
}

}  // namespace libpngcodec
