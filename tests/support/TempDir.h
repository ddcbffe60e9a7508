// A scratch folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "support/Files.h"  // ReadText and ReadTextLines, to read back what a test wrote

class TempDir {
 public:
  // A new folder vxtest.XXXXXX in the system's folder for temporary files.
  TempDir() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) return;
    std::random_device random;
    const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = "vxtest.";
      for (int i = 0; i < 6; ++i) name += digits[random() % (sizeof digits - 1)];
      const fs::path candidate = base / name;
      if (fs::create_directory(candidate, error)) {
        m_path = candidate.string();
        return;
      }
    }
  }
  ~TempDir() { RemoveTree(m_path); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

  // Writes bytes to name inside the folder and returns its path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = File(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string Write(const std::string& name, const std::string& text) const {
    return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }

 private:
  // Removes path and everything below it, first giving back the access a
  // test may have taken away.
  static void RemoveTree(const std::string& path) {
    namespace fs = std::filesystem;
    if (path.empty()) return;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error) return;
    if (fs::is_symlink(status)) {
      fs::remove(path, error);
      return;
    }
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    if (fs::is_directory(status)) {
      for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
        RemoveTree(entry.path().string());
    }
    fs::remove(path, error);
  }

  std::string m_path;
};
