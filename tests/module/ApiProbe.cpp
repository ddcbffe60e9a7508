// The recording stand-in for the shell's API library (see ApiProbe.h).
#include "ApiProbe.h"

#include <cstring>

#define PROBE_EXPORT __attribute__((visibility("default")))

namespace {
ProbeRecord g_record;
int32_t g_addResult;
int32_t g_removeResult;
VX_INIT_MODULE_EX g_initModuleEx;

void CopyExtension(char* to, const char* extension) {
  std::strncpy(to, extension != nullptr ? extension : "(null)", sizeof g_record.addExtension - 1);
}
}  // namespace

extern "C" {

PROBE_EXPORT void ProbeReset(int32_t addResult, int32_t removeResult) {
  std::memset(&g_record, 0, sizeof g_record);
  g_addResult = addResult;
  g_removeResult = removeResult;
}

PROBE_EXPORT void ProbeForwardInitModuleEx(VX_INIT_MODULE_EX target) { g_initModuleEx = target; }

PROBE_EXPORT const ProbeRecord* ProbeRecordSeen(void) { return &g_record; }

int32_t AddImageFilter(const char* extension, VX_IMAGE_FILTER filter) {
  ++g_record.addCalls;
  CopyExtension(g_record.addExtension, extension);
  g_record.addFilter = filter;
  return g_addResult;
}

int32_t RemoveImageFilter(const char* extension, VX_IMAGE_FILTER filter) {
  ++g_record.removeCalls;
  CopyExtension(g_record.removeExtension, extension);
  g_record.removeFilter = filter;
  return g_removeResult;
}

// Found before the module's own definition, since the probe is loaded first
// into the global scope and the module calls its exported initModuleEx
// through the dynamic linker.
PROBE_EXPORT int32_t initModuleEx(int32_t first, int32_t second, int32_t value) {
  ++g_record.initModuleExCalls;
  g_record.initModuleExArgs[0] = first;
  g_record.initModuleExArgs[1] = second;
  g_record.initModuleExArgs[2] = value;
  return g_initModuleEx != nullptr ? g_initModuleEx(first, second, value) : -1;
}

}  // extern "C"
