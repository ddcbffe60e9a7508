// The system's dynamic loader as the host program uses it: modules opened by
// path, their exports found by name, and the folder of the running program.
// One source per system (ModuleLoaderPosix.cpp, ModuleLoaderWin32.cpp).
#pragma once

#include <string>

// Loads the module at path; its own symbols stay its own, so two modules may
// use the same internal names. Returns null with the reason in error.
void* OpenModule(const std::string& path, std::string* error);

// The module's export name, or null.
void* ModuleExport(void* module, const char* name);

// Unloads a module from OpenModule.
void CloseModule(void* module);

// The folder of the running program, ending in its separator; "" when the
// system does not tell.
std::string ProgramFolder();

// Whether a file exists at path and can be read.
bool IsReadableFile(const std::string& path);
