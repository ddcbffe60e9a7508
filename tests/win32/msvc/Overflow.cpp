// A DLL that overruns a stack buffer on purpose, built as vximppng.dll is
// (the same compiler, flags, stack guard and failure), for guardhost.exe.
#include <cstdint>
#include <cstring>

extern "C" std::uintptr_t __stack_chk_guard;  // platform/win32/StackGuard.cpp

// Copies length bytes of text into a 16-byte buffer: with more than 16 the
// copy runs over the frame's guard word, and the check on return ends the
// process before the overwritten return address is used.
extern "C" __declspec(dllexport) int OverrunStack(const char* text, unsigned length) {
  char buffer[16];
  std::memcpy(buffer, text, length);
  int sum = 0;
  for (unsigned i = 0; i < length; ++i) sum += buffer[i % sizeof buffer];
  return sum;
}

// The guard word as the image's start left it.
extern "C" __declspec(dllexport) std::uintptr_t GuardWord() { return __stack_chk_guard; }
