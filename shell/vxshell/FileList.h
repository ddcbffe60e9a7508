// CFileList: what a check run goes through, in a stable order: each path of
// the command line in turn; a folder with every entry below it, its names in
// byte order and a subfolder's entries where the subfolder's name falls;
// anything else as one entry. Every entry is kept, whatever it is: a file,
// a link that leads nowhere, a FIFO, a folder that cannot be read, a path
// that names nothing; the check decides what each gets. Links to folders
// are not entered. Paths are built from the given one with '/', so that
// they read the same on every system.
#pragma once

#include <string>
#include <vector>

#include "FileSystem.h"

struct CheckEntry {
  std::string path;
  // What path names. Missing: a command-line path that names nothing.
  // Folder: a folder that could not be read, reason saying why.
  PathInfo info;
  // Where the names the theme chose begin in path: after the command line's
  // folder, or at a command-line file's last name.
  size_t nameStart = 0;
};

class CFileList {
 public:
  // Adds what path names.
  void Add(const std::string& path);

  const std::vector<CheckEntry>& Entries() const { return m_Entries; }

 private:
  void AddFolder(const std::string& path, size_t nameStart);

  std::vector<CheckEntry> m_Entries;
};
