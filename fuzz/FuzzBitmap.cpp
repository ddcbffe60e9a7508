// Fuzz harness: the Windows bitmap decoder over a source in memory, at the
// depth the input's option byte asks for.
#include "BitmapDecoder.h"
#include "CappedImage.h"
#include "FuzzInput.h"
#include "InputSource.h"
#include "PackedDibImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (!SplitFuzzInput(data, size, &input)) return 0;
  CInputSource source;
  source.Attach("fuzz.bmp", input.data, input.size);
  CBitmapDecoder decoder;
  CCappedImage<CPackedDibImage> image;
  try {
    decoder.Decode(&source, &image, input.depth);
    LastFuzzOutcome() = {0, DigestPicture(image)};
  } catch (const CTextException& e) {
    LastFuzzOutcome() = {e.GetCode(), 0};
  }
  return 0;
}
