// The benchmark on Windows (and under Wine): the performance counter, no heap
// counter, and the platform layer is the system's own file mapping.
#include "BenchPlatform.h"

#include <windows.h>

#include <string>

double NowSeconds() {
  static const LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string PinAllocator() { return ""; }

bool HeapCounted() { return false; }
int64_t HeapInUse() { return 0; }
int64_t HeapPeak() { return 0; }
void HeapResetPeak() {}

std::unique_ptr<CDecodePath> MakeSystemMapPath() { return nullptr; }

std::string MakeTemporaryFolder() {
  char folder[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return "";
  for (unsigned n = GetCurrentProcessId();; ++n) {
    const std::string path = std::string(folder) + "vxbench-" + std::to_string(n);
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
  }
}
