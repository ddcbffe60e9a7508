// Win32 files and read-only file mappings over POSIX descriptors and mmap.
//
// Copied from Win32:
//  - CreateFileA's error codes: a missing folder on the way is
//    ERROR_PATH_NOT_FOUND, a missing file ERROR_FILE_NOT_FOUND, no permission
//    (or a directory) ERROR_ACCESS_DENIED, a share-mode clash
//    ERROR_SHARING_VIOLATION.
//  - Share modes between every opener that uses this layer, in any process.
//    They are kept as open-file-description locks on bytes far beyond any real
//    file's end (see ShareLock below), so they vanish with the last descriptor.
//  - A mapping keeps its file's share locks alive (it holds its own duplicate
//    of the descriptor) for as long as the mapping handle or one of its views
//    is open, as a Windows section keeps its file in use.
//  - CreateFileMappingA refuses a file of size 0 (ERROR_FILE_INVALID).
//  - A view reads as zeros past the end of the file up to the end of its last
//    page.
//  - A view cannot be pulled away under its reader. A file mapping on POSIX
//    raises SIGBUS when another process (which our share modes cannot stop)
//    truncates the file and a vanished page is read; Win32 keeps writers out
//    instead. So a view is a read-only copy of the file's bytes, taken when it
//    is mapped, in a sealed memory file named after the file (it shows in
//    /proc/self/maps under that name).
// Left out: write access to mappings, named mappings, pagefile-backed
// mappings, overlapped I/O, security attributes, templates, and the
// FILE_SHARE_DELETE distinction (deleting is not guarded).
#include "win32.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

struct FileObject {
  int fd;
  std::string path;  // as opened; names the views' copies
};

struct MappingObject {
  int fd;            // our own duplicate, so the share locks outlive the file handle
  std::string path;  // the file's path, for the name of each view's copy
  uint64_t size;     // bytes the mapping covers
  bool handleOpen;   // the mapping handle has not been closed yet
  int views;         // views still mapped
};

struct ViewRecord {
  size_t length;
  MappingObject* mapping;
};

// Every live object, so that a stale or foreign handle is refused instead of
// being dereferenced.
std::mutex g_lock;
std::unordered_set<FileObject*> g_files;
std::unordered_set<MappingObject*> g_mappings;
std::unordered_map<const void*, ViewRecord> g_views;

// The process pseudo-handle, as Win32's GetCurrentProcess returns it.
HANDLE const kCurrentProcess = INVALID_HANDLE_VALUE;

// ---- Share modes ----
// Each opener takes a shared lock on one byte for each access it has and for
// each access it denies to others; then it asks whether anyone else holds the
// opposite byte. Two openers racing each other may both fail, never both
// succeed against each other's share mode.
enum ShareByte : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };
const off_t kShareLockBase = LLONG_MAX - 16;

