// Diagnostics of the POSIX stand-in for Win32 global memory, for tests that
// prove no block is left behind. Not part of the Win32 API: never include it
// in code that must build on Windows.
#pragma once

#ifdef _WIN32
#error "posix_memory.h belongs to the POSIX stand-in only"
#endif

#include "win32.h"

extern "C" {
// Global memory blocks allocated and not yet freed, in the whole process.
VX_PLATFORM_API DWORD WINAPI VxGlobalBlockCount(void);
}
