// The tests' view of a POSIX system: mmap guard pages, /proc/self for
// descriptors and mappings, fork and exec, dlopen to ask after a module.
#include "support/TestHost.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "posix/Extensions.h"
#include "support/posix/ProcessMaps.h"

namespace testhost {

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

uint8_t* AllocateGuardedPage() {
  const size_t page = PageSize();
  // A failure here or in mprotect ends the program, so callers need not check for null. To catch
  // an overrun of n bytes, place them at first + page - n: for 100 bytes and a 4096-byte page, at
  // offset 3996.
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) std::abort();
  uint8_t* first = static_cast<uint8_t*>(map);
  if (mprotect(first + page, page, PROT_NONE) != 0) std::abort();
  return first;
}

void FreeGuardedPage(uint8_t* page) { munmap(page, 2 * PageSize()); }

int OpenHandleCount() {
  int count = 0;
  // The count includes the entries . and .. and the descriptor opendir itself holds, so 3 open
  // descriptors give 6. The surplus is the same each time, so compare two counts.
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// Matched as text, so path must be spelled as the kernel lists it: absolute, with links resolved.
int MappingsOf(const std::string& path) { return MappingsNaming(path).count; }

bool CountGdiObjects(uint32_t* count) {
  *count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  return true;
}

bool StandInPlatform() { return true; }

bool RunningUnderWine() { return false; }

bool CountGlobalBlocks(uint32_t* count) {
  *count = VxGlobalBlockCount();
  return true;
}

bool ProvideBitmapResource(uint16_t id, const void* bytes, uint32_t size) {
  return VxAddBitmapResource(id, bytes, size) != FALSE;
}

bool RevokeReadAccess(const std::string& path) {
  // Permission bits do not stop a superuser, so chmod would succeed and change nothing.
  if (geteuid() == 0) return false;
  return chmod(path.c_str(), 0) == 0;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& outPath, const std::string& errPath) {
  // Built before fork, so the child allocates nothing. The pointers borrow from program and args,
  // and execv needs the closing null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output copied from
    // the parent, which exit would run and write twice.
    _exit(127);
  }
  int status = 0;
  // A child ended by a signal has no exit status and gives -1, as does a failed fork.
  if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool IsModuleLoaded(const std::string& path) {
  // RTLD_NOLOAD loads nothing, but a hit adds a reference; without the dlclose the question itself
  // would keep the module loaded.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (module == nullptr) return false;
  dlclose(module);
  return true;
}

void SetEnvironment(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace testhost
