// The mappings of this process as /proc/self/maps lists them, one line each
// with its address range and, for a view of a file, the file's path: for
// tests that prove a decode leaves no view behind. POSIX only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace testhost {

struct Mappings {
  int count = 0;
  uint64_t bytes = 0;
};

// The mappings whose line holds text (a file's path or a folder's; "" for
// every mapping of the process): how many, and the bytes they span.
inline Mappings MappingsNaming(const std::string& text) {
  std::ifstream maps("/proc/self/maps");
  Mappings found;
  for (std::string line; std::getline(maps, line);) {
    if (line.find(text) == std::string::npos) continue;
    ++found.count;
    unsigned long long start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx", &start, &end) == 2) found.bytes += end - start;
  }
  return found;
}

}  // namespace testhost
