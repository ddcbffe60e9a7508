// CPngRowLayout: the rows libpng delivers at 8 bits a sample (grey, grey and
// alpha, RGB, RGBA or palette indices, one to four bytes a pixel from the
// row's start) laid out in place as a 32-bit image's blue, green, red and
// fourth byte.
#pragma once

#include <cstdint>

// libpng's read and info structures; only pointers to them pass through here.
struct png_struct_def;
struct png_info_def;

class CPngRowLayout {
 public:
  // Learns the rows' layout from libpng's structures once png_read_update_info
  // has applied the transformations requested, and for a palette file its
  // colours: PLTE's, with tRNS's alpha (255 past its entries), and opaque
  // black for an index past the palette, as libpng's own expansion makes it.
  void Prepare(png_struct_def* png, png_info_def* info);

  // Lays out one row of width pixels in place, from the right where a pixel
  // grows, so that no byte is overwritten before it is read. The row holds
  // four bytes a pixel.
  void LayOut(uint8_t* row, int32_t width) const;

 private:
  enum class Samples { kGrey, kGreyAlpha, kRgb, kRgba, kPaletteIndex };
  Samples m_Samples = Samples::kRgba;
  uint32_t m_Colours[256] = {};  // each palette index's pixel (PngRowLayout.cpp's words)
};
