// CModuleHost: module loading through the dynamic loader.
#include "ModuleHost.h"

#include <cstring>

#include "ModuleLoader.h"

// Keeps each module's handle and quitModule in m_Modules and unloads from the back. m_Record is
// zero except for the value, and every initModule gets a pointer to this same member.
CModuleHost::CModuleHost(uint32_t recordValue) : m_Record() {
  std::memcpy(m_Record + VX_SHELL_RECORD_VALUE_OFFSET, &recordValue, sizeof recordValue);
}

CModuleHost::~CModuleHost() { UnloadAll(); }

bool CModuleHost::Load(const std::string& path, std::string* error) {
  std::string reason;
  void* handle = OpenModule(path, &reason);
  if (handle == nullptr) {
    *error = "cannot load module: " + reason;
    return false;
  }
  auto init = reinterpret_cast<VX_INIT_MODULE>(ModuleExport(handle, "initModule"));
  auto quit = reinterpret_cast<VX_QUIT_MODULE>(ModuleExport(handle, "quitModule"));
  if (init == nullptr || quit == nullptr) {
    CloseModule(handle);
    *error = "not a module: initModule or quitModule is missing";
    return false;
  }
  // Recorded before init runs, so UnloadAll covers the module even if init throws.
  m_Modules.push_back({handle, quit});
  init(0, 0, m_Record);
  return true;
}

void CModuleHost::UnloadAll() {
  while (!m_Modules.empty()) {
    const LoadedModule module = m_Modules.back();
    // Removed before quit is called, so no module is stopped twice.
    m_Modules.pop_back();
    module.quit();
    CloseModule(module.handle);
  }
}
