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
//   guardhost --overrun-without-fast-fail DLL EXPORT  the same on a system
//                          without the fast-fail interrupt (Windows 7 and
//                          older), as the DLL sees it: its import of
//                          IsProcessorFeaturePresent answers no for
//                          PF_FASTFAIL_AVAILABLE, and says so on standard
//                          output when asked, so the failure must take the
//                          TerminateProcess way.
//   guardhost --guard DLL  exits with the DLL's guard word as its status.
//
// The parent passes when both overruns ended with STATUS_STACK_BUFFER_OVERRUN
// (0xC0000409) and nothing else, read with GetExitCodeProcess (a test driver
// sees only its low byte), and when the two guard words differ from each
// other and from the value the image starts with.

#include "MsvcRuntime.h"

extern "C" {
void __cdecl exit(int status);

int __stdcall CreateProcessA(const char* application, char* commandLine, void* processSecurity,
                             void* threadSecurity, int inheritHandles, DWORD flags,
                             void* environment, const char* folder, void* startup,
                             void* information);
int __stdcall GetExitCodeProcess(HANDLE process, DWORD* status);
void __stdcall ExitProcess(DWORD status);
void* __stdcall AddVectoredExceptionHandler(DWORD first, LONG(__stdcall* handler)(void*));
void* __stdcall SetUnhandledExceptionFilter(LONG(__stdcall* filter)(void*));
int __stdcall IsProcessorFeaturePresent(DWORD feature);
int __stdcall VirtualProtect(void* address, SIZE_T size, DWORD protect, DWORD* old);
}

namespace {

const DWORD kStackBufferOverrun = 0xC0000409;
const DWORD kFastFailAvailable = 23;        // PF_FASTFAIL_AVAILABLE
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

LONG __stdcall VectoredHandler(void*) {
  ExitProcess(kVectoredHandlerRan);
  return kContinueSearch;
}
LONG __stdcall UnhandledFilter(void*) {
  ExitProcess(kUnhandledFilterRan);
  return kContinueSearch;
}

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

// Written at once, so that the lines of parent and children keep their order.
// ---- A system without the fast-fail interrupt ----------------------------
const DWORD kPageReadWrite = 0x04;
const char kFastFailRefused[] = "fast-fail interrupt refused to the DLL\n";

struct ImportDescriptor {  // IMAGE_IMPORT_DESCRIPTOR
  DWORD originalFirstThunk;
  DWORD timeDateStamp;
  DWORD forwarderChain;
  DWORD name;
  DWORD firstThunk;
};

int __stdcall WithoutFastFail(DWORD feature) {
  if (feature != kFastFailAvailable) return IsProcessorFeaturePresent(feature);
  WriteLine(1, kFastFailRefused);
  return 0;
}

// Points module's import of function, from whichever DLL, at replacement.
bool RedirectImport(HMODULE module, const char* function, void* replacement) {
  const unsigned char* base = static_cast<const unsigned char*>(module);
  DWORD header = *reinterpret_cast<const DWORD*>(base + 0x3C);  // e_lfanew
  // The import directory: the second entry of the PE32 optional header's
  // data directory, after the signature and the file header.
  DWORD imports = *reinterpret_cast<const DWORD*>(base + header + 4 + 20 + 96 + 8);
  for (const ImportDescriptor* dll = reinterpret_cast<const ImportDescriptor*>(base + imports);
       dll->name != 0; ++dll) {
    const DWORD* names = reinterpret_cast<const DWORD*>(base + dll->originalFirstThunk);
    void** slots = reinterpret_cast<void**>(const_cast<unsigned char*>(base) + dll->firstThunk);
    for (int i = 0; names[i] != 0; ++i) {
      if ((names[i] & 0x80000000) != 0) continue;  // by ordinal
      if (strcmp(reinterpret_cast<const char*>(base + names[i] + 2), function) != 0) continue;
      DWORD old = 0;
      if (!VirtualProtect(&slots[i], sizeof slots[i], kPageReadWrite, &old)) return false;
      slots[i] = replacement;
      VirtualProtect(&slots[i], sizeof slots[i], old, &old);
      return true;
    }
  }
  return false;
}

int Overrun(const char* dll, const char* name, bool withoutFastFail) {
  OverrunStack overrun = reinterpret_cast<OverrunStack>(Export(dll, name));
  if (withoutFastFail && !RedirectImport(LoadLibraryA(dll), "IsProcessorFeaturePresent",
                                         reinterpret_cast<void*>(WithoutFastFail))) {
    ExitProcess(kNoDll);
  }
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
    case kStackBufferOverrun:
      return "ended at once, no handler ran";
    case kVectoredHandlerRan:
      return "the host's vectored handler ran";
    case kUnhandledFilterRan:
      return "the host's unhandled-exception filter ran";
    case kExceptBlockRan:
      return "the host's __except block ran";
    case kCatchBlockRan:
      return "the host's catch (...) ran";
    case kOverrunReturned:
      return "the overrun returned";
    case kNoDll:
      return "the DLL or its export is missing";
    default:
      return "something else";
  }
}

int Parent(const char* dll) {
  char line[200];
  sprintf(line, "fast-fail interrupt offered: %s\n",
          IsProcessorFeaturePresent(kFastFailAvailable) ? "yes" : "no (TerminateProcess)");
  WriteLine(1, line);
  bool ended = true;
  static const char* const kExports[] = {"OverrunStack", "OverrunChecked"};
  static const char* const kModes[] = {"--overrun", "--overrun-without-fast-fail"};
  for (const char* mode : kModes) {
    for (const char* name : kExports) {
      DWORD status = RunChild(mode, dll, name);
      sprintf(line, "%s %s: exit status 0x%08lX, %s\n", mode + 2, name, status, Meaning(status));
      WriteLine(1, line);
      ended = ended && status == kStackBufferOverrun;
    }
  }
  DWORD first = RunChild("--guard", dll);
  DWORD second = RunChild("--guard", dll);
  bool seeded = first != second && first != kGuardAtStart && second != kGuardAtStart &&
                first != kNoDll && second != kNoDll;
  WriteLine(1, seeded ? "guard words of two processes: differ, neither the start value\n"
                      : "guard words of two processes: NOT seeded\n");
  return ended && seeded ? 0 : 1;
}

int Main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--overrun") == 0) return Overrun(argv[2], argv[3], false);
  if (argc == 4 && strcmp(argv[1], "--overrun-without-fast-fail") == 0) {
    return Overrun(argv[2], argv[3], true);
  }
  if (argc == 3 && strcmp(argv[1], "--guard") == 0) return Guard(argv[2]);
  if (argc == 2) return Parent(argv[1]);
  printf("usage: guardhost [--overrun[-without-fast-fail] DLL EXPORT | --guard DLL | DLL]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }

#include "MsvcStart.h"