bool LockByte(int fd, off_t which) {
  struct flock lock = {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kShareLockBase + which;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool OtherHolds(int fd, off_t which) {
  struct flock lock = {};
  lock.l_type = F_WRLCK;  // conflicts with any shared lock of another opener
  lock.l_whence = SEEK_SET;
  lock.l_start = kShareLockBase + which;
  lock.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

// Returns false on a share-mode clash. A file system without locks gets no
// share modes at all rather than failing every open.
bool ClaimShareMode(int fd, bool read, bool write, DWORD share) {
  const bool deniesRead = !(share & FILE_SHARE_READ);
  const bool deniesWrite = !(share & FILE_SHARE_WRITE);
  struct Claim {
    bool wanted;
    off_t mine;
    off_t clash;
  } claims[] = {{read, kHasRead, kDeniesRead},
                {write, kHasWrite, kDeniesWrite},
                {deniesRead, kDeniesRead, kHasRead},
                {deniesWrite, kDeniesWrite, kHasWrite}};
  for (const Claim& c : claims) {
    if (c.wanted && !LockByte(fd, c.mine)) return errno != EAGAIN;
  }
  for (const Claim& c : claims) {
    if (c.wanted && OtherHolds(fd, c.clash)) return false;
  }
  return true;
}

// ---- Errors ----
bool ParentFolderExists(const char* path) {
  std::string folder(path);
  const size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current folder
  folder.resize(slash == 0 ? 1 : slash);
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DWORD ErrorFromErrno(int error, const char* path) {
  switch (error) {
    case ENOENT:
      return ParentFolderExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:  // EACCES, EPERM, EROFS, EISDIR and the rest
      return ERROR_ACCESS_DENIED;
  }
}

int OpenFlags(bool write, DWORD disposition) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
  switch (disposition) {
    case CREATE_NEW:
      return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      return flags | O_CREAT;  // truncation waits until the share mode is granted
    default:
      return flags;
  }
}

HANDLE Fail(DWORD error, HANDLE result) {
  SetLastError(error);
  return result;
}

FileObject* LookupFile(HANDLE handle) {
  auto* file = static_cast<FileObject*>(handle);
  std::lock_guard<std::mutex> guard(g_lock);
  return g_files.count(file) ? file : nullptr;
}

MappingObject* LookupMapping(HANDLE handle) {
  auto* mapping = static_cast<MappingObject*>(handle);
  std::lock_guard<std::mutex> guard(g_lock);
  return g_mappings.count(mapping) ? mapping : nullptr;
}

// Called with g_lock held.
void ReleaseMappingIfUnused(MappingObject* mapping) {
  if (mapping->handleOpen || mapping->views > 0) return;
  g_mappings.erase(mapping);
  close(mapping->fd);
  delete mapping;
}

// ---- Views ----
// Reads length bytes at offset of fd into block; a file that has shrunk
// meanwhile leaves the rest as it was (zeros). False on a read error.
bool ReadInto(int fd, uint8_t* block, uint64_t offset, uint64_t length) {
  uint64_t done = 0;
  while (done < length) {
    const ssize_t got = pread(fd, block + done, length - done, static_cast<off_t>(offset + done));
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<uint64_t>(got);
  }
  return true;
}

// A zero-filled, writable block of bytes (a whole number of pages) for a view.
// Backed by a memory file named after the mapped file, sealed against any
// change of size so that no page of it can vanish; an anonymous mapping where
// memory files are not available.
void* AllocateViewBlock(const std::string& path, size_t bytes) {
  const size_t kMaxName = 249;  // memfd_create's limit; the tail names the file best
  const std::string name = path.size() > kMaxName ? path.substr(path.size() - kMaxName) : path;
  const int memory = memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (memory < 0) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
  }
  void* block = MAP_FAILED;
  if (ftruncate(memory, static_cast<off_t>(bytes)) == 0 &&
      fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
    block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
  close(memory);  // the mapping keeps the memory file alive
  return block == MAP_FAILED ? nullptr : block;
}

// Bytes of a view of length bytes: whole pages.
uint64_t ViewBytes(uint64_t length) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return (length + page - 1) / page * page;
}

// The read-only copy of length bytes at offset that a view shows.
void* CopyView(const MappingObject& mapping, uint64_t offset, uint64_t length) {
  const uint64_t bytes = ViewBytes(length);
  if (bytes > SIZE_MAX) return nullptr;
  void* block = AllocateViewBlock(mapping.path, static_cast<size_t>(bytes));
  if (block == nullptr) return nullptr;
  if (!ReadInto(mapping.fd, static_cast<uint8_t*>(block), offset, length) ||
      mprotect(block, static_cast<size_t>(bytes), PROT_READ) != 0) {
    munmap(block, static_cast<size_t>(bytes));
    return nullptr;
  }
  return block;
}

}  // namespace

extern "C" {

HANDLE WINAPI GetCurrentProcess(void) { return kCurrentProcess; }

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                          DWORD disposition, DWORD, HANDLE) {
  if (name == nullptr || *name == '\0') return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;

  const int fd = open(name, OpenFlags(write, disposition), 0666);
  if (fd < 0) return Fail(ErrorFromErrno(errno, name), INVALID_HANDLE_VALUE);

  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {  // Win32 will not open a folder as a file
    close(fd);
    return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  }
  if (!ClaimShareMode(fd, read, write, share)) {
    close(fd);
    return Fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
  }
  if ((disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && S_ISREG(st.st_mode) &&
      ftruncate(fd, 0) != 0) {
    const int error = errno;
    close(fd);
    return Fail(ErrorFromErrno(error, name), INVALID_HANDLE_VALUE);
  }

  auto* file = new FileObject{fd, name};
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_files.insert(file);
  }
  SetLastError(ERROR_SUCCESS);
  return file;
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  FileObject* file = LookupFile(handle);
  struct stat st;
  if (file == nullptr || fstat(file->fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

HANDLE WINAPI CreateFileMappingA(HANDLE handle, LPSECURITY_ATTRIBUTES, DWORD protect,
                                 DWORD sizeHigh, DWORD sizeLow, LPCSTR name) {
  FileObject* file = LookupFile(handle);
  if (file == nullptr) return Fail(ERROR_INVALID_HANDLE, nullptr);
  if (protect != PAGE_READONLY || name != nullptr) return Fail(ERROR_INVALID_PARAMETER, nullptr);

  struct stat st;
  if (fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, nullptr);
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  const uint64_t wanted = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  if (wanted == 0 && fileSize == 0) return Fail(ERROR_FILE_INVALID, nullptr);
  if (wanted > fileSize) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);  // read-only cannot grow

  const int fd = fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return Fail(ErrorFromErrno(errno, ""), nullptr);
  auto* mapping = new MappingObject{fd, file->path, wanted ? wanted : fileSize, true, 0};
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_mappings.insert(mapping);
  }
  SetLastError(ERROR_SUCCESS);
  return mapping;
}

LPVOID WINAPI MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                            SIZE_T bytes) {
  MappingObject* mapping = LookupMapping(handle);
  if (mapping == nullptr) return Fail(ERROR_INVALID_HANDLE, nullptr);
  if (access != FILE_MAP_READ) return Fail(ERROR_ACCESS_DENIED, nullptr);
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  const uint64_t granularity = 65536;  // Win32's allocation granularity
  if (offset % granularity != 0 || offset >= mapping->size)
    return Fail(ERROR_INVALID_PARAMETER, nullptr);
  const uint64_t length = bytes ? bytes : mapping->size - offset;
  if (length > mapping->size - offset) return Fail(ERROR_ACCESS_DENIED, nullptr);

  void* view = CopyView(*mapping, offset, length);
  if (view == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  std::lock_guard<std::mutex> guard(g_lock);
  g_views[view] = ViewRecord{static_cast<size_t>(ViewBytes(length)), mapping};
  mapping->views++;
  SetLastError(ERROR_SUCCESS);
  return view;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID view) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_views.find(view);
  if (it == g_views.end()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  munmap(const_cast<void*>(view), it->second.length);
  MappingObject* mapping = it->second.mapping;
  g_views.erase(it);
  mapping->views--;
  ReleaseMappingIfUnused(mapping);
  return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  if (handle == kCurrentProcess) return TRUE;
  std::lock_guard<std::mutex> guard(g_lock);
  auto* file = static_cast<FileObject*>(handle);
  if (g_files.erase(file)) {
    close(file->fd);
    delete file;
    return TRUE;
  }
  auto* mapping = static_cast<MappingObject*>(handle);
  if (g_mappings.count(mapping) && mapping->handleOpen) {
    mapping->handleOpen = false;
    ReleaseMappingIfUnused(mapping);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

}  // extern "C"
