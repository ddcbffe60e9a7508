// The texts FailDecode raises, as the tests expect them, whole: a text of the
// module (TextException.h) or of libpng, wrapped, and the text of a file that
// cannot be opened. The module cuts its texts to 255 characters; a test of
// a long one cuts these itself.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TextException.h"

// format (one %s) with text in place of the %s.
inline std::string FormatWhole(const char* format, const std::string& text) {
  std::vector<char> buffer(std::strlen(format) + text.size() + 1);
  const int length = std::snprintf(buffer.data(), buffer.size(), format, text.c_str());
  return std::string(buffer.data(), static_cast<size_t>(length));
}

// "Decoder error: <text>\n".
inline std::string DecoderErrorText(const std::string& text) {
  return FormatWhole(kDecoderErrorFormat, text);
}

// The text DecodeFile raises when the file at path cannot be opened.
inline std::string OpeningFailedText(const std::string& path) {
  return DecoderErrorText(FormatWhole(kOpeningFailedFormat, path));
}
