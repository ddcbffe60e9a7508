// The decode paths: the module's filter, our decoders, libpng, libspng, stb_image,
// memcpy, open-and-map and the output's allocation, each behind CDecodePath.
// Built for both benchmarks, the Linux one and the Windows one.
#include "DecodePaths.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "AutoDecoder.h"
#include "BareLibpng.h"
#include "DibSectionImage.h"
#include "DibSize.h"
#include "FilterCall.h"
#include "InputSource.h"
#include "TextException.h"
#include "WholeFile.h"
#include "Win32Api.h"
#include "vxapi.h"

#if VX_HAVE_SPNG
#include <spng.h>
#endif
#if VX_HAVE_STB
#include "StbImage.h"
#endif

namespace {

// Where results that nothing reads are written, so that the compiler keeps
// the work that made them.
const void* volatile g_Sink = nullptr;
void Keep(const void* pointer) { g_Sink = pointer; }

// memcpy and memset called through pointers the compiler cannot see
// through: it would drop a copy nothing reads, or the filling of a block
// that is freed right after.
void* (*volatile g_Copy)(void*, const void*, size_t) = std::memcpy;
void* (*volatile g_Fill)(void*, int, size_t) = std::memset;

std::runtime_error Failure(const std::string& what) { return std::runtime_error(what); }

std::runtime_error Failure(const CTextException& e) {
  return std::runtime_error("error " + std::to_string(e.GetCode()) + ": " + e.GetText());
}

// ---- The paths ----
// A path whose result is a 32-bit DIB section, deleted on release.
class SectionResultPath : public CDecodePath {
 public:
  bool MakesSection() const override { return true; }
  void Release(const DecodeResult& result) override { DeleteObject(result.handle); }
  const uint8_t* Pixels(const DecodeResult& result) const override {
    DIBSECTION section = {};
    if (GetObjectA(result.handle, sizeof section, &section) != sizeof section) return nullptr;
    if (section.dsBm.bmBitsPixel != 32) return nullptr;
    return static_cast<const uint8_t*>(section.dsBm.bmBits);
  }
};

class FilterPath : public SectionResultPath {
 public:
  explicit FilterPath(const FilterModule& module)
      : m_Name(module.label.empty() ? "filter" : "filter " + module.label),
        m_Filter(module.filter),
        m_Error(module.error) {}
  const char* Name() const override { return m_Name.c_str(); }
  DecodeResult Run(const CBenchInput& input) override {
    if (m_Filter == nullptr) throw Failure(m_Error);
    const FilterResult result = CallImageFilter(m_Filter, input.Path().c_str());
    if (result.outcome == VX_FILTER_FAILED)
      throw Failure("error " + std::to_string(result.code) + ": " + result.text);
    if (result.outcome != VX_FILTER_DECODED) throw Failure(result.text);
    return DecodeResult{result.bitmap};
  }

 private:
  std::string m_Name;
  VX_IMAGE_FILTER m_Filter;
  std::string m_Error;
};

class DecoderPath : public SectionResultPath {
 public:
  const char* Name() const override { return "decoder"; }
  DecodeResult Run(const CBenchInput& input) override {
    try {
      CAutoDecoder decoder;
      CInputSource source;
      source.Attach(input.Name().c_str(), input.FileBytes().data(),
                    static_cast<int32_t>(input.FileBytes().size()));
      // Empty at the start, as the filter's image is: no placeholder section.
      std::unique_ptr<CDibSectionImage> image(
          new CDibSectionImage(CDibSectionImage::Start::kEmpty));
      decoder.Decode(&source, image.get(), 32);
      source.Close();
      return DecodeResult{image->DetachBitmap()};
    } catch (const CTextException& e) {
      throw Failure(e);
    }
  }
};

class PixelBlockPath : public CDecodePath {
 public:
  void Release(const DecodeResult& result) override { std::free(result.handle); }
  const uint8_t* Pixels(const DecodeResult& result) const override {
    return static_cast<const uint8_t*>(result.handle);
  }
};

// Bare libpng from the file mapped (libpng) or read into a heap block
// (libpng-read).
class LibpngFilePath : public PixelBlockPath {
 public:
  explicit LibpngFilePath(WholeFile::Way way) : m_Way(way) {}
  const char* Name() const override {
    return m_Way == WholeFile::Way::kMapped ? "libpng" : "libpng-read";
  }
  bool AppliesTo(const CBenchInput& input) const override {
    return input.Kind() == InputKind::kPng;
  }
  DecodeResult Run(const CBenchInput& input) override {
    WholeFile file(input.Path(), m_Way);
    return DecodeResult{DecodeWithBareLibpng(file.Data(), file.Size()).bits};
  }

