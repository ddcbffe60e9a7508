// How much heap the process has in use, and the most it has had in use since
// the last reset: the soak's check that decoding leaves nothing behind and
// stays within its memory bound.
#pragma once

#include <cstdint>

namespace heap {

// True when this program counts every allocation itself: in a plain build
// that does not run under valgrind. A sanitizer's allocator, or valgrind's,
// takes malloc's place otherwise, and maps memory of its own as it goes.
bool Exact();
// Bytes of heap in use now: this program's count, or the sanitizer's; 0
// under valgrind, which checks for leaks itself.
int64_t InUse();
// The most bytes in use since the last ResetPeak (or the start); 0 unless
// Exact().
int64_t Peak();
void ResetPeak();

}  // namespace heap
