// Fuzz harness: the PNG decoder over a source in memory, at the depth the
// input's option byte asks for. Unless that byte says otherwise, the chunk
// checksums of the input are corrected first, so that mutated chunks reach
// the decoder's transformations instead of ending at libpng's CRC check; the
// decoder itself is not changed for this.
#include <array>
#include <vector>

#include "CappedImage.h"
#include "FuzzInput.h"
#include "PackedDibImage.h"
#include "PngImageDecoder.h"

namespace {

uint32_t Crc32(const uint8_t* bytes, size_t length) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Rewrites the checksum of every whole chunk after the 8-byte signature.
void CorrectChunkChecksums(std::vector<uint8_t>& file) {
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint8_t* p = &file[at];
    const size_t length = (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
    if (length > file.size() - at - 12) break;
    const uint32_t crc = Crc32(p + 4, 4 + length);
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
