// CallImageFilter: VxCallImageFilter with its results as one value.
#include "FilterCall.h"

namespace {
// Longer than any text the module raises (they are cut at 255 characters).
constexpr uint32_t kTextSize = 1024;
}  // namespace

FilterResult CallImageFilter(VX_IMAGE_FILTER filter, const char* path) {
  FilterResult result;
  char text[kTextSize] = {};
  result.outcome = VxCallImageFilter(filter, 0, path, &result.bitmap, &result.code, text, kTextSize);
  result.text = text;
  return result;
}
