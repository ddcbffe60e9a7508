// The file system through Win32: file attributes, FindFirstFileA,
// CreateDirectoryA, and the C runtime's _isatty.
#include <io.h>

#include <cstdio>

#include "FileSystem.h"
#include "win32.h"

namespace {

std::string SystemMessage(DWORD code) { return "Windows error " + std::to_string(code); }

PathKind KindOfAttributes(DWORD attributes) {
  // A junction or a folder link is not walked, so that a link back up the
  // tree cannot make the walk endless.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return attributes & FILE_ATTRIBUTE_REPARSE_POINT ? PathKind::Other : PathKind::Folder;
  }
  return attributes & FILE_ATTRIBUTE_DEVICE ? PathKind::Other : PathKind::File;
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
  return KindOfAttributes(attributes);
}

bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries, std::string* error) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(PathInFolder(path, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    *error = SystemMessage(GetLastError());
    return false;
  }
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    entries->push_back({name, KindOfAttributes(found.dwFileAttributes)});
  } while (FindNextFileA(search, &found));
  const DWORD code = GetLastError();
  FindClose(search);
  if (code != ERROR_NO_MORE_FILES) {
    *error = SystemMessage(code);
    return false;
  }
  return true;
}

bool MakeFolder(const std::string& path, std::string* error) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS && KindOfPath(path) == PathKind::Folder) return true;
  *error = SystemMessage(code);
  return false;
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
