// The file system through POSIX: lstat, opendir, mkdir, isatty.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileSystem.h"

namespace {

PathKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::File;
  if (S_ISDIR(mode)) return PathKind::Folder;
  return PathKind::Other;
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return PathKind::Missing;
  // A link to a regular file is that file; a link to anything else, a folder
  // among them, is not walked, so that a link back up the tree cannot make
  // the walk endless.
  if (S_ISLNK(info.st_mode)) {
    struct stat target;
    return stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode) ? PathKind::File
                                                                        : PathKind::Other;
  }
  return KindOfMode(info.st_mode);
}

bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries, std::string* error) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  errno = 0;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries->push_back({name, KindOfPath(PathInFolder(path, name))});
    errno = 0;
  }
  const int readError = errno;
  closedir(folder);
  if (readError != 0) {
    *error = std::strerror(readError);
    return false;
  }
  return true;
}

bool MakeFolder(const std::string& path, std::string* error) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  const int made = errno;
  // An existing folder, or a link to one, will do.
  struct stat info;
  if (made == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return true;
  *error = std::strerror(made);
  return false;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
