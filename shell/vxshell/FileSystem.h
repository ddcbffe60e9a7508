// The file system as the check command walks it and writes its report: what
// a path names, the names in a folder, making, renaming and removing the
// report's files, how a name reads to the user, and whether standard error
// is a terminal. One source per system (FileSystemPosix.cpp,
// FileSystemWin32.cpp); paths are narrow strings passed to the system
// unchanged, as the shell passes them to its filters.
#pragma once

#include <string>
#include <vector>

enum class PathKind {
  Missing,  // nothing is there
  File,     // a regular file, or a link to one
  Folder,   // a folder (not a link to one: links to folders are not walked)
  Broken,   // a link that leads nowhere: to nothing, or round in a loop
  Special,  // a link to a folder, a FIFO, a socket, a device: never opened
};

struct PathInfo {
  PathKind kind = PathKind::Missing;
  bool link = false;   // the name is a symbolic link (or junction)
  std::string target;  // a link: what it points to, as written in it
  std::string reason;  // Broken and Special: what the entry is, in words
};

// The path of name in folder: joined with '/', which every system takes,
// unless folder ends in a separator already.
inline std::string PathInFolder(const std::string& folder, const std::string& name) {
  const bool separated = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
  return separated ? folder + name : folder + "/" + name;
}

// What path names; a link is looked at, not followed, unless it leads to a
// regular file.
PathInfo InspectPath(const std::string& path);

// The names in the folder at path, "." and ".." left out, in the system's
// order. Returns false with the reason in error when it cannot be read.
bool ListFolder(const std::string& path, std::vector<std::string>* names, std::string* error);

// Makes the folder at path, which must not be there yet. Returns false with
// the reason in error (and *existed true when something was there).
bool MakeNewFolder(const std::string& path, bool* existed, std::string* error);

// Renames from to to, which must not exist. Removes a file, or an empty
// folder. Each returns false with the reason in error.
bool RenamePath(const std::string& from, const std::string& to, std::string* error);
bool RemoveFile(const std::string& path, std::string* error);
bool RemoveEmptyFolder(const std::string& path, std::string* error);

// The name as the user sees it, in UTF-8: on POSIX the bytes themselves; on
// Windows the ANSI code page's bytes converted.
std::string DisplayName(const std::string& bytes);

// A number that tells this process from others (for scratch names).
unsigned long ProcessNumber();

// Whether the process's standard error is a terminal.
bool StandardErrorIsTerminal();
