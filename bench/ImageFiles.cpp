// PNG and Windows bitmap encoders for the benchmark inputs.
#include "ImageFiles.h"

#include <png.h>

#include <stdexcept>
#include <string>

#include "win32.h"

namespace {

[[noreturn]] void PngWriteError(png_structp, png_const_charp message) {
  throw std::runtime_error(std::string("libpng: ") + message);
}
void PngWriteWarning(png_structp, png_const_charp) {}
void PngWriteData(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}

// Owns the write structures for one encode.
class PngWriter {
 public:
  PngWriter() {
    m_Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, PngWriteWarning);
    if (m_Png == nullptr) throw std::runtime_error("png_create_write_struct failed");
    m_Info = png_create_info_struct(m_Png);
    if (m_Info == nullptr) {
      png_destroy_write_struct(&m_Png, nullptr);
      throw std::runtime_error("png_create_info_struct failed");
    }
    png_set_write_fn(m_Png, &m_Out, PngWriteData, PngFlush);
  }
  ~PngWriter() { png_destroy_write_struct(&m_Png, &m_Info); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // rows: one pointer per row, top row first, already in the file's layout.
  Bytes Write(int32_t width, int32_t height, int colorType, bool interlaced,
              std::vector<png_bytep>* rows, const IndexedPicture* palette) {
    png_set_IHDR(m_Png, m_Info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 8, colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    if (palette != nullptr) {
      for (int32_t i = 0; i < palette->Colors(); ++i) {
        entries.push_back(png_color{palette->palette[i * 3], palette->palette[i * 3 + 1],
                                    palette->palette[i * 3 + 2]});
      }
      png_set_PLTE(m_Png, m_Info, entries.data(), static_cast<int>(entries.size()));
    }
    png_set_rows(m_Png, m_Info, rows->data());
    png_write_png(m_Png, m_Info, PNG_TRANSFORM_IDENTITY, nullptr);
    return std::move(m_Out);
  }

 private:
  png_structp m_Png = nullptr;
  png_infop m_Info = nullptr;
  Bytes m_Out;
};

void Put16(Bytes* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

int32_t Stride(int32_t width, int32_t bitsPerPixel) {
  return static_cast<int32_t>(((static_cast<int64_t>(width) * bitsPerPixel + 31) / 32) * 4);
}

// File header, info header and colour table; the caller appends the pixels.
Bytes BitmapHeaders(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t compression,
                    const std::vector<uint8_t>& rgbPalette, uint32_t pixelBytes) {
  const uint32_t colors = static_cast<uint32_t>(rgbPalette.size() / 3);
  const uint32_t offset = 14 + 40 + 4 * colors;
  Bytes out;
  out.push_back('B');
  out.push_back('M');
  Put32(&out, offset + pixelBytes);
  Put16(&out, 0);
  Put16(&out, 0);
  Put32(&out, offset);
  Put32(&out, 40);
  Put32(&out, static_cast<uint32_t>(width));
  Put32(&out, static_cast<uint32_t>(height));
  Put16(&out, 1);
  Put16(&out, static_cast<uint32_t>(bitsPerPixel));
  Put32(&out, compression);
  Put32(&out, pixelBytes);
  Put32(&out, 2835);  // 72 dots per inch
  Put32(&out, 2835);
  Put32(&out, colors);
  Put32(&out, 0);
  for (uint32_t i = 0; i < colors; ++i) {
    out.push_back(rgbPalette[i * 3 + 2]);
    out.push_back(rgbPalette[i * 3 + 1]);
    out.push_back(rgbPalette[i * 3 + 0]);
    out.push_back(0);
  }
  return out;
}

// Length of the run of equal indices starting at x, at most 255.
int32_t RunLength(const uint8_t* row, int32_t x, int32_t width) {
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
      out->push_back(four ? static_cast<uint8_t>((row[x] << 4) | row[x]) : row[x]);
      x += run;
      continue;
    }
    int32_t end = x;
    while (end < width && end - x < 255 && RunLength(row, end, width) < 3) ++end;
    const int32_t count = end - x;
    if (count < 3) {
      for (int32_t i = x; i < end;) {  // one or two pixels as runs
        const int32_t pair = four && i + 1 < end ? 2 : 1;
        out->push_back(static_cast<uint8_t>(pair));
        out->push_back(four ? static_cast<uint8_t>((row[i] << 4) | (pair == 2 ? row[i + 1] : 0))
                            : row[i]);
        i += pair;
      }
    } else {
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
      if (bytes % 2) out->push_back(0);
    }
    x = end;
  }
}

}  // namespace

