// The Windows loader (LoadLibraryA, GetProcAddress) for the hosts.
#include "ModuleLoader.h"

#include <string>

#include "Win32Api.h"

// A Windows module's exports are found through its handle alone: there is no
// global scope to put them in, and symbols makes no difference.
void* OpenModule(const std::string& path, std::string* error, ModuleSymbols) {
  // No message boxes for a missing or broken DLL: the caller reports it.
  const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(path.c_str());
  const DWORD code = GetLastError();
  SetErrorMode(mode);
  if (module == nullptr) *error = "LoadLibrary failed with error " + std::to_string(code);
  return reinterpret_cast<void*>(module);
}

void* ModuleExport(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool CloseModule(void* module) { return FreeLibrary(static_cast<HMODULE>(module)) != FALSE; }
