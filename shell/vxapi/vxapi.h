// The shell's API library as modules and host programs see it: the table of
// image filters by file extension, and the types of a module's entry points.
#pragma once

#include <cstdint>

#include "Win32Api.h"
#include "vxapi_export.h"

// An image filter: turns the image file at path (narrow characters, passed to
// the file system unchanged) into a bitmap that the caller owns and deletes
// with DeleteObject. value is the shell's and filters may ignore it. On
// failure a filter returns no bitmap and raises CTextException
// (TextException.h), which the caller catches by type.
typedef HBITMAP(WINAPI* VX_IMAGE_FILTER)(int32_t value, const char* path);

// The shell's record handed to initModule. A module reads the 32-bit value at
// VX_SHELL_RECORD_VALUE_OFFSET and nothing else; the rest is the shell's.
#define VX_SHELL_RECORD_SIZE 256
#define VX_SHELL_RECORD_VALUE_OFFSET 136

// A module's entry points, exported by name with C linkage. initModule and
// initModuleEx register the module's filters and return 0; quitModule removes
// them and returns what RemoveImageFilter returned.
typedef int32_t (*VX_INIT_MODULE)(int32_t first, int32_t second, const void* record);
typedef int32_t (*VX_INIT_MODULE_EX)(int32_t first, int32_t second, int32_t value);
typedef int32_t (*VX_QUIT_MODULE)(void);

extern "C" {

// Registers filter for files whose extension is extension (without the dot;
// compared without regard to ASCII case). Returns 1 when the pair was added,
// 0 when the same pair was already registered or an argument is null or
// empty. An extension may have several filters; the latest one is found.
VXAPI_EXPORT int32_t AddImageFilter(const char* extension, VX_IMAGE_FILTER filter);

// Removes the pair added by AddImageFilter. Returns 1 when the pair was
// registered (it no longer is), 0 when it was not.
VXAPI_EXPORT int32_t RemoveImageFilter(const char* extension, VX_IMAGE_FILTER filter);

// The filter registered last for extension (as above), or null.
VXAPI_EXPORT VX_IMAGE_FILTER FindImageFilter(const char* extension);

// The filter for the file at path: FindImageFilter of the text after the last
// dot of the path's last component ('/' or '\\' separate components); null
// when the name has no extension or no filter is registered for it.
VXAPI_EXPORT VX_IMAGE_FILTER FindImageFilterForFile(const char* path);

}  // extern "C"
