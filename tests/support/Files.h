// Reading whole files and listing a folder's PNG files, for the tests, the
// benchmarks and the fuzz replay.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Reads the whole file at path into *contents (a std::string or a byte
// vector); false when it cannot be opened or read. Binary unless mode says
// otherwise.
template <class Contents>
bool ReadWholeFile(const std::string& path, Contents* contents,
                   std::ios::openmode mode = std::ios::binary) {
  std::ifstream in(path, mode);
  if (!in) return false;
  contents->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The whole file as text ("" when it cannot be read).
inline std::string ReadText(const std::string& path) {
  std::string text;
  ReadWholeFile(path, &text);
  return text;
}

// The whole file as bytes (none when it cannot be read).
inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  ReadWholeFile(path, &bytes);
  return bytes;
}

// The whole of a file written in text mode, such as the trace log, with the
// system's line ends (CR LF on Windows) read back as '\n'.
inline std::string ReadTextLines(const std::string& path) {
  std::string text;
  ReadWholeFile(path, &text, std::ios::in);
  return text;
}

// The names in folder that end in ".png", in byte order; none when it cannot
// be read.
inline std::vector<std::string> PngFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}
