// The benchmark inputs as files: PNG through the shared writer, bitmaps
// through the shared builder with the run-length coding done here.
#include "ImageFiles.h"

#include <stdexcept>

#include "DibSize.h"
#include "Win32Api.h"
#include "support/BmpFile.h"
#include "support/PngFile.h"

namespace {

// The colour table of a bitmap: blue, green, red and a reserved 0 an entry.
Bytes BitmapTable(const std::vector<uint8_t>& rgbPalette) {
  // Entries come in as red, green, blue triples and go out as four bytes, so {10, 20, 30} becomes
  // 30, 20, 10, 0. An incomplete triple at the end is dropped.
  Bytes table;
  for (size_t i = 0; i + 2 < rgbPalette.size(); i += 3)
    table.insert(table.end(), {rgbPalette[i + 2], rgbPalette[i + 1], rgbPalette[i], 0});
  return table;
}

// A bitmap of the picture's size with the given pixel data.
Bytes BitmapFile(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t compression,
                 const std::vector<uint8_t>& rgbPalette, const Bytes& pixels) {
  // The image size is taken from the data itself, since run-length coded rows have no fixed
  // length. An empty palette gives a colour count of 0 and an empty table, as for 24 and 32 bits.
  return BmpFile(static_cast<uint16_t>(bitsPerPixel), width, height)
      .Compression(compression)
      .SizeImage(static_cast<uint32_t>(pixels.size()))
      .ClrUsed(static_cast<uint32_t>(rgbPalette.size() / 3))
      .Table(BitmapTable(rgbPalette))
      .Data(pixels)
      .Bytes();
}

// Length of the run of equal indices starting at x, at most 255.
int32_t RunLength(const uint8_t* row, int32_t x, int32_t width) {
  // x must lie inside the row. The result is then at least 1, so a caller that advances by it
  // makes progress. The cap is what a one-byte count holds: 300 equal pixels give 255, then 45.
  int32_t n = 1;
  while (x + n < width && n < 255 && row[x + n] == row[x]) ++n;
  return n;
}

// Runs of three or more equal indices are coded as runs; everything between
// them as absolute runs (of at least three pixels, shorter pieces as runs).
void EncodeRleRow(const uint8_t* row, int32_t width, int32_t bitsPerPixel, Bytes* out) {
  const bool four = bitsPerPixel == 4;
  int32_t x = 0;
  while (x < width) {
    const int32_t run = RunLength(row, x, width);
    if (run >= 3) {
      out->push_back(static_cast<uint8_t>(run));
      // In RLE4 a run alternates between the high and the low half of this byte, so index 5 is
      // written as 0x55. The indices must be below 16.
      out->push_back(four ? static_cast<uint8_t>((row[x] << 4) | row[x]) : row[x]);
      x += run;
      continue;
    }
    // Collect pixels up to the next run of three, the row's end or 255 pixels. The run at x is
    // shorter than three here, so at least one pixel is taken.
    int32_t end = x;
    while (end < width && end - x < 255 && RunLength(row, end, width) < 3) ++end;
    const int32_t count = end - x;
    if (count < 3) {
      for (int32_t i = x; i < end;) {  // one or two pixels as runs
        // An RLE4 run of two can hold two different pixels: indices 3 and 9 become the bytes 2,
        // 0x39. RLE8 needs a run for each pixel.
        const int32_t pair = four && i + 1 < end ? 2 : 1;
        out->push_back(static_cast<uint8_t>(pair));
        out->push_back(four ? static_cast<uint8_t>((row[i] << 4) | (pair == 2 ? row[i + 1] : 0))
                            : row[i]);
        i += pair;
      }
    } else {
      // After a zero byte, the values 0, 1 and 2 are the codes for end of line, end of bitmap and
      // a move. An absolute run can therefore only state a count of 3 or more.
      out->push_back(0);
      out->push_back(static_cast<uint8_t>(count));
      size_t bytes = 0;
      if (four) {
        for (int32_t i = x; i < end; i += 2) {
          out->push_back(static_cast<uint8_t>((row[i] << 4) | (i + 1 < end ? row[i + 1] : 0)));
          ++bytes;
        }
      } else {
        out->insert(out->end(), row + x, row + end);
        bytes = static_cast<size_t>(count);
      }
      // Absolute data is padded to an even number of bytes. Five 4-bit pixels take 3 bytes, so a
      // fourth follows; the count still says 5.
      if (bytes % 2) out->push_back(0);
    }
    x = end;
  }
}

}  // namespace

Bytes EncodePng(const RgbaPicture& picture, PngKind kind, bool interlaced) {
  PngPicture png;
  png.width = picture.width;
  png.height = picture.height;
  // kRgb16 also ends up as kRgb here; only the bit depth sets it apart.
  png.colorType = kind == PngKind::kRgba ? kRgbAlpha : kind == PngKind::kGrey ? kGrey : kRgb;
  png.bitDepth = kind == PngKind::kRgb16 ? 16 : 8;
  png.interlaced = interlaced;
  const int32_t channels = png.Channels();
  const size_t pixels = static_cast<size_t>(picture.width) * picture.height;
  png.samples.reserve(pixels * channels);
  for (size_t i = 0; i < pixels; ++i) {
    for (int32_t c = 0; c < channels; ++c) {
      // At 16 bits the picture's sample is the high byte; the low byte runs
      // with the position.
      const uint16_t sample = picture.pixels[i * 4 + c];
      // For pixel 1, channel 2 the low byte is 7 + 170 = 177, so a sample of 0x12 is stored as
      // 0x12B1.
      const uint16_t low = static_cast<uint16_t>((i * 7 + c * 85) & 0xFF);
      png.samples.push_back(png.bitDepth == 16 ? static_cast<uint16_t>((sample << 8) | low)
                                               : sample);
    }
  }
  return WritePng(png);
}

