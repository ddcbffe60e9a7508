// A DLL that overruns a stack buffer on purpose, built as vximppng.dll is
// (the same compiler, flags, stack guard, checked copies and failure), for
// guardhost.exe.
#include <cstdint>
#include <cstring>

extern "C" std::uintptr_t __stack_chk_guard;  // platform/mingw/StackGuard.cpp

namespace {

int Sum(const char* buffer, unsigned size, unsigned length) {
  int sum = 0;
  for (unsigned i = 0; i < length; ++i) sum += buffer[i % size];
  return sum;
}

}  // namespace

// Copies length bytes of text into a 16-byte buffer through a pointer whose
// target the compiler does not know, so that no checked copy sees it: with
// more than 16 the copy runs over the frame's guard word, and the check on
// return ends the process before the overwritten return address is used.
extern "C" __declspec(dllexport) int OverrunStack(const char* text, unsigned length) {
  char buffer[16];
  char* volatile target = buffer;
  std::memcpy(target, text, length);
  return Sum(buffer, sizeof buffer, length);
}

// The same copy straight into the buffer: _FORTIFY_SOURCE makes it a
// checked copy, which refuses it before a byte is written.
extern "C" __declspec(dllexport) int OverrunChecked(const char* text, unsigned length) {
  char buffer[16];
  std::memcpy(buffer, text, length);
  return Sum(buffer, sizeof buffer, length);
}

// The guard word as the image's start left it.
extern "C" __declspec(dllexport) std::uintptr_t GuardWord() { return __stack_chk_guard; }
