// Calling an image filter the way the shell does: the filter returns a bitmap
// or raises CTextException, which is caught here in the C++ ABI the module
// throws it in (the platform's own; on Windows, Microsoft's by default, see
// FilterCatchMsvc.cpp) and handed back as plain values.
#pragma once

#include <cstdint>
#include <string>

#include "vxapi.h"

// What VxCallImageFilter saw.
enum : int32_t {
  VX_FILTER_DECODED = 0,  // the filter returned; *bitmap holds what it returned
  VX_FILTER_FAILED = 1,   // it raised CTextException; *code and text hold its values
  VX_FILTER_UNKNOWN = 2,  // it raised an exception of another type
};

extern "C" {
// Calls filter(value, path). text receives the exception's text, cut to
// textSize - 1 characters and always terminated. C linkage and plain values
// only, so that the catching side may be compiled in another C++ ABI.
int32_t VxCallImageFilter(VX_IMAGE_FILTER filter, int32_t value, const char* path, HBITMAP* bitmap,
                          int32_t* code, char* text, uint32_t textSize);
}

// The same, for C++ callers.
struct FilterResult {
  int32_t outcome = VX_FILTER_UNKNOWN;  // VX_FILTER_*
  HBITMAP bitmap = nullptr;             // VX_FILTER_DECODED: the caller's to delete
  int32_t code = 0;                     // VX_FILTER_FAILED: the exception's code
  std::string text;                     // and its text
};
FilterResult CallImageFilter(VX_IMAGE_FILTER filter, const char* path);
