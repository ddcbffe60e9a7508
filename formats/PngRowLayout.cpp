// CPngRowLayout: one pass over each row as libpng leaves it, where libpng's
// own grey-to-RGB, BGR and filler transformations would take a pass each.
#include "PngRowLayout.h"

#include <png.h>

#include <cstring>

// The pixels are written as little-endian words, blue in the low byte: one
// load and one store a pixel, where byte-wise copies take three times as long
// in the 32-bit DLL's code.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "CPngRowLayout writes pixels as little-endian words"
#endif

namespace {

uint32_t LoadWord(const uint8_t* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

void StoreWord(uint8_t* bytes, uint32_t word) { std::memcpy(bytes, &word, 4); }

// The compilers make this one instruction.
uint32_t ByteSwapped(uint32_t word) {
  return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
}

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kGreyToBgr = 0x010101u;  // a level times this is blue, green and red

}  // namespace

void CPngRowLayout::Prepare(png_struct_def* png, png_info_def* info) {
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    switch (png_get_channels(png, info)) {
      case 1:
        m_Samples = Samples::kGrey;
        break;
      case 2:
        m_Samples = Samples::kGreyAlpha;
        break;
      case 3:
        m_Samples = Samples::kRgb;
        break;
      default:
        m_Samples = Samples::kRgba;
        break;
    }
    return;
  }

  m_Samples = Samples::kPaletteIndex;
  png_colorp palette = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &palette, &count);
  png_bytep transparency = nullptr;
  int transparent = 0;
  png_get_tRNS(png, info, &transparency, &transparent, nullptr);
  for (int i = 0; i < 256; ++i) {
    m_Colours[i] = kOpaque;  // black
    if (i >= count) continue;
    const uint32_t alpha = i < transparent ? transparency[i] : 255;
    m_Colours[i] = uint32_t{palette[i].blue} | uint32_t{palette[i].green} << 8 |
                   uint32_t{palette[i].red} << 16 | alpha << 24;
  }
}

void CPngRowLayout::LayOut(uint8_t* row, int32_t width) const {
  switch (m_Samples) {
    case Samples::kGrey:
      for (int32_t x = width - 1; x >= 0; --x)
        StoreWord(row + 4 * x, row[x] * kGreyToBgr | kOpaque);
      break;
    case Samples::kGreyAlpha:
      for (int32_t x = width - 1; x >= 0; --x) {
        StoreWord(row + 4 * x, row[2 * x] * kGreyToBgr | uint32_t{row[2 * x + 1]} << 24);
      }
      break;
    case Samples::kRgb:
      // The word at a pixel's three bytes takes the next byte too, which the
      // row always has: it holds four bytes a pixel.
      for (int32_t x = width - 1; x >= 0; --x)
        StoreWord(row + 4 * x, ByteSwapped(LoadWord(row + 3 * x)) >> 8 | kOpaque);
      break;
    case Samples::kRgba:
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* pixel = row + 4 * x;
        const uint8_t red = pixel[0];
        pixel[0] = pixel[2];
        pixel[2] = red;
      }
      break;
    case Samples::kPaletteIndex:
      for (int32_t x = width - 1; x >= 0; --x) StoreWord(row + 4 * x, m_Colours[row[x]]);
      break;
  }
}
