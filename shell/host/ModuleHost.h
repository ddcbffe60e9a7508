// CModuleHost: loads modules as the shell does (dlopen, initModule with the
// shell's record) and stops and unloads them again (quitModule, dlclose).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxapi.h"

class CModuleHost {
 public:
  // value goes into the shell record at VX_SHELL_RECORD_VALUE_OFFSET.
  explicit CModuleHost(uint32_t recordValue);
  CModuleHost(const CModuleHost&) = delete;
  CModuleHost& operator=(const CModuleHost&) = delete;
  // Stops and unloads what is still loaded.
  ~CModuleHost();

  // Loads the module at path and calls its initModule. On failure returns
  // false with the reason in error, and nothing stays loaded.
  bool Load(const std::string& path, std::string* error);
  // Calls quitModule of every loaded module and unloads them, the last
  // loaded first.
  void UnloadAll();

 private:
  struct LoadedModule {
    void* handle;
    VX_QUIT_MODULE quit;
  };
  std::vector<LoadedModule> m_Modules;
  uint8_t m_Record[VX_SHELL_RECORD_SIZE];
};
