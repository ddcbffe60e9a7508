// The stack protector's guard and failure for our Windows DLLs and programs
// (cmake/WindowsHardening.cmake links it into every one of them).
// GCC's -fstack-protector-strong for MinGW stores __stack_chk_guard in a protected
// function's frame at entry and compares it at exit; a difference calls
// __stack_chk_fail. MinGW's libssp would provide both, with a fixed guard
// until its own constructor runs and a failure that writes to the console
// and executes an illegal instruction, an exception a host's handler can
// catch and carry on from. Ours instead:
//
// - The guard is seeded from the system's random generator (RtlGenRandom,
//   ADVAPI32's SystemFunction036) by the first constructor of the image,
//   before any of our code, libpng's or zlib's runs. Only the start files'
//   and the runtime's code, which is not protected, is on the stack then,
//   so no frame holds the old value.
// - A failure ends the process at once with STATUS_STACK_BUFFER_OVERRUN
//   (0xC0000409), as the system's own stack checks do: through the
//   fast-fail interrupt where the processor feature says it is there
//   (Windows 8 and later; before, the interrupt is an access violation a
//   handler could swallow), else through TerminateProcess. Neither runs
//   any handler of the process.
//
// __chk_fail, the failure of the checked copies (CheckedCopies.cpp), ends
// the process the same way.
//
// The whole file is compiled without the protector and without the checked
// copies (platform/CMakeLists.txt): the seed changes the guard under
// its own feet.
// <windows.h> first: the header below builds on its types.
#include <windows.h>

#include <ntsecapi.h>

#include <cstdint>

extern "C" {
// Until the seed: never zero, and not all of one byte value.
std::uintptr_t __stack_chk_guard = 0x2B992DDF;

[[noreturn]] void __stack_chk_fail();
[[noreturn]] void __chk_fail();
}

namespace {

const DWORD kStackBufferOverrun = 0xC0000409;  // STATUS_STACK_BUFFER_OVERRUN
const unsigned kFastFailStackCookie = FAST_FAIL_STACK_COOKIE_CHECK_FAILURE;
const unsigned kFastFailRangeCheck = FAST_FAIL_RANGE_CHECK_FAILURE;

[[noreturn]] void EndProcessAtOnce(unsigned fastFailCode) {
  if (IsProcessorFeaturePresent(PF_FASTFAIL_AVAILABLE)) {
    __asm__ volatile("int $0x29" : : "c"(fastFailCode) : "memory");
  }
  for (;;) {
    TerminateProcess(GetCurrentProcess(), kStackBufferOverrun);
  }
}

// Priority 101: the first of the image's constructors.
__attribute__((constructor(101))) void SeedStackGuard() {
  std::uintptr_t seed = 0;
  if (!RtlGenRandom(&seed, sizeof seed) || seed == 0) {
    // Never met in practice; the time stamp counter and where the image and
    // the stack were placed are still better than the fixed value.
    seed = static_cast<std::uintptr_t>(__builtin_ia32_rdtsc()) ^
           reinterpret_cast<std::uintptr_t>(&seed) ^
           reinterpret_cast<std::uintptr_t>(&__stack_chk_guard) ^ __stack_chk_guard;
  }
  __stack_chk_guard = seed;
}

}  // namespace

extern "C" void __stack_chk_fail() { EndProcessAtOnce(kFastFailStackCookie); }

extern "C" void __chk_fail() { EndProcessAtOnce(kFastFailRangeCheck); }