Bytes EncodePng(const RgbaPicture& picture, PngKind kind, bool interlaced) {
  const int32_t channels = kind == PngKind::kRgba ? 4 : 3;
  std::vector<uint8_t> packed(static_cast<size_t>(picture.width) * picture.height * channels);
  for (size_t i = 0, n = static_cast<size_t>(picture.width) * picture.height; i < n; ++i) {
    for (int32_t c = 0; c < channels; ++c) packed[i * channels + c] = picture.pixels[i * 4 + c];
  }
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  for (int32_t y = 0; y < picture.height; ++y)
    rows[y] = &packed[static_cast<size_t>(y) * picture.width * channels];
  PngWriter writer;
  return writer.Write(picture.width, picture.height,
                      kind == PngKind::kRgba ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                      interlaced, &rows, nullptr);
}

Bytes EncodePng(const IndexedPicture& picture) {
  std::vector<uint8_t> indices = picture.indices;
  std::vector<png_bytep> rows(static_cast<size_t>(picture.height));
  for (int32_t y = 0; y < picture.height; ++y)
    rows[y] = &indices[static_cast<size_t>(y) * picture.width];
  PngWriter writer;
  return writer.Write(picture.width, picture.height, PNG_COLOR_TYPE_PALETTE, false, &rows,
                      &picture);
}

Bytes EncodeBitmap(const RgbaPicture& picture, int32_t bitsPerPixel) {
  if (bitsPerPixel != 24 && bitsPerPixel != 32) throw std::invalid_argument("24 or 32 bits");
  const int32_t stride = Stride(picture.width, bitsPerPixel);
  const uint32_t pixelBytes = static_cast<uint32_t>(stride) * static_cast<uint32_t>(picture.height);
  Bytes out = BitmapHeaders(picture.width, picture.height, bitsPerPixel, BI_RGB, {}, pixelBytes);
  const size_t start = out.size();
  out.resize(start + pixelBytes, 0);
  for (int32_t r = 0; r < picture.height; ++r) {  // stored row r is picture row height-1-r
    uint8_t* dst = &out[start + static_cast<size_t>(r) * stride];
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.Pixel(x, picture.height - 1 - r);
      *dst++ = p[2];
      *dst++ = p[1];
      *dst++ = p[0];
      if (bitsPerPixel == 32) *dst++ = p[3];
    }
  }
  return out;
}

Bytes EncodeBitmap(const IndexedPicture& picture, int32_t bitsPerPixel, bool rle) {
  const int32_t w = picture.width;
  const int32_t h = picture.height;
  Bytes pixels;
  if (rle) {
    if (bitsPerPixel != 4 && bitsPerPixel != 8) throw std::invalid_argument("RLE of 4 or 8 bits");
    for (int32_t r = 0; r < h; ++r) {
      EncodeRleRow(&picture.indices[static_cast<size_t>(h - 1 - r) * w], w, bitsPerPixel, &pixels);
      pixels.push_back(0);
      pixels.push_back(r + 1 < h ? 0 : 1);  // end of line; end of bitmap after the last row
    }
  } else {
    const int32_t stride = Stride(w, bitsPerPixel);
    pixels.assign(static_cast<size_t>(stride) * h, 0);
    for (int32_t r = 0; r < h; ++r) {
      const uint8_t* src = &picture.indices[static_cast<size_t>(h - 1 - r) * w];
      uint8_t* dst = &pixels[static_cast<size_t>(r) * stride];
      for (int32_t x = 0; x < w; ++x) {
        switch (bitsPerPixel) {
          case 1:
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
  const uint32_t compression = rle ? (bitsPerPixel == 8 ? BI_RLE8 : BI_RLE4) : BI_RGB;
  Bytes out = BitmapHeaders(w, h, bitsPerPixel, compression, picture.palette,
                            static_cast<uint32_t>(pixels.size()));
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

Bytes BottomUpBgra(const RgbaPicture& picture, bool opaque) {
  Bytes out(static_cast<size_t>(picture.width) * picture.height * 4);
  for (int32_t r = 0; r < picture.height; ++r) {
    uint8_t* dst = &out[static_cast<size_t>(r) * picture.width * 4];
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint8_t* p = picture.Pixel(x, picture.height - 1 - r);
      dst[0] = p[2];
      dst[1] = p[1];
      dst[2] = p[0];
      dst[3] = opaque ? 255 : p[3];
      dst += 4;
    }
  }
  return out;
}
