// Writes the pixels of a 32-bit DIB section to a file: as a 32-bit Windows
// bitmap holding the section's bytes exactly, or as an RGBA PNG.
#pragma once

#include <string>

#include "Win32Api.h"

// Each returns false with the reason in error when the file cannot be
// written; a partly written file is removed.
bool WriteSectionAsBmp(const DIBSECTION& section, const std::string& path, std::string* error);
bool WriteSectionAsPng(const DIBSECTION& section, const std::string& path, std::string* error);
