// The exhaustion tests' seam: every allocation of a decode counted in one
// sequence, so that any one of them can be made to fail (CHeapCounter's
// FailFrom), and ReadFile made to fail or come up short.
//
// Linking support/posix/AllocationSeam.cpp into a program (POSIX, with the
// counting allocator vxheapcounter) puts the program's own CreateFileA,
// ReadFile, CreateFileMappingA, MapViewOfFile, CreateDIBSection and
// GlobalAlloc in front of the Win32 stand-in's: a program's symbols come
// first, for the module it loads too. Each passes the call on to the
// stand-in; those that obtain memory or a mapping count as one allocation
// and fail as Win32 does when theirs is refused. What the stand-in
// allocates inside is not counted. Under a sanitizer, whose allocator owns
// malloc, the seam counts operator new instead, and so misses libpng's
// blocks.
#pragma once

#include <cstdint>

#include "Win32Api.h"

namespace seam {

// Whether malloc itself is counted (a plain build), so that libpng's and
// zlib's blocks are among the allocations.
bool CountsMalloc();

// The next ReadFile fails with error, without reading.
void FailNextRead(DWORD error);
// The next ReadFile reads missing bytes fewer than asked for, as when another
// process shrank the file.
void ShortenNextRead(DWORD missing);

}  // namespace seam