 private:
  WholeFile::Way m_Way;
};

class LibpngMemoryPath : public PixelBlockPath {
 public:
  const char* Name() const override { return "libpng-mem"; }
  bool AppliesTo(const CBenchInput& input) const override {
    return input.Kind() == InputKind::kPng;
  }
  DecodeResult Run(const CBenchInput& input) override {
    return DecodeResult{
        DecodeWithBareLibpng(input.FileBytes().data(), input.FileBytes().size()).bits};
  }
};

// A peer library decoding the bytes in memory into a block of top-down RGBA
// pixels, 8 bits a sample: the nearest form to ours they have.
class RgbaPeerPath : public PixelBlockPath {
 public:
  bool MustSucceed() const override { return false; }
  PixelLayout Layout() const override { return PixelLayout::kTopDownRgba; }
};

#if VX_HAVE_SPNG
// libspng into RGBA with tRNS applied.
class SpngPath : public RgbaPeerPath {
 public:
  const char* Name() const override { return "spng"; }
  bool AppliesTo(const CBenchInput& input) const override {
    return input.Kind() == InputKind::kPng;
  }
  DecodeResult Run(const CBenchInput& input) override {
    spng_ctx* ctx = spng_ctx_new(0);
    if (ctx == nullptr) throw Failure("spng_ctx_new failed");
    void* out = nullptr;
    size_t size = 0;
    int error = spng_set_png_buffer(ctx, input.FileBytes().data(), input.FileBytes().size());
    if (error == 0) error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
    if (error == 0) {
      out = std::malloc(size);
      error = out == nullptr ? SPNG_EMEM
                             : spng_decode_image(ctx, out, size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    }
    spng_ctx_free(ctx);
    if (error != 0) {
      std::free(out);
      throw Failure(std::string("libspng: ") + spng_strerror(error));
    }
    return DecodeResult{out};
  }
};
#endif

#if VX_HAVE_STB
// stb_image into RGBA. It reads PNG and uncompressed bitmaps; run-length
// coded bitmaps it refuses.
class StbPath : public RgbaPeerPath {
 public:
  const char* Name() const override { return "stb"; }
  DecodeResult Run(const CBenchInput& input) override {
    int width = 0, height = 0, channels = 0;
    void* pixels =
        StbDecodeRgba(input.FileBytes().data(), static_cast<int>(input.FileBytes().size()), &width,
                      &height, &channels);
    if (pixels == nullptr) throw Failure(std::string("stb_image: ") + StbFailureReason());
    return DecodeResult{pixels};
  }
  void Release(const DecodeResult& result) override { StbFree(result.handle); }
};
#endif

// A block copy of the output's size between two page-aligned buffers that
// stay mapped: the least any path that writes the output can cost. Both
// start on a page boundary: on some processors a copy whose destination lies
// a few bytes past its source modulo the page size runs many times slower,
// and the floor must not carry such an accident.
class MemcpyPath : public CDecodePath {
 public:
  const char* Name() const override { return "memcpy"; }
  DecodeResult Run(const CBenchInput& input) override {
    const size_t bytes = static_cast<size_t>(input.OutputBytes());
    if (m_Size < bytes) Grow(bytes);
    g_Copy(m_pTarget, m_pSource, bytes);
    return DecodeResult{};
  }

 private:
  static constexpr size_t kPage = 4096;

