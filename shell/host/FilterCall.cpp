// CallImageFilter: VxCallImageFilter with its results as one value.
#include "FilterCall.h"

#include "TextException.h"

FilterResult CallImageFilter(VX_IMAGE_FILTER filter, const char* path) {
  FilterResult result;
  char text[kMessageBufferSize] = {};
  result.outcome =
      VxCallImageFilter(filter, 0, path, &result.bitmap, &result.code, text, kMessageBufferSize);
  result.text = text;
  return result;
}
