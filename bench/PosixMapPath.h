// The path that maps the file with plain POSIX calls (posix-map), for the
// Linux benchmark only.
#pragma once

#include <memory>

#include "DecodePaths.h"

std::unique_ptr<CDecodePath> MakePosixMapPath();