  // A block of bytes starting on a page boundary, within a larger one.
  static uint8_t* PageAligned(std::vector<uint8_t>* block, size_t bytes) {
    block->assign(bytes + kPage, 0);
    const uintptr_t at = reinterpret_cast<uintptr_t>(block->data());
    return block->data() + ((kPage - at % kPage) % kPage);
  }

  void Grow(size_t bytes) {
    const size_t rounded = (bytes + kPage - 1) & ~(kPage - 1);
    m_pSource = PageAligned(&m_SourceBlock, rounded);
    m_pTarget = PageAligned(&m_TargetBlock, rounded);
    std::memset(m_pSource, 0x5A, rounded);
    m_Size = rounded;
  }

  std::vector<uint8_t> m_SourceBlock;
  std::vector<uint8_t> m_TargetBlock;
  uint8_t* m_pSource = nullptr;
  uint8_t* m_pTarget = nullptr;
  size_t m_Size = 0;
};

// Opening the file and mapping it (open-map), or reading it into a heap
// block (open-read), as the module's file source does, then closing it, and
// nothing else.
class OpenFilePath : public CDecodePath {
 public:
  explicit OpenFilePath(WholeFile::Way way) : m_Way(way) {}
  const char* Name() const override {
    return m_Way == WholeFile::Way::kMapped ? "open-map" : "open-read";
  }
  DecodeResult Run(const CBenchInput& input) override {
    WholeFile file(input.Path(), m_Way);
    Keep(file.Data());
    return DecodeResult{};
  }

 private:
  WholeFile::Way m_Way;
};

// A 32-bit bottom-up section of width × height pixels, or null.
HBITMAP CreateSection(int32_t width, int32_t height, void** bits) {
  const BITMAPINFOHEADER header = DibInfoHeader(width, height, 32);
  return CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS,
                          bits, nullptr, 0);
}

// Bare libpng from the file read into a heap block, writing into a section
// as the filter's output: the floor of the filter's work.
class LibpngReadSectionPath : public SectionResultPath {
 public:
  const char* Name() const override { return "libpng-read-section"; }
  bool AppliesTo(const CBenchInput& input) const override {
    return input.Kind() == InputKind::kPng;
  }
  DecodeResult Run(const CBenchInput& input) override {
    WholeFile file(input.Path(), WholeFile::Way::kRead);
    HBITMAP section = nullptr;
    const LibpngDestination destination{
        [](int32_t width, int32_t height, void* context) -> uint8_t* {
          void* bits = nullptr;
          *static_cast<HBITMAP*>(context) = CreateSection(width, height, &bits);
          return static_cast<uint8_t*>(bits);
        },
        [](uint8_t*, void* context) { DeleteObject(*static_cast<HBITMAP*>(context)); }, &section};
    DecodeWithBareLibpng(file.Data(), file.Size(), destination);
    return DecodeResult{section};
  }
};

// Making the filter's output alone: a 32-bit section of the picture's size,
// every pixel written once, deleted.
class SectionPath : public CDecodePath {
 public:
  const char* Name() const override { return "section"; }
  DecodeResult Run(const CBenchInput& input) override {
    void* bits = nullptr;
    HBITMAP section = CreateSection(input.Width(), input.Height(), &bits);
    if (section == nullptr) throw Failure("CreateDIBSection failed");
    g_Fill(bits, 0xFF, static_cast<size_t>(input.OutputBytes()));
    DeleteObject(section);
    return DecodeResult{};
  }
};

// The same for bare libpng's output, a block from malloc.
class MallocPath : public CDecodePath {
 public:
  const char* Name() const override { return "malloc"; }
  DecodeResult Run(const CBenchInput& input) override {
    const size_t bytes = static_cast<size_t>(input.OutputBytes());
    void* block = std::malloc(bytes);
    if (block == nullptr) throw Failure("out of memory");
    g_Fill(block, 0xFF, bytes);
    std::free(block);
    return DecodeResult{};
  }
};

}  // namespace

const uint8_t* CDecodePath::Pixels(const DecodeResult&) const { return nullptr; }

