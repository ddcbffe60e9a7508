// Writes the pixels of a 32-bit DIB section to a file: as a 32-bit Windows
// bitmap holding the section's bytes exactly, or as an RGBA PNG.
#pragma once

#include <string>

#include "Win32Api.h"

// How much work the PNG writer puts into making the file small.
enum class PngEffort {
  // libpng's defaults: each row's filter chosen by trying them all, zlib's
  // default level. What decode writes.
  Small,
  // No filter and zlib's level 2: about four times faster on icons and a
  // fifth larger (the check report's many pictures; bench/report/).
  Fast,
};

// Each returns false with the reason in error when the file cannot be
// written; a partly written file is removed.
bool WriteSectionAsBmp(const DIBSECTION& section, const std::string& path, std::string* error);
bool WriteSectionAsPng(const DIBSECTION& section, const std::string& path, std::string* error,
                       PngEffort effort = PngEffort::Small);
