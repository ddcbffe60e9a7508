// VxCallImageFilter for a module that throws the platform's own C++
// exception: every POSIX build, and the Windows DLL built with
// VX_WIN32_EXCEPTIONS=gnu (which shares libgcc_s_dw2-1.dll with its host).
#include <cstring>

#include "FilterCall.h"
#include "TextException.h"

extern "C" int32_t VxCallImageFilter(VX_IMAGE_FILTER filter, int32_t value, const char* path,
                                     HBITMAP* bitmap, int32_t* code, char* text,
                                     uint32_t textSize) {
  *bitmap = nullptr;
  *code = 0;
  if (textSize > 0) text[0] = '\0';
  try {
    *bitmap = filter(value, path);
    return VX_FILTER_DECODED;
  } catch (const CTextException& e) {
    *code = e.GetCode();
    if (textSize > 0) {
      std::strncpy(text, e.GetText(), textSize - 1);
      text[textSize - 1] = '\0';
    }
    return VX_FILTER_FAILED;
  } catch (...) {
    return VX_FILTER_UNKNOWN;
  }
}
