// The POSIX dynamic loader (dlopen) for the hosts.
#include "ModuleLoader.h"

#include <dlfcn.h>

// Wraps dlopen, dlsym and dlclose; RTLD_NOW resolves every symbol at once, so an unresolved one
// fails here with a reason, not at a later call.
void* OpenModule(const std::string& path, std::string* error, ModuleSymbols symbols) {
  const int scope = symbols == ModuleSymbols::kGlobal ? RTLD_GLOBAL : RTLD_LOCAL;
  void* module = dlopen(path.c_str(), RTLD_NOW | scope);
  if (module == nullptr) *error = dlerror();
  return module;
}

void* ModuleExport(void* module, const char* name) { return dlsym(module, name); }

bool CloseModule(void* module) { return dlclose(module) == 0; }