Bytes EncodePng(const IndexedPicture& picture) {
  PngPicture png;
  png.width = picture.width;
  png.height = picture.height;
  png.colorType = kPalette;
  png.samples.assign(picture.indices.begin(), picture.indices.end());
  for (int32_t i = 0; i < picture.Colors(); ++i)
    png.palette.push_back(
        {picture.palette[i * 3], picture.palette[i * 3 + 1], picture.palette[i * 3 + 2]});
  return WritePng(png);
}

Bytes EncodeBitmap(const RgbaPicture& picture, int32_t bitsPerPixel) {
  if (bitsPerPixel != 24 && bitsPerPixel != 32) throw std::invalid_argument("24 or 32 bits");
  // Bitmap rows are padded to a multiple of 4 bytes: three 24-bit pixels fill 9 of 12. The padding
  // keeps the 0 the buffer is filled with.
  const size_t stride = static_cast<size_t>(vx::DibStride(picture.width, bitsPerPixel));
  Bytes pixels(stride * picture.height, 0);
  for (int32_t r = 0; r < picture.height; ++r) {  // stored row r is picture row height-1-r
    uint8_t* dst = &pixels[r * stride];
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.Pixel(x, picture.height - 1 - r);
      *dst++ = p[2];
      *dst++ = p[1];
      *dst++ = p[0];
      if (bitsPerPixel == 32) *dst++ = p[3];
    }
  }
  return BitmapFile(picture.width, picture.height, bitsPerPixel, BI_RGB, {}, pixels);
}

Bytes EncodeBitmap(const IndexedPicture& picture, int32_t bitsPerPixel, bool rle) {
  const int32_t w = picture.width;
  const int32_t h = picture.height;
  Bytes pixels;
  if (rle) {
    if (bitsPerPixel != 4 && bitsPerPixel != 8) throw std::invalid_argument("RLE of 4 or 8 bits");
    for (int32_t r = 0; r < h; ++r) {
      // Coded rows vary in length, so they are appended one after another and only the end-of-line
      // codes separate them.
      EncodeRleRow(&picture.indices[static_cast<size_t>(h - 1 - r) * w], w, bitsPerPixel, &pixels);
      pixels.push_back(0);
      pixels.push_back(r + 1 < h ? 0 : 1);  // end of line; end of bitmap after the last row
    }
  } else {
    const size_t stride = static_cast<size_t>(vx::DibStride(w, bitsPerPixel));
    pixels.assign(stride * h, 0);
    for (int32_t r = 0; r < h; ++r) {
      const uint8_t* src = &picture.indices[static_cast<size_t>(h - 1 - r) * w];
      uint8_t* dst = &pixels[r * stride];
      for (int32_t x = 0; x < w; ++x) {
        switch (bitsPerPixel) {
          case 1:
            // The leftmost pixel takes the highest bit: pixel 10 goes to bit 5 of byte 1. Bits are
            // merged with OR, which relies on the buffer starting as zeros.
            dst[x / 8] |= static_cast<uint8_t>((src[x] & 1) << (7 - x % 8));
            break;
          case 4:
            dst[x / 2] |= static_cast<uint8_t>((src[x] & 15) << (x % 2 ? 0 : 4));
            break;
          case 8:
            dst[x] = src[x];
            break;
          default:
            throw std::invalid_argument("1, 4 or 8 bits");
        }
      }
    }
  }
  // The check above leaves only 4 and 8 bits when rle is set, so anything but 8 means RLE4.
  const uint32_t compression = rle ? (bitsPerPixel == 8 ? BI_RLE8 : BI_RLE4) : BI_RGB;
  return BitmapFile(w, h, bitsPerPixel, compression, picture.palette, pixels);
}

Bytes BottomUpBgra(const RgbaPicture& picture, bool opaque) {
  // At 4 bytes a pixel a row is always a multiple of 4 bytes, so no padding is needed and the size
  // is exactly width × height × 4.
  Bytes out(static_cast<size_t>(picture.width) * picture.height * 4);
  for (int32_t r = 0; r < picture.height; ++r) {
    uint8_t* dst = &out[static_cast<size_t>(r) * picture.width * 4];
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.Pixel(x, picture.height - 1 - r);
      dst[0] = p[2];
      dst[1] = p[1];
      dst[2] = p[0];
      // Pictures stored without alpha decode as opaque, so their expected alpha is 255 whatever
      // the source picture holds.
      dst[3] = opaque ? 255 : p[3];
      dst += 4;
    }
  }
  return out;
}