FilterModule LoadFilterModule(CModuleHost* host, const std::string& path,
                              const std::string& label) {
  FilterModule module{label, nullptr, ""};
  if (!host->Load(path, &module.error)) return module;
  module.filter = FindImageFilter("png");
  if (module.filter == nullptr) module.error = "the module registered no filter for \"png\"";
  return module;
}

std::vector<std::unique_ptr<CDecodePath>> MakeDecodePaths(const std::vector<FilterModule>& modules,
                                                          std::unique_ptr<CDecodePath> systemMap) {
  std::vector<std::unique_ptr<CDecodePath>> paths;
  for (const FilterModule& module : modules) paths.push_back(std::make_unique<FilterPath>(module));
  paths.push_back(std::make_unique<DecoderPath>());
  paths.push_back(std::make_unique<LibpngFilePath>(WholeFile::Way::kMapped));
  paths.push_back(std::make_unique<LibpngFilePath>(WholeFile::Way::kRead));
  paths.push_back(std::make_unique<LibpngReadSectionPath>());
  paths.push_back(std::make_unique<LibpngMemoryPath>());
  paths.push_back(std::make_unique<OpenFilePath>(WholeFile::Way::kMapped));
  paths.push_back(std::make_unique<OpenFilePath>(WholeFile::Way::kRead));
  if (systemMap != nullptr) paths.push_back(std::move(systemMap));
  paths.push_back(std::make_unique<SectionPath>());
  paths.push_back(std::make_unique<MallocPath>());
  paths.push_back(std::make_unique<MemcpyPath>());
#if VX_HAVE_SPNG
  paths.push_back(std::make_unique<SpngPath>());
#endif
#if VX_HAVE_STB
  paths.push_back(std::make_unique<StbPath>());
#endif
  return paths;
}

void RunAndRelease(CDecodePath* path, const CBenchInput& input) {
  if (input.Members().empty()) {
    path->Release(path->Run(input));
    return;
  }
  for (const auto& member : input.Members()) path->Release(path->Run(*member));
}

Bytes BareLibpngPixels(const Bytes& file) {
  const LibpngBlock block = DecodeWithBareLibpng(file.data(), file.size());
  Bytes pixels(block.bits, block.bits + block.bytes);
  std::free(block.bits);
  return pixels;
}

namespace {

// Where byte i of a bottom-up BGRA picture of width × height pixels lies in
// the same picture laid out as layout says.
size_t IndexIn(PixelLayout layout, size_t i, size_t width, size_t height) {
  if (layout == PixelLayout::kBottomUpBgra) return i;
  const size_t pixel = i / 4, channel = i % 4;
  const size_t row = height - 1 - pixel / width, column = pixel % width;
  return (row * width + column) * 4 + (channel == 3 ? 3 : 2 - channel);
}

}  // namespace

// Empty when the result's pixels are the reference's (or the path has no
// comparable pixels); else what differs.
std::string ComparePixels(const CBenchInput& input, const CDecodePath& path,
                          const DecodeResult& result,
                          const std::function<const Bytes&()>& reference) {
  const uint8_t* pixels = path.Pixels(result);
  if (pixels == nullptr) {
    return path.MakesSection() ? "the result is not a 32-bit DIB section" : "";
  }
  const Bytes& expected = reference();
  if (static_cast<int64_t>(expected.size()) != input.OutputBytes())
    return "the reference has the wrong size";
  const size_t width = static_cast<size_t>(input.Width());
  const size_t height = static_cast<size_t>(input.Height());
  for (size_t i = 0; i < expected.size(); ++i) {
    const size_t at = IndexIn(path.Layout(), i, width, height);
    if (pixels[at] != expected[i]) {
      const size_t pixel = i / 4;
      return "pixel " + std::to_string(pixel % width) + "," +
             std::to_string(height - 1 - pixel / width) + " (from the top) byte " +
             std::to_string(i % 4) + " (blue, green, red, alpha) is " + std::to_string(pixels[at]) +
             ", expected " + std::to_string(expected[i]);
    }
  }
  return "";
}
