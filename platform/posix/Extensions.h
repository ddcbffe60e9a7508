// The POSIX stand-in's own calls, for which Win32 has no counterpart: how an
// executable provides its RT_BITMAP resources (on Windows they come from its
// .rc file), and a count of global memory blocks for tests that prove none
// is left behind. Never include it in code that must build on Windows.
#pragma once

#ifdef _WIN32
#error "posix/Extensions.h belongs to the POSIX stand-in only"
#endif

#include "Win32Api.h"

extern "C" {
// Adds an RT_BITMAP resource of the main executable (a packed DIB: header,
// colour table, rows) under the integer identifier id, as a copy of size
// bytes. Resources stay for the life of the process, as a module's do.
// Returns FALSE (ERROR_INVALID_PARAMETER) for null bytes, or when id is
// already taken by different bytes; adding the same bytes again succeeds.
VX_PLATFORM_API BOOL WINAPI VxAddBitmapResource(WORD id, const void* bytes, DWORD size);

// Global memory blocks allocated and not yet freed, in the whole process.
VX_PLATFORM_API DWORD WINAPI VxGlobalBlockCount(void);
}
