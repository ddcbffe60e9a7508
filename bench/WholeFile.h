// A file opened through the module's own file source (CMappedFileSource) and
// taken whole one chosen way, read into a heap block or mapped, whatever its
// size: the benchmarks time bare libpng and the system's share both ways.
// Throws std::runtime_error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "InputSource.h"

class WholeFile {
 public:
  enum class Way { kMapped, kRead };

  WholeFile(const std::string& path, Way way) {
    const int32_t readLimit = way == Way::kRead ? INT32_MAX : 0;
    const int32_t code = m_Source.Open(path.c_str(), readLimit);
    if (code != 0)
      throw std::runtime_error("cannot open " + path + " (error " + std::to_string(code) + ")");
  }

  const uint8_t* Data() const { return m_Source.m_pData; }
  size_t Size() const { return static_cast<size_t>(m_Source.m_Size); }

 private:
  CMappedFileSource m_Source;
};
