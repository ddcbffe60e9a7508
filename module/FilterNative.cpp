// The filter for a shell that shares our C++ runtime: the CTextException
// leaves towards it as it is.
#include "Filter.h"

HBITMAP WINAPI LoadImageFile(int32_t /*value*/, const char* path) { return DecodeToBitmap(path); }

void StartImageFilter() {}

void StopImageFilter() {}
