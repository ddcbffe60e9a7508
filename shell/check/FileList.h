// CFileList: what a check run goes through, in a stable order: each path of
// the command line in turn; a folder with every entry below it, its names in
// byte order and a subfolder's entries where the subfolder's name falls;
// anything else as one entry. Every entry is kept, whatever it is: a file,
// a link that leads nowhere, a FIFO, a folder that cannot be read, an entry
// whose status cannot be read or that the system cannot name, a path that
// names nothing; the check decides what each gets. A link to a folder named
// on the command line is followed (the user chose it); links to folders
// below it are not entered, nor folders of a check report. Paths are built
// from the given one with the separator it uses (PathInFolder).
#pragma once

#include <string>
#include <vector>

#include "FileSystem.h"

struct CheckEntry {
  std::string path;
  // What path names. Missing: a command-line path that names nothing.
  // Folder: a folder that could not be read or named, reason saying why.
  PathInfo info;
  // Where the names the theme chose begin in path: after the command line's
  // folder, or at a command-line file's last name.
  size_t nameStart = 0;
  // Whether the entry is a path of the command line itself.
  bool named = false;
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
