// Fuzz harness: the PNG decoder over a source in memory, at the depth the
// input's option byte asks for. Unless that byte says otherwise, the chunk
// checksums of the input are corrected first, so that mutated chunks reach
// the decoder's transformations instead of ending at libpng's CRC check; the
// decoder itself is not changed for this.
#include <zlib.h>

#include <vector>

#include "CappedImage.h"
#include "FuzzInput.h"
#include "PackedDibImage.h"
#include "PngImageDecoder.h"
#include "support/BytePacking.h"

namespace {

// Rewrites the checksum of every whole chunk after the 8-byte signature.
void CorrectChunkChecksums(std::vector<uint8_t>& file) {
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint8_t* p = &file[at];
    const size_t length = GetBe32(p);
    if (length > file.size() - at - 12) break;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, p + 4, static_cast<uInt>(4 + length)));
    for (int i = 0; i < 4; ++i) file[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (!SplitFuzzInput(data, size, &input)) return 0;
  std::vector<uint8_t> file(input.data, input.data + input.size);
  if (!input.keepChecksums) CorrectChunkChecksums(file);
  CPngImageDecoder decoder;
  CCappedImage<CPackedDibImage> image;
  DecodeAndRecord("fuzz.png", file.data(), input.size, input.depth, decoder, image);
  return 0;
}
