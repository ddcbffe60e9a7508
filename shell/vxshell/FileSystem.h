// The file system as the check command walks it: what a path names, the
// entries of a folder, making the report's folders, and whether standard
// error is a terminal. One source per system (FileSystemPosix.cpp,
// FileSystemWin32.cpp); paths are narrow strings passed to the system
// unchanged, as the shell passes them to its filters.
#pragma once

#include <string>
#include <vector>

enum class PathKind {
  Missing,  // nothing is there
  File,     // a regular file
  Folder,   // a folder (on POSIX, not a link to one)
  Other,    // a link to a folder, a device, a pipe, a socket
};

struct FolderEntry {
  std::string name;  // without the folder
  PathKind kind;
};

// The path of name in folder: joined with '/', which every system takes,
// unless folder ends in a separator already.
inline std::string PathInFolder(const std::string& folder, const std::string& name) {
  const bool separated = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
  return separated ? folder + name : folder + "/" + name;
}

// What path names, without following a link to a folder.
PathKind KindOfPath(const std::string& path);

// The entries of the folder at path, "." and ".." left out, in the system's
// order. Returns false with the reason in error when it cannot be read.
bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries, std::string* error);

// Makes the folder at path unless it is there already. Returns false with the
// reason in error.
bool MakeFolder(const std::string& path, std::string* error);

// Whether the process's standard error is a terminal.
bool StandardErrorIsTerminal();
