// CHeapCounter: how much heap the process has in use, and the most it has
// had in use since the last reset, for the soak's leak and memory-bound
// checks and the benchmarks' heap column. Linking HeapCounter.cpp into a
// program replaces malloc and its relatives for the whole process (the
// module, libpng and zlib included). It also fails allocations on request,
// for the exhaustion tests.
#pragma once

#include <cstdint>

// Defined where a sanitizer's allocator takes malloc's place: the counter
// then reads the sanitizer's count, and the allocation seam counts operator
// new instead of malloc.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VX_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define VX_SANITIZER_HEAP 1
#endif
#endif

class CHeapCounter {
 public:
  // True when this program counts every allocation itself: in a plain build
  // that does not run under valgrind. A sanitizer's allocator, or valgrind's,
  // takes malloc's place otherwise, and maps memory of its own as it goes.
  static bool Exact();
  // Bytes of heap in use now, as asked for: this program's count, or the
  // sanitizer's; 0 under valgrind, which checks for leaks itself.
  static int64_t InUse();
  // The most bytes in use since the last ResetPeak (or the start); 0 unless
  // Exact().
  static int64_t Peak();
  static void ResetPeak();

  // After FailFrom(k, persistent) with k >= 1, the k-th allocation from then
  // on fails, and with persistent every one after it too; FailFrom(0, ...)
  // lets every allocation succeed again. Counted are malloc and its
  // relatives in a plain build, and whatever else calls TakeAllocation
  // (support/AllocationSeam.h).
  static void FailFrom(int64_t k, bool persistent);
  // Counts one allocation while failures are armed; false when it is to fail.
  static bool TakeAllocation();
  // Allocations counted since the last FailFrom.
  static int64_t Counted();

  // While one lives, nothing this thread allocates is counted: the seam's
  // platform calls count as one allocation each, whatever they allocate
  // inside.
  class CPause {
   public:
    CPause();
    ~CPause();
    CPause(const CPause&) = delete;
    CPause& operator=(const CPause&) = delete;
  };
};
