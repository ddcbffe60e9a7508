// The decode paths: the module's filter, our decoders, libpng, libspng, stb_image,
// memcpy and open-and-map, each behind CDecodePath.
#include "DecodePaths.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "AutoDecoder.h"
#include "DibSectionImage.h"
#include "FilterCall.h"
#include "InputSource.h"
#include "TextException.h"
#include "support/BareLibpng.h"
#include "support/WholeFile.h"
#include "vxapi.h"
#include "win32.h"

#if VX_HAVE_SPNG
#include <spng.h>
#endif
#if VX_HAVE_STB
#include "StbImage.h"
#endif

namespace {

VX_IMAGE_FILTER g_Filter = nullptr;
std::string g_FilterError = "the module was not loaded";

std::runtime_error Failure(const std::string& what) { return std::runtime_error(what); }

std::runtime_error Failure(const CTextException& e) {
  return std::runtime_error("error " + std::to_string(e.GetCode()) + ": " + e.GetText());
}

// ---- The paths ----
class FilterPath : public CDecodePath {
 public:
  const char* Name() const override { return "filter"; }
  bool AppliesTo(const CBenchInput&) const override { return true; }
  bool FromFile() const override { return true; }
  DecodeResult Run(const CBenchInput& input) override {
    if (g_Filter == nullptr) throw Failure(g_FilterError);
    const FilterResult result = CallImageFilter(g_Filter, input.Path().c_str());
    if (result.outcome == VX_FILTER_FAILED)
      throw Failure("error " + std::to_string(result.code) + ": " + result.text);
    if (result.outcome != VX_FILTER_DECODED) throw Failure(result.text);
    return DecodeResult{result.bitmap};
  }
  void Release(const DecodeResult& result) override { DeleteObject(result.handle); }
  const uint8_t* Pixels(const DecodeResult& result) const override { return SectionBits(result); }

