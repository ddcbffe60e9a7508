// CopyText: the owned copies of texts that the exception, the input source
// and the trace settings keep.
#pragma once

#include <cstring>

// A new[] copy of text with its terminating NUL; the caller releases it with
// delete[].
inline char* CopyText(const char* text) {
  const size_t length = std::strlen(text) + 1;
  char* copy = new char[length];
  std::memcpy(copy, text, length);
  return copy;
}
