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
//  - GetFullPathNameA puts the current folder before a relative name and
//    returns the size the buffer needs (with its NUL) when it is too small.
//  - ReadFile reads from the handle's file position until it has the bytes
//    asked for or reaches the end of the file.
//  - CreateFileMappingA refuses a file of size 0 (ERROR_FILE_INVALID).
//  - A view reads as zeros past the end of the file up to the end of its last
//    page.
//  - A view cannot be pulled away under its reader. Win32 keeps writers out
//    of a mapped file; on POSIX another process (which our share modes cannot
//    stop) may truncate it, and reading a vanished page of a mapping raises
//    SIGBUS. A bus error inside one of our views is caught (see ViewGuard
//    below) and the page is replaced by zeros, as past the end of a file, so
//    the reader goes on and fails cleanly instead of ending the host.
// Left out: GetFullPathNameA's removal of "." and ".." and of repeated
// separators, write access to mappings, named mappings, pagefile-backed
// mappings, writes, byte-range locks (and so ReadFile's refusal of a range
// another handle has locked), overlapped I/O, security attributes,
// templates, and the FILE_SHARE_DELETE distinction (deleting is not
// guarded).
#include "Win32Api.h"

#include "Errors.h"
#include "ThreadHandles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

struct FileObject {
  int fd;
};

struct MappingObject {
  int fd;           // our own duplicate, so the share locks outlive the file handle
  uint64_t size;    // bytes the mapping covers
  bool handleOpen;  // the mapping handle has not been closed yet
  int views;        // views still mapped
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
// The bytes lie at the same place for every process of every word size; a
// 32-bit build gets a 64-bit off_t from _FILE_OFFSET_BITS (platform's
// CMakeLists.txt), without which the base would wrap to a negative offset
// and every lock would fail, leaving share modes silently off.
static_assert(sizeof(off_t) == sizeof(long long), "share locks need a 64-bit off_t");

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

// Both called with g_lock held, which the caller keeps while it uses the object.
FileObject* LookupFile(HANDLE handle) {
  auto* file = static_cast<FileObject*>(handle);
  return g_files.count(file) ? file : nullptr;
}

MappingObject* LookupMapping(HANDLE handle) {
  auto* mapping = static_cast<MappingObject*>(handle);
  return g_mappings.count(mapping) ? mapping : nullptr;
}

// Called with g_lock held.
void ReleaseMappingIfUnused(MappingObject* mapping) {
  if (mapping->handleOpen || mapping->views > 0) return;
  g_mappings.erase(mapping);
  close(mapping->fd);
  delete mapping;
}

// ---- View guard ----
// The address ranges of live views, in a table a signal handler can read
// without locks. A bus error at an address inside one of them means the file
// shrank under the view: the page is replaced by a zero page and the read is
// repeated. Any other bus error goes to the handler that was installed before.
// The guard is installed with the first view; a host that installs its own
// bus-error handler afterwards takes the guard's place (and then a shrunk
// file ends it as with any mapping). Valgrind does not repeat a read after
// such a handler, so the truncation tests do not run under it.
constexpr int kMaxViews = 4096;
constexpr uintptr_t kClaimed = 1;  // a slot being filled in
struct GuardedRange {
  std::atomic<uintptr_t> start{0};  // 0: the slot is free; kClaimed: being filled in
  std::atomic<uintptr_t> end{0};
};
GuardedRange g_guarded[kMaxViews];
struct sigaction g_previousBusHandler;
std::once_flag g_guardInstalled;

uintptr_t g_pageSize = 4096;  // set before the handler is installed

// Runs in a signal handler: touches only the lock-free table, the page size
// read beforehand, and one mmap system call.
void OnBusError(int number, siginfo_t* info, void* context) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  const uintptr_t page = g_pageSize;
  for (const GuardedRange& range : g_guarded) {
    const uintptr_t start = range.start.load(std::memory_order_acquire);
    if (start <= kClaimed || address < start ||
        address >= range.end.load(std::memory_order_acquire))
      continue;
    void* zeros = reinterpret_cast<void*>(address & ~(page - 1));
    if (mmap(zeros, page, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED)
      return;
    break;
  }
  const struct sigaction& previous = g_previousBusHandler;
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction != nullptr) previous.sa_sigaction(number, info, context);
  } else if (previous.sa_handler == SIG_DFL) {
    signal(number, SIG_DFL);  // the fault repeats and takes its default course
  } else if (previous.sa_handler != SIG_IGN) {
    previous.sa_handler(number);
  }
}

void InstallViewGuard() {
  g_pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  struct sigaction action = {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &g_previousBusHandler);
}

// Registers a view's range; false when the table is full.
bool GuardView(const void* view, size_t length) {
  std::call_once(g_guardInstalled, InstallViewGuard);
  const uintptr_t start = reinterpret_cast<uintptr_t>(view);
  for (GuardedRange& range : g_guarded) {
    // Claim the slot first, so that no other thread writes its end meanwhile.
    uintptr_t expected = 0;
    if (!range.start.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel))
      continue;
    range.end.store(start + length, std::memory_order_release);
    range.start.store(start, std::memory_order_release);
    return true;
  }
  return false;
}

