// The file system as the check command walks it and writes its report: what
// a path names, the names in a folder, making, renaming and removing the
// report's files, how a name reads to the user, whether standard error is a
// terminal; and where vxshell looks for its module: the running program's
// folder, and whether a file can be read. One source per system
// (FileSystemPosix.cpp, FileSystemWin32.cpp); paths are narrow strings
// passed to the system unchanged, as the shell passes them to its filters.
#pragma once

#include <string>
#include <vector>

enum class PathKind {
  Missing,     // nothing is there
  File,        // a regular file, or a link to one
  Folder,      // a folder (not a link to one: links to folders are not walked)
  Broken,      // a link that leads nowhere: to nothing, or round in a loop
  Special,     // a link to a folder, a FIFO, a socket, a device: never opened
  Unreadable,  // something is there, but what it is cannot be read (a folder
               // on the way cannot be entered)
  Unnamed,     // a file the system lists but cannot name by a narrow string
  Report,      // a folder below the checked one that holds a check report (the
               // walk tells it by its marker file): never entered
};

struct PathInfo {
  PathKind kind = PathKind::Missing;
  bool link = false;      // the name is a symbolic link (or junction)
  bool toFolder = false;  // a link to a folder
  std::string target;     // a link: what it points to, as written in it
  std::string reason;     // Broken, Special, Unreadable, Unnamed, Report:
                          // what the entry is, in words
};

// A name in a folder that the system lists but cannot give back as a narrow
// string (on Windows: one the ANSI code page cannot write): as near as a
// narrow string shows it, why it cannot be used, and whether it is a folder.
struct UnnamedEntry {
  std::string shown;
  std::string reason;
  bool folder;
};

// Whether c separates the names of a path on this system ('/', and on
// Windows '\\' too).
bool IsSeparator(char c);

// The path of name in folder: joined with the separator folder uses (the
// system's own when it has none, as a folder named alone), unless folder
// ends in one already.
std::string PathInFolder(const std::string& folder, const std::string& name);

// What path names; a link is looked at, not followed, unless it leads to a
// regular file. Windows reads the path as it is, without dropping a final
// dot or space, taking a device's name or stopping at its path limit.
PathInfo InspectPath(const std::string& path);

// The names in the folder at path, "." and ".." left out, in the system's
// order. Names the system cannot give as narrow strings go to unnamed (when
// given; else they are left out). Returns false with the reason in error
// when the folder cannot be read.
bool ListFolder(const std::string& path, std::vector<std::string>* names, std::string* error,
                std::vector<UnnamedEntry>* unnamed = nullptr);

// The characters of path in full (from the root, as Windows counts them
// against the limit of its narrow functions) when this system's shell opens
// files by narrow paths of limited length; 0 where it does not.
size_t LimitedPathLength(const std::string& path);
// The characters of names (in this system's narrow encoding: UTF-8 on
// POSIX, the ANSI code page on Windows) as Windows counts them: UTF-16 units.
size_t NameLength(const std::string& names);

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

// A number that tells this process from others (for scratch names), and
// whether the process of such a number is running (or may be: one that is
// there but cannot be asked counts as running).
unsigned long ProcessNumber();
bool ProcessIsRunning(unsigned long number);

// Whether the process's standard error is a terminal.
bool StandardErrorIsTerminal();

// The folder of the running program, ending in its separator; "" when the
// system does not tell.
std::string ProgramFolder();

// Whether a file exists at path and can be read.
bool IsReadableFile(const std::string& path);
