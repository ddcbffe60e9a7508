// The system's dynamic loader as a host uses it: modules opened by path and
// unloaded, their exports found by name. One source per system
// (ModuleLoaderPosix.cpp, ModuleLoaderWin32.cpp).
#pragma once

#include <string>

// Whose a module's symbols are once it is loaded.
enum class ModuleSymbols {
  kOwn,     // its own: two modules may use the same internal names
  kGlobal,  // POSIX only: modules loaded later bind their imports to them
};

// Loads the module at path. Returns null with the reason in error.
void* OpenModule(const std::string& path, std::string* error,
                 ModuleSymbols symbols = ModuleSymbols::kOwn);

// The module's export name, or null.
void* ModuleExport(void* module, const char* name);

// Unloads a module from OpenModule; false when the system refused.
bool CloseModule(void* module);
