// Output files of the host program: 32-bit BMP and RGBA PNG.
#include "SectionWriter.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Rows of the section: its stride and height, and whether the first row in
// memory is the bottom one (positive biHeight) or the top one.
struct SectionRows {
  const uint8_t* bits;
  int32_t width;
  int32_t height;
  int32_t stride;
  bool bottomUp;

  explicit SectionRows(const DIBSECTION& section)
      : bits(static_cast<const uint8_t*>(section.dsBm.bmBits)),
        width(section.dsBmih.biWidth),
        height(std::abs(section.dsBmih.biHeight)),
        stride(section.dsBm.bmWidthBytes),
        bottomUp(section.dsBmih.biHeight > 0) {}

  // Row y counted from the top.
  const uint8_t* Row(int32_t y) const {
    return bits + static_cast<size_t>(bottomUp ? height - 1 - y : y) * stride;
  }
  size_t Bytes() const { return static_cast<size_t>(stride) * height; }
};

bool Fail(const std::string& path, std::string* error) {
  *error = std::strerror(errno);
  std::remove(path.c_str());
  return false;
}

template <typename T>
void PutLittleEndian(std::vector<uint8_t>& out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The 14-byte file header and the 40-byte info header of an uncompressed
// 32-bit bitmap whose rows follow directly.
std::vector<uint8_t> BmpHeaders(const DIBSECTION& section, uint32_t pixelBytes) {
  const uint32_t offBits = 14 + 40;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  PutLittleEndian<uint32_t>(out, offBits + pixelBytes);  // bfSize
  PutLittleEndian<uint32_t>(out, 0);                     // bfReserved1, bfReserved2
  PutLittleEndian<uint32_t>(out, offBits);               // bfOffBits
  PutLittleEndian<uint32_t>(out, 40);                    // biSize
  PutLittleEndian<int32_t>(out, section.dsBmih.biWidth);
  PutLittleEndian<int32_t>(out, section.dsBmih.biHeight);  // the section's row order
  PutLittleEndian<uint16_t>(out, 1);                       // biPlanes
  PutLittleEndian<uint16_t>(out, 32);                      // biBitCount
  PutLittleEndian<uint32_t>(out, BI_RGB);
  PutLittleEndian<uint32_t>(out, pixelBytes);  // biSizeImage
  PutLittleEndian<int32_t>(out, 0);            // biXPelsPerMeter
  PutLittleEndian<int32_t>(out, 0);            // biYPelsPerMeter
  PutLittleEndian<uint32_t>(out, 0);           // biClrUsed
  PutLittleEndian<uint32_t>(out, 0);           // biClrImportant
  return out;
}

// libpng's write structures; its error function throws, so that every way
// out of the writer passes through this owner.
class PngWriter {
 public:
  PngWriter() {
    m_pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (m_pPng == nullptr) throw std::runtime_error("out of memory");
    m_pInfo = png_create_info_struct(m_pPng);
    if (m_pInfo == nullptr) {
      png_destroy_write_struct(&m_pPng, nullptr);
      throw std::runtime_error("out of memory");
    }
  }
  ~PngWriter() { png_destroy_write_struct(&m_pPng, &m_pInfo); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  void Write(std::FILE* file, const SectionRows& rows, PngEffort effort) {
    png_init_io(m_pPng, file);
    if (effort == PngEffort::Fast) {
      // Trying every filter on every row and zlib's lazy matching were most
      // of the time; an icon's transparent runs compress as well unfiltered.
      png_set_filter(m_pPng, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
      png_set_compression_level(m_pPng, 2);
    }
    // Any size the module decodes: libpng's own limit on writing is a
    // million rows or columns, and the module's pictures may be longer.
    png_set_user_limits(m_pPng, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(m_pPng, m_pInfo, rows.width, rows.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(m_pPng, m_pInfo);
    // The section holds blue, green, red, alpha; libpng copies each row
    // before it reorders the bytes, so the section stays as it is.
    png_set_bgr(m_pPng);
    for (int32_t y = 0; y < rows.height; ++y) {
      png_write_row(m_pPng, const_cast<png_bytep>(rows.Row(y)));
    }
    png_write_end(m_pPng, m_pInfo);
  }

 private:
  [[noreturn]] static void OnError(png_structp, png_const_charp message) {
    throw std::runtime_error(message);
  }
  static void OnWarning(png_structp, png_const_charp) {}

  png_structp m_pPng = nullptr;
  png_infop m_pInfo = nullptr;
};

}  // namespace

bool WriteSectionAsBmp(const DIBSECTION& section, const std::string& path, std::string* error) {
  const SectionRows rows(section);
  const std::vector<uint8_t> headers = BmpHeaders(section, static_cast<uint32_t>(rows.Bytes()));
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return Fail(path, error);
  if (std::fwrite(headers.data(), 1, headers.size(), file.get()) != headers.size() ||
      std::fwrite(rows.bits, 1, rows.Bytes(), file.get()) != rows.Bytes() ||
      std::fclose(file.release()) != 0) {
    file.reset();  // closed first: Windows removes no file that is open
    return Fail(path, error);
  }
  return true;
}

bool WriteSectionAsPng(const DIBSECTION& section, const std::string& path, std::string* error,
                       PngEffort effort) {
  const SectionRows rows(section);
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) return Fail(path, error);
  try {
    PngWriter writer;
    writer.Write(file.get(), rows, effort);
  } catch (const std::runtime_error& e) {
    *error = e.what();
    file.reset();
    std::remove(path.c_str());
    return false;
  }
  if (std::fclose(file.release()) != 0) return Fail(path, error);
  return true;
}
