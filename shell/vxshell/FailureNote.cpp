// CFailureNote: the size from the header, against the module's limits.
#include "FailureNote.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DecodeLimits.h"
#include "DibSize.h"

namespace {

// The bits per pixel of the section the filter returns.
constexpr uint16_t kSectionBits = 32;
// Enough of a file for a PNG's IHDR or a bitmap's info header.
constexpr size_t kHeaderBytes = 26;

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as an int
// would reach the sign bit. The bytes 00 00 01 00 give 256.
uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

uint32_t LittleEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[3]} << 24 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[1]} << 8 | bytes[0];
}

uint16_t LittleEndian16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
}

std::string SizeText(int64_t width, int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

// Adds figures to three failure texts only, each compared in full, so a change in a text's wording
// where it is raised must be made here too. Another text, or a file whose size cannot be read,
// gives an empty note.
std::string CFailureNote::For(const std::string& path, const std::string& text) {
  int64_t width = 0, height = 0;
  const bool tooLarge = text == "Bitmap size too large.";
  const bool rowsTooWide =
      text == "Decoder error: PNG decoder: Rows too wide for the memory limit.";
  const bool noMemory = text == "Not enough memory for bitmap.";
  if (!(tooLarge || rowsTooWide || noMemory) || !ReadSize(path, &width, &height)) return "";
  // A PNG's fields are read as unsigned and can reach 4294967295, and a bitmap height of
  // -2147483648 turns into 2147483648. Neither would survive the casts to int32_t below.
  if (width > INT32_MAX || height > INT32_MAX) return "";
  const int64_t needs =
      DibPackedSize(static_cast<int32_t>(width), static_cast<int32_t>(height), kSectionBits);
  if (tooLarge)
    return SizeText(width, height) + " needs " + Mebibytes(needs) + ", the limit is " +
           Mebibytes(MAX_BITMAP_BYTES);
  if (rowsTooWide)
    return "rows of " + std::to_string(width) + " pixels need more than the " +
           Mebibytes(MAX_PNG_DECODE_HEAP) + " the PNG library may use while decoding (the picture, " +
           SizeText(width, height) + ", needs " + Mebibytes(needs) + " of the " +
           Mebibytes(MAX_BITMAP_BYTES) + " limit)";
  return "the system had not the " + Mebibytes(needs) + " for " + SizeText(width, height);
}

// Tells the format by the file's first bytes, not its extension. width and height are set only
// when it returns true.
bool CFailureNote::ReadSize(const std::string& path, int64_t* width, int64_t* height) {
  uint8_t header[kHeaderBytes] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const size_t got = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  // IHDR's name stands at byte 12, after the 8-byte signature and the chunk's length. Width and
  // height follow at 16 and 20, so 24 bytes are enough.
  if (got >= 24 && std::memcmp(header, "\x89PNG", 4) == 0 &&
      std::memcmp(header + 12, "IHDR", 4) == 0) {
    *width = BigEndian32(header + 16);
    *height = BigEndian32(header + 20);
    return true;
  }
  // 22 bytes reach the end of the core header's two 16-bit fields, the shortest bitmap header read
  // here.
  if (got < 22 || header[0] != 'B' || header[1] != 'M') return false;
  if (LittleEndian32(header + 14) == 12) {  // the OS/2 core header's 16-bit fields
    *width = LittleEndian16(header + 18);
    *height = LittleEndian16(header + 20);
    return true;
  }
  // The 32-bit fields end at byte 26. Both are signed, and a negative height marks rows stored top
  // down, so its magnitude is taken, in 64 bits so that the lowest value does not overflow.
  if (got < 26) return false;
  *width = static_cast<int32_t>(LittleEndian32(header + 18));
  *height = std::llabs(static_cast<int32_t>(LittleEndian32(header + 22)));
  return true;
}

// Whole mebibytes are tried first, so 2097152 reads "2 MiB" and 1572864 "1.5 MiB". The window
// around the limit is a twentieth of a mebibyte, 52428 bytes, because one decimal rounds by up to
// that much.
std::string CFailureNote::Mebibytes(int64_t bytes) {
  constexpr int64_t kMebibyte = int64_t{1} << 20;
  char text[48];
  if (bytes % kMebibyte == 0) {
    std::snprintf(text, sizeof text, "%lld MiB", static_cast<long long>(bytes / kMebibyte));
  } else if (std::llabs(bytes - MAX_BITMAP_BYTES) < kMebibyte / 20) {
    // So near the limit that one decimal would read as the limit itself.
    std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / kMebibyte);
  }
  return text;
}
