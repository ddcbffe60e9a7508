// What the benchmark asks of the system it runs on, one source per system
// (BenchPlatformPosix.cpp, BenchPlatformWin32.cpp): its clock, its heap
// counter and allocator, its own way of mapping a file, and a folder for the
// inputs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DecodePaths.h"

// Seconds on a steady clock of the finest resolution the system has.
double NowSeconds();

// Puts the C heap into the one steady state the system allows, and says how
// (empty: nothing to say).
std::string PinAllocator();

// The heap counter (glibc only): whether every allocation is counted, the
// bytes in use, and the most in use since the last reset.
bool HeapCounted();
int64_t HeapInUse();
int64_t HeapPeak();
void HeapResetPeak();

// The system's own mapping of a file, timed beside the platform layer's
// (posix-map), or null where the platform layer is the system's own.
std::unique_ptr<CDecodePath> MakeSystemMapPath();

// A new empty folder for the inputs, or "".
std::string MakeTemporaryFolder();
