// A shell as Microsoft's compiler builds it (clang for i686-pc-windows-msvc,
// lld-link, msvcrt.dll and kernel32.dll only), for the stack guard of our
// DLLs: overflow.dll (Overflow.cpp) beside it is built as vximppng.dll is.
//
//   guardhost DLL          runs "guardhost --overrun DLL OverrunStack",
//                          "guardhost --overrun DLL OverrunChecked" and
//                          "guardhost --guard DLL" twice as child processes
//                          and checks how they ended.
//   guardhost --overrun DLL EXPORT  with every handler a shell may have in
//                          place (a vectored handler, an unhandled-exception
//                          filter, an SEH __except and a C++ catch (...)),
//                          calls the DLL's EXPORT with 64 bytes for its
//                          16-byte buffer: OverrunStack overruns the frame's
//                          guard, OverrunChecked is stopped by its checked
//                          copy. Each handler, should it run, ends the
//                          process with its own status; a return from the
//                          call too.
//   guardhost --guard DLL  exits with the DLL's guard word as its status.
//
// The parent passes when both overruns ended with STATUS_STACK_BUFFER_OVERRUN
// (0xC0000409) and nothing else, read with GetExitCodeProcess (a test driver
// sees only its low byte), and when the two guard words differ from each
// other and from the value the image starts with.

typedef void* HANDLE;
typedef void* HMODULE;
typedef unsigned long DWORD;
typedef long LONG;

extern "C" {
void __cdecl exit(int status);
int __cdecl printf(const char* format, ...);
int __cdecl sprintf(char* buffer, const char* format, ...);
int __cdecl strcmp(const char* a, const char* b);

HMODULE __stdcall LoadLibraryA(const char* name);
void* __stdcall GetProcAddress(HMODULE module, const char* name);
DWORD __stdcall GetModuleFileNameA(HMODULE module, char* name, DWORD size);
int __stdcall CloseHandle(HANDLE handle);
DWORD __stdcall WaitForSingleObject(HANDLE handle, DWORD milliseconds);
int __stdcall CreateProcessA(const char* application, char* commandLine, void* processSecurity,
                             void* threadSecurity, int inheritHandles, DWORD flags,
                             void* environment, const char* folder, void* startup,
                             void* information);
int __stdcall GetExitCodeProcess(HANDLE process, DWORD* status);
void __stdcall ExitProcess(DWORD status);
void* __stdcall AddVectoredExceptionHandler(DWORD first, LONG(__stdcall* handler)(void*));
void* __stdcall SetUnhandledExceptionFilter(LONG(__stdcall* filter)(void*));
int __stdcall IsProcessorFeaturePresent(DWORD feature);
}

