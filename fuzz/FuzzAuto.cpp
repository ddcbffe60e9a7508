// Fuzz harness: the image filter's path without the file. The automatic
// decoder sniffs the input and decodes it at 32 bits into a DIB section,
// whose bitmap is then detached and deleted as the shell would.
#include "AutoDecoder.h"
#include "CappedImage.h"
#include "DibSectionImage.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzMaxInputBytes) return 0;
  CAutoDecoder decoder;
  CCappedImage<CDibSectionImage> image;
  if (DecodeAndRecord("fuzz", data, static_cast<int32_t>(size), 32, decoder, image))
    DeleteObject(image.DetachBitmap());
  return 0;
}
