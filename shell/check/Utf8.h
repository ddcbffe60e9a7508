// UTF-8 as the checker reads names: a name's bytes are UTF-8 where they
// form well-formed sequences, and raw bytes elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The length of the UTF-8 sequence at bytes[at] and its code point, or 0
// when no well-formed sequence starts there (overlong forms, surrogates and
// points above U+10FFFF are not well-formed).
size_t Utf8Sequence(const std::string& bytes, size_t at, uint32_t* point);

// How many UTF-16 code units the bytes are on Windows, which counts a path's
// length in them: two for a point beyond U+FFFF, one for any other point and
// for a byte that is not UTF-8.
size_t Utf16Length(const std::string& bytes);
