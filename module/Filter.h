// The image filter the module registers for "png". How its failures reach the
// shell is chosen by the build, one source file each: FilterNative.cpp lets
// the module's CTextException leave towards a shell that shares our C++
// runtime (every POSIX build, and VX_WIN32_EXCEPTIONS=gnu); FilterMsvc.cpp
// raises it again in Microsoft's C++ ABI (VX_WIN32_EXCEPTIONS=msvc).
#pragma once

#include <cstdint>

#include "Win32Api.h"

// The filter procedure: DecodeToBitmap, with its failures raised as the
// shell catches them.
HBITMAP WINAPI LoadImageFile(int32_t value, const char* path);

// What the filter holds ready while the module runs: obtained when it
// starts (initModuleEx), given back when it stops (quitModule).
void StartImageFilter();
void StopImageFilter();

// Decodes the file at path into a 32-bit DIB section and hands its handle to
// the caller. Raises CTextException, and nothing else (Module.cpp).
HBITMAP DecodeToBitmap(const char* path);