void UnguardView(const void* view) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(view);
  for (GuardedRange& range : g_guarded) {
    uintptr_t expected = start;
    if (range.start.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) return;
  }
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

  auto* file = new (std::nothrow) FileObject{fd};
  if (file == nullptr) {
    close(fd);
    return Fail(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
  }
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_files.insert(file);
  }
  SetLastError(ERROR_SUCCESS);
  return file;
}

DWORD WINAPI GetFullPathNameA(LPCSTR name, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
  if (name == nullptr || *name == '\0') return Fail(ERROR_INVALID_NAME, 0);
  std::string full = name;
  if (name[0] != '/') {
    char* folder = getcwd(nullptr, 0);
    if (folder == nullptr) return Fail(ErrorFromErrno(errno, ""), 0);
    full = std::string(folder) + "/" + name;
    std::free(folder);
  }
  const size_t needed = full.size() + 1;
  if (needed > UINT32_MAX) return Fail(ERROR_FILENAME_EXCED_RANGE, 0);
  if (buffer == nullptr || bufferLength < needed) return static_cast<DWORD>(needed);
  std::memcpy(buffer, full.c_str(), needed);
  if (filePart != nullptr) {
    const size_t slash = full.find_last_of('/');
    *filePart = slash + 1 < full.size() ? buffer + slash + 1 : nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(full.size());
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  std::lock_guard<std::mutex> guard(g_lock);
  FileObject* file = LookupFile(handle);
  struct stat st;
  if (file == nullptr || fstat(file->fd, &st) != 0)
    return Fail(ERROR_INVALID_HANDLE, INVALID_FILE_SIZE);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD bytes, LPDWORD bytesRead,
                     LPOVERLAPPED overlapped) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (bytesRead == nullptr || overlapped != nullptr || (buffer == nullptr && bytes > 0))
    return Fail(ERROR_INVALID_PARAMETER, FALSE);
  int fd = -1;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    const FileObject* file = LookupFile(handle);
    if (file == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
    fd = file->fd;
  }
  // The read runs outside the lock, so that other threads' handle calls do
  // not wait for it; the handle is the caller's until it closes it.
  DWORD done = 0;
  while (done < bytes) {
    const ssize_t got = read(fd, static_cast<char*>(buffer) + done, bytes - done);
    if (got == 0) break;  // the end of the file
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Fail(ErrorFromErrno(errno, ""), FALSE);
    done += static_cast<DWORD>(got);
  }
  *bytesRead = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

HANDLE WINAPI CreateFileMappingA(HANDLE handle, LPSECURITY_ATTRIBUTES, DWORD protect,
                                 DWORD sizeHigh, DWORD sizeLow, LPCSTR name) {
  std::lock_guard<std::mutex> guard(g_lock);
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
  auto* mapping = new (std::nothrow) MappingObject{fd, wanted ? wanted : fileSize, true, 0};
  if (mapping == nullptr) {
    close(fd);
    return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  }
  g_mappings.insert(mapping);
  SetLastError(ERROR_SUCCESS);
  return mapping;
}

LPVOID WINAPI MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                            SIZE_T bytes) {
  std::lock_guard<std::mutex> guard(g_lock);
  MappingObject* mapping = LookupMapping(handle);
  if (mapping == nullptr) return Fail(ERROR_INVALID_HANDLE, nullptr);
  if (access != FILE_MAP_READ) return Fail(ERROR_ACCESS_DENIED, nullptr);
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  const uint64_t granularity = 65536;  // Win32's allocation granularity
  if (offset % granularity != 0 || offset >= mapping->size)
    return Fail(ERROR_INVALID_PARAMETER, nullptr);
  const uint64_t length = bytes ? bytes : mapping->size - offset;
  if (length > mapping->size - offset) return Fail(ERROR_ACCESS_DENIED, nullptr);

  if (length > SIZE_MAX) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  void* view = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, mapping->fd,
                    static_cast<off_t>(offset));
  if (view == MAP_FAILED) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  // The whole last page belongs to the view: it reads as zeros past the end.
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  if (!GuardView(view, static_cast<size_t>((length + page - 1) / page * page))) {
    munmap(view, static_cast<size_t>(length));
    return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  }
  g_views[view] = ViewRecord{static_cast<size_t>(length), mapping};
  mapping->views++;
  SetLastError(ERROR_SUCCESS);
  return view;
}

BOOL WINAPI UnmapViewOfFile(LPCVOID view) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_views.find(view);
  if (it == g_views.end()) return Fail(ERROR_INVALID_ADDRESS, FALSE);
  UnguardView(view);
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
  if (CloseThreadHandle(handle)) return TRUE;
  return Fail(ERROR_INVALID_HANDLE, FALSE);
}

}  // extern "C"
