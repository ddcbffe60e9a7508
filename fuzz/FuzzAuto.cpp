// Fuzz harness: the image filter's path without the file. The automatic
// decoder sniffs the input and decodes it at 32 bits into a DIB section,
// whose bitmap is then detached and deleted as the shell would.
#include "AutoDecoder.h"
#include "CappedImage.h"
#include "DibSectionImage.h"
#include "FuzzInput.h"
#include "InputSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzMaxInputBytes) return 0;
  CInputSource source;
  source.Attach("fuzz", data, static_cast<int32_t>(size));
  CAutoDecoder decoder;
  CCappedImage<CDibSectionImage> image;
  try {
    decoder.Decode(&source, &image, 32);
    LastFuzzOutcome() = {0, DigestPicture(image)};
    DeleteObject(image.DetachBitmap());
  } catch (const CTextException& e) {
    LastFuzzOutcome() = {e.GetCode(), 0};
  }
  return 0;
}
