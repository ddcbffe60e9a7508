// The Windows loader (LoadLibraryA, GetProcAddress) for the host program.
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

std::string ProgramFolder() {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  if (length == 0 || length == sizeof self) return "";
  std::string folder(self, length);
  const size_t separator = folder.find_last_of("\\/");
  return separator == std::string::npos ? "" : folder.erase(separator + 1);
}

bool IsReadableFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}
