// CHeapCounter. In a plain build this file defines malloc and its relatives
// over glibc's own allocator (__libc_malloc and friends), so that every
// allocation of the process is counted in the bytes it asked for; under a
// sanitizer, whose allocator takes malloc's place, the sanitizer's own count
// is used.
#include "HeapCounter.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<int64_t> g_failAt{0};  // 0: no failures armed
std::atomic<bool> g_failPersistent{false};
std::atomic<int64_t> g_counted{0};
thread_local int t_paused = 0;
}  // namespace

void CHeapCounter::FailFrom(int64_t k, bool persistent) {
  g_failAt.store(0);
  g_counted.store(0);
  g_failPersistent.store(persistent);
  g_failAt.store(k);
}

bool CHeapCounter::TakeAllocation() {
  const int64_t at = g_failAt.load(std::memory_order_relaxed);
  if (at == 0 || t_paused > 0) return true;
  const int64_t n = ++g_counted;
  return g_failPersistent.load() ? n < at : n != at;
}

int64_t CHeapCounter::Counted() { return g_counted.load(); }

CHeapCounter::CPause::CPause() { ++t_paused; }
CHeapCounter::CPause::~CPause() { --t_paused; }

#ifdef VX_SANITIZER_HEAP
// From the sanitizers' allocator interface (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();

bool CHeapCounter::Exact() { return false; }
int64_t CHeapCounter::InUse() {
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
}
int64_t CHeapCounter::Peak() { return 0; }
void CHeapCounter::ResetPeak() {}

#else

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {
std::atomic<int64_t> g_inUse{0};
std::atomic<int64_t> g_peak{0};

// Every block is handed out 16 bytes (or its alignment) after the start of
// what glibc gave, behind a header of that start and the size asked for, so
// that the count is of bytes asked for: exact, whatever sizes glibc rounds
// its blocks to.
struct Header {
  void* base;
  size_t size;
};
constexpr size_t kHeaderSpace = 16;
static_assert(sizeof(Header) <= kHeaderSpace, "the header fits its space");

Header* HeaderOf(void* block) {
  return reinterpret_cast<Header*>(static_cast<char*>(block) - kHeaderSpace);
}

void Add(int64_t bytes) {
  const int64_t now = g_inUse += bytes;
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

// Hands out the block at offset of base, for size bytes.
void* Issue(void* base, size_t offset, size_t size) {
  if (base == nullptr) return nullptr;
  void* block = static_cast<char*>(base) + offset;
  *HeaderOf(block) = {base, size};
  Add(static_cast<int64_t>(size));
  return block;
}

bool Oversized(size_t size, size_t extra) { return size > SIZE_MAX - extra; }
}  // namespace

// Exported, so that the shared libraries of the process bind to them too.
#define VX_INTERPOSE __attribute__((visibility("default")))

extern "C" {
VX_INTERPOSE void* malloc(size_t size) {
  if (Oversized(size, kHeaderSpace) || !CHeapCounter::TakeAllocation()) return nullptr;
  return Issue(__libc_malloc(size + kHeaderSpace), kHeaderSpace, size);
}
VX_INTERPOSE void* calloc(size_t count, size_t size) {
  size_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes) || Oversized(bytes, kHeaderSpace) ||
      !CHeapCounter::TakeAllocation())
    return nullptr;
  return Issue(__libc_calloc(1, bytes + kHeaderSpace), kHeaderSpace, bytes);
}
VX_INTERPOSE void free(void* block) {
  if (block == nullptr) return;
  const Header header = *HeaderOf(block);
  g_inUse -= static_cast<int64_t>(header.size);
  __libc_free(header.base);
}
VX_INTERPOSE void* realloc(void* block, size_t size) {
  if (block == nullptr) return malloc(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  const Header header = *HeaderOf(block);
  if (header.base != static_cast<char*>(block) - kHeaderSpace) {  // an aligned block
    void* moved = malloc(size);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, header.size < size ? header.size : size);
    free(block);
    return moved;
  }
  if (Oversized(size, kHeaderSpace) || !CHeapCounter::TakeAllocation()) return nullptr;
  void* base = __libc_realloc(header.base, size + kHeaderSpace);
  if (base == nullptr) return nullptr;  // the old block stands
  g_inUse -= static_cast<int64_t>(header.size);
  return Issue(base, kHeaderSpace, size);
}
VX_INTERPOSE void* memalign(size_t alignment, size_t size) {
  const size_t offset = alignment > kHeaderSpace ? alignment : kHeaderSpace;
  if (Oversized(size, offset) || !CHeapCounter::TakeAllocation()) return nullptr;
  return Issue(__libc_memalign(offset, size + offset), offset, size);
}
VX_INTERPOSE void* aligned_alloc(size_t alignment, size_t size) {
  return memalign(alignment, size);
}
VX_INTERPOSE int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}
VX_INTERPOSE void* valloc(size_t size) {
  return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}
VX_INTERPOSE void* pvalloc(size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return memalign(page, (size + page - 1) / page * page);
}
VX_INTERPOSE size_t malloc_usable_size(void* block) {
  return block != nullptr ? HeaderOf(block)->size : 0;
}
}  // extern "C"

// valgrind preloads its own allocator into the program it runs.
bool CHeapCounter::Exact() {
  static const bool underValgrind = [] {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
  }();
  return !underValgrind;
}
int64_t CHeapCounter::InUse() { return g_inUse.load(); }
int64_t CHeapCounter::Peak() { return Exact() ? g_peak.load() : 0; }
void CHeapCounter::ResetPeak() { g_peak.store(g_inUse.load()); }

#endif
