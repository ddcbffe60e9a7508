// Fuzz harness: the PNG decoder over a source in memory, at the depth the
// input's option byte asks for, both ways of inflating the image data (zlib
// beneath libpng, libdeflate ahead of it); a difference between the two
// ends the run. Unless the option byte says otherwise, the image data's
// Adler-32 and the chunk checksums of the input are mended first, so that
// mutated chunks and streams reach the decoder's transformations instead of
// ending at a checksum; the decoder itself is not changed for this.
#include <libdeflate.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "CappedImage.h"
#include "FuzzInput.h"
#include "PackedDibImage.h"
#include "PngImageDecoder.h"
#include "support/BytePacking.h"
#include "support/InflatePaths.h"

namespace {

// Rewrites the checksum of every whole chunk after the 8-byte signature.
void CorrectChunkChecksums(std::vector<uint8_t>& file) {
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint8_t* p = &file[at];
    const size_t length = GetBe32(p);
    if (length > file.size() - at - 12) break;
    const uint32_t crc = libdeflate_crc32(0, p + 4, 4 + length);
    for (int i = 0; i < 4; ++i)
      file[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}

// Rewrites the Adler-32 after the deflate stream of the IDAT chunks (their
// data in file order) to that of what the stream inflates to, where the
// stream inflates and four bytes follow it.
void MendAdler32(std::vector<uint8_t>& file) {
  std::vector<std::pair<size_t, size_t>> pieces;  // the data of each IDAT: offset, length
  std::vector<uint8_t> stream;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint8_t* p = &file[at];
    const size_t length = GetBe32(p);
    if (length > file.size() - at - 12) break;
    if (p[4] == 'I' && p[5] == 'D' && p[6] == 'A' && p[7] == 'T') {
      pieces.emplace_back(at + 8, length);
      stream.insert(stream.end(), p + 8, p + 8 + length);
    }
    at += 12 + length;
  }
  if (stream.size() < 2 + 4) return;
  // Enough for the inflated rows of any picture the capped image admits.
  static std::vector<uint8_t> inflated(size_t{4} << 20);
  static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
  size_t consumed = 0, produced = 0;
  if (libdeflate_deflate_decompress_ex(decompressor, stream.data() + 2, stream.size() - 2,
                                       inflated.data(), inflated.size(), &consumed,
                                       &produced) != LIBDEFLATE_SUCCESS ||
      2 + consumed + 4 > stream.size())
    return;
  const uint32_t adler = libdeflate_adler32(1, inflated.data(), produced);
  for (int i = 0; i < 4; ++i) {
    size_t offset = 2 + consumed + i;  // in the stream, then in the piece that holds it
    for (const auto& [start, length] : pieces) {
      if (offset < length) {
        file[start + offset] = static_cast<uint8_t>(adler >> (24 - 8 * i));
        break;
      }
      offset -= length;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input;
  if (!SplitFuzzInput(data, size, &input)) return 0;
  std::vector<uint8_t> file(input.data, input.data + input.size);
  if (!input.keepChecksums) {
    MendAdler32(file);
    CorrectChunkChecksums(file);
  }
  using Path = CPngImageDecoder::InflatePath;
  using Image = CCappedImage<CPackedDibImage>;
  const DecodeOutcome zlib =
      DecodePngForced<Image>(file.data(), input.size, input.depth, Path::kLibpngOnly);
  LastFuzzOutcome() = {zlib.code, zlib.digest};
  const DecodeOutcome ahead =
      DecodePngForced<Image>(file.data(), input.size, input.depth, Path::kAheadIfAble);
  if (!SameBothWays(zlib, ahead)) {
    std::fprintf(stderr, "inflating ahead gave %s where zlib gave %s\n", Describe(ahead).c_str(),
                 Describe(zlib).c_str());
    std::abort();
  }
  return 0;
}
