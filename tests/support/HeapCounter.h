// CHeapCounter: how much heap the process has in use, and the most it has
// had in use since the last reset, for the soak's leak and memory-bound
// checks and the benchmarks' heap column. Linking HeapCounter.cpp into a
// program replaces malloc and its relatives for the whole process (the
// module, libpng and zlib included).
#pragma once

#include <cstdint>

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
};
