// The picture size of a PNG's IHDR chunk or a bitmap's info header.
#include "PictureHeader.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t Le16(const uint8_t* at) { return uint32_t{at[1]} << 8 | at[0]; }
uint32_t Le32(const uint8_t* at) { return Le16(at + 2) << 16 | Le16(at); }
uint32_t Be32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

}  // namespace

bool ReadPictureSize(PictureHeader header, const uint8_t* head, size_t size, int64_t* width,
                     int64_t* height) {
  if (header == PictureHeader::kPng) {
    if (size < 24 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    *width = Be32(head + 16);
    *height = Be32(head + 20);
    return true;
  }
  if (size < 22) return false;
  if (Le32(head + 14) == 12) {  // the OS/2 core header's 16-bit fields
    *width = Le16(head + 18);
    *height = Le16(head + 20);
    return true;
  }
  if (size < 26) return false;
  *width = static_cast<int32_t>(Le32(head + 18));
  *height = std::llabs(static_cast<int32_t>(Le32(head + 22)));
  return true;
}
