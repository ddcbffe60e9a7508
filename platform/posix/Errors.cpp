// Win32 last-error value (one per thread, as in Win32) and the process error
// mode (one per process).
#include "Win32Api.h"

#include <atomic>

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
std::atomic<UINT> g_errorMode{0};
}  // namespace

extern "C" {

DWORD WINAPI GetLastError(void) { return t_lastError; }

void WINAPI SetLastError(DWORD code) { t_lastError = code; }

UINT WINAPI SetErrorMode(UINT mode) { return g_errorMode.exchange(mode); }

UINT WINAPI GetErrorMode(void) { return g_errorMode.load(); }

}  // extern "C"
