// Fuzz harness: the Windows bitmap decoder over a source in memory, at the
// depth the input's option byte asks for.
#include "BitmapDecoder.h"
#include "CappedImage.h"
#include "FuzzInput.h"
#include "PackedDibImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (!SplitFuzzInput(data, size, &input)) return 0;
  CBitmapDecoder decoder;
  CCappedImage<CPackedDibImage> image;
  DecodeAndRecord("fuzz.bmp", input.data, input.size, input.depth, decoder, image);
  return 0;
}
