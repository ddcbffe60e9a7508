// Reading UTF-8 sequences.
#include "Utf8.h"

// Utf8Sequence takes the length and the second byte's range from the lead byte, then gathers six
// bits from each following byte. Utf16Length walks a whole name with it. The index at must be
// below bytes.size(), as the lead is read unchecked.
size_t Utf8Sequence(const std::string& bytes, size_t at, uint32_t* point) {
  const auto byte = [&bytes](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  uint32_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  }
  // Must come before byte(at + 1) is read, or a cut-off sequence would be read past its end.
  if (length == 0 || at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  *point = lead & (0xFF >> (length + 1));
  // E2 82 AC starts with 0x2, becomes 0x82 and ends as 0x20AC.
  for (size_t i = 1; i < length; ++i) {
    if (i > 1 && (byte(at + i) & 0xC0) != 0x80) return 0;
    *point = *point << 6 | (byte(at + i) & 0x3F);
  }
  return length;
}

size_t Utf16Length(const std::string& bytes) {
  size_t units = 0;
  for (size_t at = 0; at < bytes.size();) {
    uint32_t point = 0;
    const size_t sequence = Utf8Sequence(bytes, at, &point);
    units += point > 0xFFFF && sequence > 0 ? 2 : 1;
    // A malformed byte is stepped over singly, so the loop always advances.
    at += sequence > 0 ? sequence : 1;
  }
  return units;
}
