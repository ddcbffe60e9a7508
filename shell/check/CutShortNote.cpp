// CCutShortNote: walking a PNG's chunks and a bitmap's parts to the end of
// the file.
#include "CutShortNote.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "DibSize.h"
#include "FileBytes.h"
#include "Win32Api.h"

namespace {

constexpr int64_t kPngSignatureBytes = 8;
constexpr int64_t kChunkHeaderBytes = 8;  // length and type; the CRC follows the data
constexpr int64_t kChunkCrcBytes = 4;
constexpr int64_t kFileHeaderBytes = 14;
constexpr int64_t kCoreHeaderSize = 12;  // the OS/2 header: 16-bit fields, 3-byte colours

std::string At(int64_t offset) { return " at byte " + std::to_string(offset); }

// A chunk's name and what it holds, for the note.
std::string ChunkName(const uint8_t* type) {
  std::string name;
  for (int i = 0; i < 4; ++i) {
    if (!std::isalpha(type[i])) return "an unreadable chunk";
  }
  name.assign(reinterpret_cast<const char*>(type), 4);
  if (name == "IHDR") return "the IHDR chunk (the header)";
  if (name == "PLTE") return "the PLTE chunk (the palette)";
  if (name == "IDAT") return "the IDAT chunk (image data)";
  return "the " + name + " chunk";
}

}  // namespace

std::string CCutShortNote::Ends(const CFileBytes& file) {
  return "the file ends after " + std::to_string(file.Size()) + " bytes, ";
}

std::string CCutShortNote::ForPng(const CFileBytes& file) {
  const int64_t size = file.Size();
  if (size < kPngSignatureBytes) return Ends(file) + "inside the 8-byte PNG signature";
  std::string last;  // the last whole chunk and where it began
  for (int64_t offset = kPngSignatureBytes;;) {
    if (offset == size) return Ends(file) + "right after " + last + ", with no IEND chunk";
    uint8_t header[kChunkHeaderBytes];
    if (!file.ReadAt(offset, sizeof header, header))
      return Ends(file) + "inside the 8-byte header of a chunk" + At(offset);
    const int64_t length = int64_t{header[0]} << 24 | header[1] << 16 | header[2] << 8 | header[3];
    const std::string name = ChunkName(header + 4);
    if (name == "the IEND chunk") return "";
    const int64_t end = offset + kChunkHeaderBytes + length + kChunkCrcBytes;
    if (end > size)
      return Ends(file) + "inside " + name + At(offset) + ", which needs " + std::to_string(end);
    last = name + At(offset);
    offset = end;
  }
}

std::string CCutShortNote::ForBitmap(const CFileBytes& file) {
  const int64_t size = file.Size();
  if (size < kFileHeaderBytes) return Ends(file) + "inside the 14-byte file header";
  const int64_t headerSize = size < kFileHeaderBytes + 4 ? 40 : file.Le32(kFileHeaderBytes);
  const int64_t headerEnd = kFileHeaderBytes + headerSize;
  if (size < headerEnd)
    return Ends(file) + "inside the " + std::to_string(headerSize) + "-byte info header" +
           At(kFileHeaderBytes);
  const bool core = headerSize == kCoreHeaderSize;
  int64_t width = 0, height = 0;
  file.PictureSize(&width, &height);  // the info header is in the file, so in its head
  const uint32_t bits = file.Le16(core ? 24 : 28);
  const uint32_t compression = core ? BI_RGB : file.Le32(30);
  const int64_t used = core ? 0 : file.Le32(46);
  // The channel masks after a 40-byte header of 16- or 32-bit pixels (the
  // longer headers hold theirs), then the colour table: what the pixels
  // index, or for deeper pixels a table the decoder skips.
  const bool bitfields = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
  const int64_t masks = headerSize != 40 || (bits != 16 && bits != 32) || !bitfields ? 0
                        : compression == BI_BITFIELDS                                ? 12
                                                                                     : 16;
  if (size < headerEnd + masks) return Ends(file) + "inside the channel masks" + At(headerEnd);
  const int64_t entries = bits <= 8 && used == 0 ? int64_t{1} << bits : used;
  const int64_t tableStart = headerEnd + masks;
  const int64_t tableEnd = tableStart + entries * (core ? 3 : 4);
  // The pixels start where the decoder takes them: at bfOffBits when it
  // lies at or past the table's end, or past the start of a table whose
  // length the header leaves open; else right after the table.
  const int64_t offBits = file.Le32(10);
  const bool atOffBits = offBits >= tableEnd || (used == 0 && offBits >= tableStart);
  const int64_t pixels = atOffBits ? offBits : tableEnd;
  const int64_t tableNeeds = std::min(tableEnd, pixels);
  if (size < tableNeeds)
    return Ends(file) + "inside the colour table of " + std::to_string(entries) + " entries" +
           At(tableStart) + ", which needs " + std::to_string(tableNeeds);
  if (compression == BI_RLE8 || compression == BI_RLE4)
    return Ends(file) + "inside the run-length pixel data" + At(pixels) +
           ", before its end-of-picture code";
  const int64_t rowBytes = vx::DibStride(width, bits);
  if (rowBytes <= 0 || height > (INT64_MAX - pixels) / rowBytes) return "";
  const int64_t needs = pixels + rowBytes * height;
  if (size >= needs) return "";
  return Ends(file) + "inside the pixels" + At(pixels) + ": " +
         std::to_string((size - pixels) / rowBytes) + " of " + std::to_string(height) +
         " rows of " + std::to_string(rowBytes) + " bytes are whole, and all need " +
         std::to_string(needs);
}
