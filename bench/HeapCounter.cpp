// CHeapCounter and the interposed allocation functions. Sizes are counted as
// malloc_usable_size reports them, on allocation and on release alike, so the
// count stays consistent whatever the request was rounded to.
#include "HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
// With 0 the interposed functions below are compiled out. Start and Stop still work, but nothing
// adds to the counts, so Live and Peak stay 0.
#define VX_HEAP_COUNTER 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_HEAP_COUNTER 0
#endif
#endif
#ifndef VX_HEAP_COUNTER
#define VX_HEAP_COUNTER 1
#endif

namespace {
// These have constant initial values, so a malloc made while other static objects are still being
// constructed finds them ready.
std::atomic<bool> g_counting{false};
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};
}  // namespace

bool CHeapCounter::Available() { return VX_HEAP_COUNTER != 0; }

void CHeapCounter::Start() {
  // Both counts are cleared before counting is switched on, so that no allocation counted by this
  // run is wiped out again.
  g_live.store(0, std::memory_order_relaxed);
  g_peak.store(0, std::memory_order_relaxed);
  g_counting.store(true, std::memory_order_seq_cst);
}

void CHeapCounter::Stop() { g_counting.store(false, std::memory_order_seq_cst); }

int64_t CHeapCounter::Live() { return g_live.load(std::memory_order_relaxed); }
int64_t CHeapCounter::Peak() { return g_peak.load(std::memory_order_relaxed); }

#if VX_HEAP_COUNTER

#include <malloc.h>

// glibc's own entry points, which the interposed functions forward to.
extern "C" {
void* __libc_malloc(size_t size);
void __libc_free(void* block);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

void Count(int64_t delta) {
  // fetch_add returns the old total, so adding delta gives the total this very call produced, even
  // with other threads counting.
  const int64_t live = g_live.fetch_add(delta, std::memory_order_relaxed) + delta;
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange loads the current peak into peak. With live 900 and peak 500, another thread
  // storing 800 makes this one try again, while one storing 950 ends the loop.
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

// Hands the block back unchanged so that the wrappers can return its result directly. A failed
// allocation (null) is not counted.
void* Allocated(void* block) {
  if (block != nullptr && g_counting.load(std::memory_order_relaxed))
    Count(static_cast<int64_t>(malloc_usable_size(block)));
  return block;
}

// Must run while the block is still allocated, because its size is read from the block itself.
void Released(void* block) {
  if (block != nullptr && g_counting.load(std::memory_order_relaxed))
    Count(-static_cast<int64_t>(malloc_usable_size(block)));
}

bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

#define VX_INTERPOSE extern "C" __attribute__((visibility("default")))

VX_INTERPOSE void* malloc(size_t size) { return Allocated(__libc_malloc(size)); }

VX_INTERPOSE void free(void* block) {
  Released(block);
  __libc_free(block);
}

VX_INTERPOSE void* calloc(size_t count, size_t size) {
  return Allocated(__libc_calloc(count, size));
}

VX_INTERPOSE void* realloc(void* block, size_t size) {
  // The old size has to be taken before the call, which may release the block. Growing from 100 to
  // 200 usable bytes counts -100 and then +200.
  Released(block);
  void* moved = __libc_realloc(block, size);
  // For size 0 glibc frees the block and returns null, so the release counted above stands. With
  // any other size null means failure.
  if (moved == nullptr && size != 0) {
    Allocated(block);  // the old block is still there
    return nullptr;
  }
  return Allocated(moved);
}

VX_INTERPOSE void* memalign(size_t alignment, size_t size) {
  return Allocated(__libc_memalign(alignment, size));
}

VX_INTERPOSE void* aligned_alloc(size_t alignment, size_t size) {
  return Allocated(__libc_memalign(alignment, size));
}

VX_INTERPOSE int posix_memalign(void** out, size_t alignment, size_t size) {
  // Errors are reported through the return value here, and out is left untouched unless the
  // allocation succeeded.
  if (!IsPowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  void* block = Allocated(__libc_memalign(alignment, size));
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

VX_INTERPOSE void* valloc(size_t size) { return Allocated(__libc_memalign(4096, size)); }

VX_INTERPOSE void* pvalloc(size_t size) {
  // Rounds the size up to whole 4096-byte pages: 1 and 4096 give 4096, 4097 gives 8192.
  return Allocated(__libc_memalign(4096, (size + 4095) & ~size_t{4095}));
}

#endif  // VX_HEAP_COUNTER
