// A stand-in for the shell's API library that records what a module hands
// it. Built with the API library's soname, so that a module loaded after it
// binds to it; it also stands in front of the module's own initModuleEx, to
// see what initModule passes on.
#pragma once

#include <cstdint>

#include "vxapi.h"

// What the probe saw since the last ProbeReset.
struct ProbeRecord {
  int addCalls;
  char addExtension[16];
  VX_IMAGE_FILTER addFilter;
  int removeCalls;
  char removeExtension[16];
  VX_IMAGE_FILTER removeFilter;
  int initModuleExCalls;
  int32_t initModuleExArgs[3];
};

extern "C" {
// Clears the record and sets what AddImageFilter and RemoveImageFilter return.
typedef void (*PROBE_RESET)(int32_t addResult, int32_t removeResult);
// The module's own initModuleEx, to which the probe's passes the call on.
typedef void (*PROBE_FORWARD_INIT_MODULE_EX)(VX_INIT_MODULE_EX target);
typedef const ProbeRecord* (*PROBE_RECORD_SEEN)(void);
}
