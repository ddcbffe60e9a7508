// The module's face towards the shell: the three exported entry points, and
// the decode behind the image filter they register for "png" (Filter.h).
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "AutoDecoder.h"
#include "DibSectionImage.h"
#include "Filter.h"
#include "ImageDecoder.h"
#include "TraceSwitch.h"
#include "Win32Api.h"
#include "vxapi.h"
#include "vximppng_export.h"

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

}  // namespace

// A CTextException leaves it, and the owners below release the decoder and
// the image (with its section) on the way out. Running out of memory
// anywhere on the way is a CTextException too.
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

int32_t initModule(int32_t first, int32_t second, const void* record) {
  int32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + VX_SHELL_RECORD_VALUE_OFFSET,
              sizeof value);
  return initModuleEx(first, second, value);
}

int32_t initModuleEx(int32_t /*first*/, int32_t /*second*/, int32_t /*value*/) {
  StartImageFilter();
  g_TraceSwitch.ReadEnvironment();
  AddImageFilter(kExtension, LoadImageFile);
  return 0;
}

int32_t quitModule(void) {
  const int32_t removed = RemoveImageFilter(kExtension, LoadImageFile);
  StopImageFilter();
  return removed;
}
