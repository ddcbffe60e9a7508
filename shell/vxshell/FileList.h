// CFileList: the files a check run goes through, in a stable order: each
// path of the command line in turn; a folder with every regular file below
// it, its entries in byte order of their names and a subfolder's files where
// the subfolder's name falls; anything else as one file. Links to folders
// are not entered. Paths are built from the given one with '/', so that they
// read the same on every system.
#pragma once

#include <string>
#include <vector>

class CFileList {
 public:
  // Adds what path names. Returns false when it names nothing.
  bool Add(const std::string& path);

  const std::vector<std::string>& Files() const { return m_Files; }
  // The folders that could not be read, each as "FOLDER: cannot read the
  // folder: REASON".
  const std::vector<std::string>& Errors() const { return m_Errors; }

 private:
  void AddFolder(const std::string& path);

  std::vector<std::string> m_Files;
  std::vector<std::string> m_Errors;
};
