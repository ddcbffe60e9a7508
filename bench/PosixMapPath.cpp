// posix-map (BenchPlatform.h's MakeSystemMapPath on Linux): the platform
// layer's open-and-map compared with plain POSIX calls.
#include "BenchPlatform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// Where the sum of the pages goes, so that the compiler keeps the reads.
volatile unsigned g_Sum = 0;

// The same file mapped straight with POSIX calls, every page read once: what
// getting the bytes in front of a reader costs without the platform layer's
// share modes and handle tables (and without its copy of the view, where it
// makes one). For comparison only; no target refers to it.
class PosixMapPath : public CDecodePath {
 public:
  const char* Name() const override { return "posix-map"; }
  DecodeResult Run(const CBenchInput& input) override {
    const int fd = open(input.Path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + input.Path());
    struct stat st;
    void* view = MAP_FAILED;
    if (fstat(fd, &st) == 0 && st.st_size > 0)
      view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
      close(fd);
      throw std::runtime_error("cannot map " + input.Path());
    }
    const size_t size = static_cast<size_t>(st.st_size);
    unsigned sum = 0;
    for (size_t at = 0; at < size; at += 4096) sum += static_cast<const uint8_t*>(view)[at];
    g_Sum = sum;
    munmap(view, size);
    close(fd);
    return DecodeResult{};
  }
};

}  // namespace

std::unique_ptr<CDecodePath> MakeSystemMapPath() { return std::make_unique<PosixMapPath>(); }
