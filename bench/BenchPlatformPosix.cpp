// The benchmark on Linux: glibc's allocator, the counting allocator of
// tests/support, the POSIX clock and mapping.
#include "BenchPlatform.h"

#include <malloc.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <vector>

#include "support/HeapCounter.h"

double NowSeconds() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Keeps glibc's malloc in one steady state: blocks up to 32 MiB come from the
// heap and freed memory stays there. Otherwise glibc decides from the history
// of earlier calls whether a large block is recycled (zeroing 8 MiB costs
// about 0.2 ms) or fresh pages (several ms of page faults on a virtual
// machine), and that cost would land on whichever path happened to run next.
std::string PinAllocator() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return "glibc malloc pinned to recycle freed memory (M_MMAP_THRESHOLD 32 MiB, "
         "M_TRIM_THRESHOLD 1 GiB): every path gets warm heap memory for its output";
}

bool HeapCounted() { return CHeapCounter::Exact(); }
int64_t HeapInUse() { return CHeapCounter::InUse(); }
int64_t HeapPeak() { return CHeapCounter::Peak(); }
void HeapResetPeak() { CHeapCounter::ResetPeak(); }

std::string MakeTemporaryFolder() {
  std::error_code error;
  std::string pattern = (std::filesystem::temp_directory_path(error) / "vxbench-XXXXXX").string();
  if (error) return "";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return "";
  return buffer.data();
}