namespace {

const DWORD kStackBufferOverrun = 0xC0000409;
const DWORD kInfinite = 0xFFFFFFFF;
const DWORD kFastFailAvailable = 23;  // PF_FASTFAIL_AVAILABLE
const unsigned kGuardAtStart = 0x2B992DDF;  // StackGuard.cpp's value before the seed
const LONG kContinueSearch = 0;
const LONG kExecuteHandler = 1;

// How the child ends when something other than the guard's failure ran.
enum : DWORD {
  kVectoredHandlerRan = 0xE0F00001,
  kUnhandledFilterRan = 0xE0F00002,
  kExceptBlockRan = 0xE0F00003,
  kCatchBlockRan = 0xE0F00004,
  kOverrunReturned = 0xE0F00005,
  kNoDll = 0xE0F00006,
};

struct StartupInfo {  // STARTUPINFOA
  DWORD cb;
  char* lpReserved;
  char* lpDesktop;
  char* lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  unsigned short wShowWindow, cbReserved2;
  unsigned char* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};

struct ProcessInformation {  // PROCESS_INFORMATION
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

LONG __stdcall VectoredHandler(void*) { ExitProcess(kVectoredHandlerRan); return kContinueSearch; }
LONG __stdcall UnhandledFilter(void*) { ExitProcess(kUnhandledFilterRan); return kContinueSearch; }

typedef int (*OverrunStack)(const char* text, unsigned length);
typedef unsigned (*GuardWord)();

void* Export(const char* dll, const char* name) {
  HMODULE module = LoadLibraryA(dll);
  void* function = module ? GetProcAddress(module, name) : nullptr;
  if (!function) ExitProcess(kNoDll);
  return function;
}

const char kText[64] = "sixty-four bytes, four times what the buffer holds";

void CallInsideCatch(OverrunStack overrun) {
  try {
    overrun(kText, sizeof kText);
  } catch (...) {
    ExitProcess(kCatchBlockRan);
  }
}

// SEH's __try and C++'s try cannot share a function.
void CallInsideHandlers(OverrunStack overrun) {
  __try {
    CallInsideCatch(overrun);
  } __except (kExecuteHandler) {
    ExitProcess(kExceptBlockRan);
  }
}

int Overrun(const char* dll, const char* name) {
  OverrunStack overrun = reinterpret_cast<OverrunStack>(Export(dll, name));
  AddVectoredExceptionHandler(1, VectoredHandler);
  SetUnhandledExceptionFilter(UnhandledFilter);
  CallInsideHandlers(overrun);
  ExitProcess(kOverrunReturned);
  return 1;
}

int Guard(const char* dll) {
  GuardWord guard = reinterpret_cast<GuardWord>(Export(dll, "GuardWord"));
  ExitProcess(guard());
  return 1;
}

// Runs this program again with mode, dll and the export; the child's exit
// status.
DWORD RunChild(const char* mode, const char* dll, const char* name = "") {
  char self[260];
  GetModuleFileNameA(nullptr, self, sizeof self);
  char command[800];
  sprintf(command, "\"%s\" %s \"%s\" %s", self, mode, dll, name);
  StartupInfo startup = {};
  startup.cb = sizeof startup;
  ProcessInformation process = {};
  if (!CreateProcessA(self, command, nullptr, nullptr, 0, 0, nullptr, nullptr, &startup,
                      &process)) {
    printf("could not start %s\n", command);
    exit(1);
  }
  WaitForSingleObject(process.hProcess, kInfinite);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

const char* Meaning(DWORD status) {
  switch (status) {
    case kStackBufferOverrun: return "ended at once, no handler ran";
    case kVectoredHandlerRan: return "the host's vectored handler ran";
    case kUnhandledFilterRan: return "the host's unhandled-exception filter ran";
    case kExceptBlockRan: return "the host's __except block ran";
    case kCatchBlockRan: return "the host's catch (...) ran";
    case kOverrunReturned: return "the overrun returned";
    case kNoDll: return "the DLL or its export is missing";
    default: return "something else";
  }
}

int Parent(const char* dll) {
  printf("fast-fail interrupt offered: %s\n",
         IsProcessorFeaturePresent(kFastFailAvailable) ? "yes" : "no (TerminateProcess)");
  bool ended = true;
  static const char* const kExports[] = {"OverrunStack", "OverrunChecked"};
  for (const char* name : kExports) {
    DWORD status = RunChild("--overrun", dll, name);
    printf("%s: exit status 0x%08lX, %s\n", name, status, Meaning(status));
    ended = ended && status == kStackBufferOverrun;
  }
  DWORD first = RunChild("--guard", dll);
  DWORD second = RunChild("--guard", dll);
  bool seeded = first != second && first != kGuardAtStart && second != kGuardAtStart &&
                first != kNoDll && second != kNoDll;
  printf("guard words of two processes: %s\n", seeded ? "differ, neither the start value" : "NOT seeded");
  return ended && seeded ? 0 : 1;
}

int Main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--overrun") == 0) return Overrun(argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "--guard") == 0) return Guard(argv[2]);
  if (argc == 2) return Parent(argv[1]);
  printf("usage: guardhost [--overrun DLL EXPORT | --guard DLL | DLL]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }

#include "MsvcStart.h"