  static const uint8_t* SectionBits(const DecodeResult& result) {
    DIBSECTION section = {};
    if (GetObjectA(result.handle, sizeof section, &section) != sizeof section) return nullptr;
    if (section.dsBm.bmBitsPixel != 32) return nullptr;
    return static_cast<const uint8_t*>(section.dsBm.bmBits);
  }
};

class DecoderPath : public CDecodePath {
 public:
  const char* Name() const override { return "decoder"; }
  bool AppliesTo(const CBenchInput&) const override { return true; }
  bool FromFile() const override { return false; }
  DecodeResult Run(const CBenchInput& input) override {
    try {
      CAutoDecoder decoder;
      CInputSource source;
      source.Attach(input.Name().c_str(), input.FileBytes().data(),
                    static_cast<int32_t>(input.FileBytes().size()));
      std::unique_ptr<CDibSectionImage> image(new CDibSectionImage);
      decoder.Decode(&source, image.get(), 32);
      source.Close();
      return DecodeResult{image->DetachBitmap()};
    } catch (const CTextException& e) {
      throw Failure(e);
    }
  }
  void Release(const DecodeResult& result) override { DeleteObject(result.handle); }
  const uint8_t* Pixels(const DecodeResult& result) const override {
    return FilterPath::SectionBits(result);
  }
};

class PixelBlockPath : public CDecodePath {
 public:
  void Release(const DecodeResult& result) override { std::free(result.handle); }
  const uint8_t* Pixels(const DecodeResult& result) const override {
    return static_cast<const uint8_t*>(result.handle);
  }
};

class LibpngFilePath : public PixelBlockPath {
 public:
  const char* Name() const override { return "libpng"; }
  bool AppliesTo(const CBenchInput& input) const override { return input.Kind() == InputKind::kPng; }
  bool FromFile() const override { return true; }
  DecodeResult Run(const CBenchInput& input) override {
    WholeFile file(input.Path(), WholeFile::Way::kMapped);
    return DecodeResult{DecodeWithBareLibpng(file.Data(), file.Size()).bits};
  }
};

class LibpngReadPath : public PixelBlockPath {
 public:
  const char* Name() const override { return "libpng-read"; }
  bool AppliesTo(const CBenchInput& input) const override { return input.Kind() == InputKind::kPng; }
  bool FromFile() const override { return true; }
  DecodeResult Run(const CBenchInput& input) override {
    WholeFile file(input.Path(), WholeFile::Way::kRead);
    return DecodeResult{DecodeWithBareLibpng(file.Data(), file.Size()).bits};
  }
};

class LibpngMemoryPath : public PixelBlockPath {
 public:
  const char* Name() const override { return "libpng-mem"; }
  bool AppliesTo(const CBenchInput& input) const override { return input.Kind() == InputKind::kPng; }
  bool FromFile() const override { return false; }
  DecodeResult Run(const CBenchInput& input) override {
    return DecodeResult{DecodeWithBareLibpng(input.FileBytes().data(), input.FileBytes().size()).bits};
  }
};

#if VX_HAVE_SPNG
// libspng into RGBA, 8 bits a sample, with tRNS applied: its nearest output
// to ours (it has no BGRA form).
class SpngPath : public CDecodePath {
 public:
  const char* Name() const override { return "spng"; }
  bool AppliesTo(const CBenchInput& input) const override { return input.Kind() == InputKind::kPng; }
  bool FromFile() const override { return false; }
  bool MustSucceed() const override { return false; }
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
  void Release(const DecodeResult& result) override { std::free(result.handle); }
};
#endif

#if VX_HAVE_STB
// stb_image into RGBA, top row first. It reads PNG and uncompressed bitmaps;
// run-length coded bitmaps it refuses.
class StbPath : public CDecodePath {
 public:
  const char* Name() const override { return "stb"; }
  bool AppliesTo(const CBenchInput&) const override { return true; }
  bool FromFile() const override { return false; }
  bool MustSucceed() const override { return false; }
  DecodeResult Run(const CBenchInput& input) override {
    int width = 0, height = 0, channels = 0;
    void* pixels = StbDecodeRgba(input.FileBytes().data(),
                                 static_cast<int>(input.FileBytes().size()), &width, &height,
                                 &channels);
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
  ~MemcpyPath() override {
    std::free(m_pSource);
    std::free(m_pTarget);
  }
  const char* Name() const override { return "memcpy"; }
  bool AppliesTo(const CBenchInput&) const override { return true; }
  bool FromFile() const override { return false; }
  DecodeResult Run(const CBenchInput& input) override {
    const size_t bytes = static_cast<size_t>(input.OutputBytes());
    if (m_Size < bytes) Grow(bytes);
    std::memcpy(m_pTarget, m_pSource, bytes);
    benchmark::ClobberMemory();
    return DecodeResult{};
  }
  void Release(const DecodeResult&) override {}

 private:
  void Grow(size_t bytes) {
    const size_t rounded = (bytes + 4095) & ~size_t{4095};
    std::free(m_pSource);
    std::free(m_pTarget);
    m_pSource = static_cast<uint8_t*>(std::aligned_alloc(4096, rounded));
    m_pTarget = static_cast<uint8_t*>(std::aligned_alloc(4096, rounded));
    if (m_pSource == nullptr || m_pTarget == nullptr) throw Failure("out of memory");
    std::memset(m_pSource, 0x5A, rounded);
    std::memset(m_pTarget, 0, rounded);
    m_Size = rounded;
  }

  uint8_t* m_pSource = nullptr;
  uint8_t* m_pTarget = nullptr;
  size_t m_Size = 0;
};

// Opening, mapping, unmapping and closing the file as the module's file
// source does, and nothing else.
class OpenMapPath : public CDecodePath {
 public:
  const char* Name() const override { return "open-map"; }
  bool AppliesTo(const CBenchInput&) const override { return true; }
  bool FromFile() const override { return true; }
  DecodeResult Run(const CBenchInput& input) override {
    WholeFile file(input.Path(), WholeFile::Way::kMapped);
    benchmark::DoNotOptimize(file.Data());
    return DecodeResult{};
  }
  void Release(const DecodeResult&) override {}
};

// Opening the file, reading it into a heap block and closing it, as the
// module's file source does with a small file, and nothing else.
class OpenReadPath : public CDecodePath {
 public:
  const char* Name() const override { return "open-read"; }
  bool AppliesTo(const CBenchInput&) const override { return true; }
  bool FromFile() const override { return true; }
  DecodeResult Run(const CBenchInput& input) override {
    WholeFile file(input.Path(), WholeFile::Way::kRead);
    benchmark::DoNotOptimize(file.Data());
    return DecodeResult{};
  }
  void Release(const DecodeResult&) override {}
};

// The same file mapped straight with POSIX calls, every page read once: what
// getting the bytes in front of a reader costs without the platform layer's
// share modes and handle tables (and without its copy of the view, where it
// makes one). For comparison only; no target refers to it.
class PosixMapPath : public CDecodePath {
 public:
  const char* Name() const override { return "posix-map"; }
  bool AppliesTo(const CBenchInput&) const override { return true; }
  bool FromFile() const override { return true; }
  DecodeResult Run(const CBenchInput& input) override {
    const int fd = open(input.Path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure("cannot open " + input.Path());
    struct stat st;
    void* view = MAP_FAILED;
    if (fstat(fd, &st) == 0 && st.st_size > 0)
      view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
      close(fd);
      throw Failure("cannot map " + input.Path());
    }
    const size_t size = static_cast<size_t>(st.st_size);
    unsigned sum = 0;
    for (size_t at = 0; at < size; at += 4096) sum += static_cast<const uint8_t*>(view)[at];
    benchmark::DoNotOptimize(sum);
    munmap(view, size);
    close(fd);
    return DecodeResult{};
  }
  void Release(const DecodeResult&) override {}
};

}  // namespace

const uint8_t* CDecodePath::Pixels(const DecodeResult&) const { return nullptr; }

bool LoadFilterModule(CModuleHost* host, const std::string& path, std::string* error) {
  if (!host->Load(path, error)) {
    g_FilterError = *error;
    return false;
  }
  g_Filter = FindImageFilter("png");
  if (g_Filter == nullptr) {
    *error = "the module registered no filter for \"png\"";
    g_FilterError = *error;
    return false;
  }
  return true;
}

std::vector<std::unique_ptr<CDecodePath>> MakeDecodePaths() {
  std::vector<std::unique_ptr<CDecodePath>> paths;
  paths.push_back(std::make_unique<FilterPath>());
  paths.push_back(std::make_unique<LibpngFilePath>());
  paths.push_back(std::make_unique<LibpngReadPath>());
  paths.push_back(std::make_unique<OpenMapPath>());
  paths.push_back(std::make_unique<OpenReadPath>());
  paths.push_back(std::make_unique<PosixMapPath>());
  paths.push_back(std::make_unique<DecoderPath>());
  paths.push_back(std::make_unique<LibpngMemoryPath>());
#if VX_HAVE_SPNG
  paths.push_back(std::make_unique<SpngPath>());
#endif
#if VX_HAVE_STB
  paths.push_back(std::make_unique<StbPath>());
#endif
  paths.push_back(std::make_unique<MemcpyPath>());
  return paths;
}

Bytes BareLibpngPixels(const Bytes& file) {
  const LibpngBlock block = DecodeWithBareLibpng(file.data(), file.size());
  Bytes pixels(block.bits, block.bits + block.bytes);
  std::free(block.bits);
  return pixels;
}
