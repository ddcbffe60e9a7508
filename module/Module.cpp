// The module's face towards the shell: the three exported entry points and
// the image filter they register for "png".
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "AutoDecoder.h"
#include "DibSectionImage.h"
#include "ImageDecoder.h"
#include "ShellException.h"
#include "TextException.h"
#include "TraceSwitch.h"
#include "vxapi.h"
#include "vximppng_export.h"
#include "win32.h"

extern "C" {
VXIMPPNG_EXPORT int32_t initModule(int32_t first, int32_t second, const void* record);
VXIMPPNG_EXPORT int32_t initModuleEx(int32_t first, int32_t second, int32_t value);
VXIMPPNG_EXPORT int32_t quitModule(void);
}

namespace {

// The filter decodes by content: a file handed to it is decoded if it is a
// PNG file or a Windows bitmap, whatever its name.
const char kExtension[] = "png";

// The trace log the shell user asked for when the module started. Every
// decoder's destructor clears the trace settings, so the filter sets them
// again before each decode.
CTraceSwitch g_TraceSwitch;

// Decodes the file at path into a 32-bit DIB section and hands its handle to
// the caller. A CTextException leaves it, and the owners below release the
// decoder and the image (with its section) on the way out.
// Running out of memory anywhere on the way is a CTextException too: nothing
// else leaves the filter.
HBITMAP DecodeToBitmap(const char* path) {
  try {
    g_TraceSwitch.Apply();
    CAutoDecoder decoder;
    // The decoder creates the picture at once: the image starts empty rather
    // than with a placeholder section of its own.
    std::unique_ptr<CDibSectionImage> image(new CDibSectionImage(CDibSectionImage::Start::kEmpty));
    decoder.DecodeFile(path, image.get(), 32);
    return image->DetachBitmap();
  } catch (const std::bad_alloc&) {
    CImageDecoder::FailOutOfMemory();
  }
}

#ifdef VX_MSVC_EXCEPTIONS
// A host built with Microsoft's compiler cannot catch our compiler's
// exceptions: the failure is caught here, once everything of the decode is
// released, and raised again in the host's exception ABI.
HBITMAP WINAPI LoadImageFile(int32_t /*value*/, const char* path) {
  CShellException::PrepareReserve();
  CShellException failure;
  HBITMAP bitmap = nullptr;
  try {
    bitmap = DecodeToBitmap(path);
  } catch (const CTextException& e) {
    failure.Capture(e);
  }
  if (failure.Captured()) failure.Raise();
  return bitmap;
}
#else
// The CTextException leaves towards the shell, which shares our C++ runtime.
HBITMAP WINAPI LoadImageFile(int32_t /*value*/, const char* path) { return DecodeToBitmap(path); }
#endif

}  // namespace

int32_t initModule(int32_t first, int32_t second, const void* record) {
  int32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + VX_SHELL_RECORD_VALUE_OFFSET,
              sizeof value);
  return initModuleEx(first, second, value);
}

int32_t initModuleEx(int32_t /*first*/, int32_t /*second*/, int32_t /*value*/) {
#ifdef VX_MSVC_EXCEPTIONS
  CShellException::PrepareReserve();
#endif
  g_TraceSwitch.ReadEnvironment();
  AddImageFilter(kExtension, LoadImageFile);
  return 0;
}

int32_t quitModule(void) {
  const int32_t removed = RemoveImageFilter(kExtension, LoadImageFile);
#ifdef VX_MSVC_EXCEPTIONS
  CShellException::ReleaseReserve();
#endif
  return removed;
}
