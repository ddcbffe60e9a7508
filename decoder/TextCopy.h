// CopyText: the owned copies of texts that the exception, the input source
// and the trace settings keep.
#pragma once

#include <cstring>
#include <new>

// A new[] copy of text with its terminating NUL, or null when there is no
// memory for it; the caller releases it with delete[].
inline char* CopyTextOrNull(const char* text) {
  const size_t length = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[length];
  if (copy != nullptr) std::memcpy(copy, text, length);
  return copy;
}

// The same, raising std::bad_alloc when there is no memory.
inline char* CopyText(const char* text) {
  char* copy = CopyTextOrNull(text);
  if (copy == nullptr) throw std::bad_alloc();
  return copy;
}
