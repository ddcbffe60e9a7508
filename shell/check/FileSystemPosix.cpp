// The file system through POSIX: lstat, opendir, mkdir, rename, kill (to
// ask whether a process is there), isatty, /proc/self/exe and access.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FileSystem.h"
#include "Utf8.h"

namespace {

// What a mode that is not a regular file or a folder is, in words.
std::string SpecialKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

std::string LinkTarget(const std::string& path) {
  char buffer[4096];
  // readlink writes no terminating null, so the string is cut to the returned length; a failure
  // (-1) gives an empty target.
  const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// Whether a failed lstat or stat says that nothing is there.
bool IsGone(int error) { return error == ENOENT || error == ENOTDIR; }

// A link, by what it leads to. A link to a folder is not walked, so that a
// link back up the tree cannot make the walk endless.
PathInfo InspectLink(const std::string& path) {
  PathInfo info;
  info.link = true;
  info.target = LinkTarget(path);
  struct stat target;
  // stat follows the link to its end, where the lstat in InspectPath saw only the link itself; a
  // failure here is therefore about the target.
  if (stat(path.c_str(), &target) != 0) {
    info.kind = PathKind::Broken;
    info.reason = errno == ELOOP  ? "a link in a loop"
                  : IsGone(errno) ? "a link to nothing"
                                  : std::string("a link whose target cannot be read (") +
                                        std::strerror(errno) + ")";
    return info;
  }
  if (S_ISREG(target.st_mode)) {
    info.kind = PathKind::File;
  } else {
    info.kind = PathKind::Special;
    // CFileList::Add enters a command-line link by this flag, while AddFolder goes by the kind,
    // Special, and records the link as an entry without walking it.
    info.toFolder = S_ISDIR(target.st_mode);
    info.reason = info.toFolder ? "a link to a folder" : "a link to " + SpecialKind(target.st_mode);
  }
  return info;
}

}  // namespace

bool IsSeparator(char c) { return c == '/'; }

std::string PathInFolder(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

PathInfo InspectPath(const std::string& path) {
  struct stat status;
  PathInfo info;
  if (lstat(path.c_str(), &status) != 0) {
    // A path that is gone keeps the default kind, Missing, which AddFolder drops when an entry
    // vanished after the listing.
    if (!IsGone(errno)) {
      info.kind = PathKind::Unreadable;
      info.reason = std::string("its status cannot be read: ") + std::strerror(errno);
    }
    return info;
  }
  // lstat gives a link's own mode, which is neither regular nor folder; without this test each
  // link would end up as Special below.
  if (S_ISLNK(status.st_mode)) return InspectLink(path);
  if (S_ISREG(status.st_mode)) {
    info.kind = PathKind::File;
  } else if (S_ISDIR(status.st_mode)) {
    info.kind = PathKind::Folder;
  } else {
    info.kind = PathKind::Special;
    info.reason = SpecialKind(status.st_mode);
  }
  return info;
}

// The last parameter goes unused: a name here is plain bytes, so a narrow string can hold each
// one.
bool ListFolder(const std::string& path, std::vector<std::string>* names, std::string* error,
                std::vector<UnnamedEntry>*) {
  DIR* folder = opendir(path.c_str());
  if (folder == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  // readdir returns null both at the end and on failure, and only errno tells them apart, so it is
  // cleared before each call.
  errno = 0;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
    errno = 0;
  }
  // Saved first because closedir may change errno.
  const int readError = errno;
  closedir(folder);
  if (readError != 0) {
    *error = std::strerror(readError);
    // Names read before the failure stay in names; AddFolder ignores them and records the folder
    // as unreadable.
    return false;
  }
  return true;
}

bool MakeNewFolder(const std::string& path, bool* existed, std::string* error) {
  *existed = false;
  // The process's umask takes bits off 0777: with 022 the folder gets 0755. A missing parent
  // folder fails too, with *existed left false.
  if (mkdir(path.c_str(), 0777) == 0) return true;
  *existed = errno == EEXIST;
  *error = std::strerror(errno);
  return false;
}

bool RenamePath(const std::string& from, const std::string& to, std::string* error) {
  struct stat status;
  // rename would silently replace an existing file, so the target is looked for first, with lstat
  // so that even a link to nothing counts as there.
  if (lstat(to.c_str(), &status) == 0) {
    *error = std::strerror(EEXIST);
    return false;
  }
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  *error = std::strerror(errno);
  return false;
}

bool RemoveFile(const std::string& path, std::string* error) {
  if (unlink(path.c_str()) == 0) return true;
  *error = std::strerror(errno);
  return false;
}

bool RemoveEmptyFolder(const std::string& path, std::string* error) {
  if (rmdir(path.c_str()) == 0) return true;
  *error = std::strerror(errno);
  return false;
}

size_t LimitedPathLength(const std::string&) { return 0; }

size_t NameLength(const std::string& names) { return Utf16Length(names); }

std::string DisplayName(const std::string& bytes) { return bytes; }

unsigned long ProcessNumber() { return static_cast<unsigned long>(getpid()); }

bool ProcessIsRunning(unsigned long number) {
  // Signal 0 delivers nothing and only checks the process. EPERM means it exists but may not be
  // signalled, so it counts as running.
  return kill(static_cast<pid_t>(number), 0) == 0 || errno == EPERM;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::string ProgramFolder() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "";
  std::string folder(self, static_cast<size_t>(length));
  // "/usr/bin/vxshell" has its last slash at 8, so erasing from 9 leaves "/usr/bin/". Without a
  // slash, npos + 1 wraps to 0 and the result is empty.
  return folder.erase(folder.rfind('/') + 1);
}

bool IsReadableFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }
