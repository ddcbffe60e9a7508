// The POSIX dynamic loader (dlopen) and /proc/self/exe for the host program.
#include "ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

void* OpenModule(const std::string& path, std::string* error, ModuleSymbols symbols) {
  const int scope = symbols == ModuleSymbols::kGlobal ? RTLD_GLOBAL : RTLD_LOCAL;
  void* module = dlopen(path.c_str(), RTLD_NOW | scope);
  if (module == nullptr) *error = dlerror();
  return module;
}

void* ModuleExport(void* module, const char* name) { return dlsym(module, name); }

bool CloseModule(void* module) { return dlclose(module) == 0; }

std::string ProgramFolder() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "";
  std::string folder(self, static_cast<size_t>(length));
  return folder.erase(folder.rfind('/') + 1);
}

bool IsReadableFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }
