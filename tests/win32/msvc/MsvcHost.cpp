// A shell as Microsoft's compiler builds it: compiled by clang for
// i686-pc-windows-msvc and linked by lld-link against msvcrt.dll and the
// system DLLs only, with none of Microsoft's headers or libraries. It loads
// vximppng.dll and vxapi.dll from its own folder, starts the module, runs the
// filter over its arguments, catching CTextException as the shell declares
// it, and stops the module again.
//
//   msvchost [--by-value] [--preload DLL]... [--postload DLL]...
//            [--repeat N | --threads T --repeat N | --reload N --baseline DLL |
//             --fill-memory [--large PATH]...] CASE...
//
// A CASE is a path, or hold:PATH for a path the host holds open without
// sharing while the filter runs. For each case it prints
// "CASE: W x H, BPP bpp" or "CASE: error CODE: TEXT" (the text's control
// characters escaped, so that its final line feed shows). --by-value catches
// the exception by value instead of by reference.
//
// --preload DLL loads DLL (a path; its own imports are looked for beside it)
// before vxapi.dll and the module, --postload after them, as other modules of a shell bring
// their runtimes into the process; each must be there when the cases run.
//
// After the first round, at most one of:
//  --repeat N   runs the cases N times more, silently, and then compares the
//               process's handles, GDI objects and private bytes with what it
//               had after the first round; growth fails the run.
//  --threads T  (with --repeat N) runs the cases N times on each of T threads
//               at once; every outcome must be the first round's.
//  --reload N   unloads the module, then loads and frees the baseline DLL N
//               times, then loads, starts, runs the cases, stops and frees the
//               module N times (every outcome the first round's, and the
//               module gone after each FreeLibrary); the module's growth of
//               private bytes must not exceed the baseline's.
//  --fill-memory  reserves nearly all of the address space and runs the
//               cases and the --large pictures, by reference and by value,
//               twice: with a few fragmented megabytes left, and with none
//               (the heap's free blocks taken too).
//               Every outcome must be a bitmap or a caught failure with a
//               documented code; with megabytes left at least one large
//               picture, and with none at least one case, must fail for want
//               of memory; then, with the space given back, every large
//               picture must decode.
// Nothing but a caught failure may end a case: any other exception ends the
// host (std::terminate's exit status), and with it the test.

// ---- What the program uses of msvcrt.dll and the system DLLs -------------
#include "MsvcRuntime.h"

typedef void* HBITMAP;

extern "C" {
int __cdecl strncmp(const char* a, const char* b, SIZE_T count);
void* __cdecl malloc(SIZE_T size);
void __cdecl free(void* block);
void* __cdecl memcpy(void* to, const void* from, SIZE_T size);
int __cdecl atoi(const char* text);

HMODULE __stdcall LoadLibraryExA(const char* name, HANDLE file, DWORD flags);
int __stdcall FreeLibrary(HMODULE module);
HMODULE __stdcall GetModuleHandleA(const char* name);
HANDLE __stdcall CreateFileA(const char* name, DWORD access, DWORD share, void* security,
                             DWORD disposition, DWORD flags, HANDLE templateFile);
HANDLE __stdcall GetCurrentProcess();
int __stdcall GetHandleInformation(HANDLE handle, DWORD* flags);
int __stdcall K32GetProcessMemoryInfo(HANDLE process, void* counters, DWORD size);
HANDLE __stdcall CreateThread(void* security, SIZE_T stack, DWORD(__stdcall* start)(void*),
                              void* parameter, DWORD flags, DWORD* id);
void* __stdcall VirtualAlloc(void* address, SIZE_T size, DWORD type, DWORD protect);
int __stdcall VirtualFree(void* address, SIZE_T size, DWORD type);
DWORD __stdcall GetGuiResources(HANDLE process, DWORD flags);
int __stdcall GetObjectA(HANDLE object, int size, void* buffer);
int __stdcall DeleteObject(HANDLE object);
}

// Catching by type needs type_info's vtable for the compiler's type
// descriptors; msvcrt.dll does not export it everywhere, and matching a catch
// compares the descriptors' names, never this table.
extern "C" const void* const kTypeInfoVtable[1] __asm__("??_7type_info@@6B@") = {nullptr};

namespace {

const DWORD kGenericRead = 0x80000000;
const DWORD kOpenExisting = 3;
const DWORD kAttributeNormal = 0x80;
const HANDLE kInvalidHandle = reinterpret_cast<HANDLE>(-1);
const DWORD kGdiObjects = 0;
const DWORD kLoadWithAlteredSearchPath = 0x8;
const DWORD kMemReserve = 0x2000;
const DWORD kMemRelease = 0x8000;
const DWORD kPageNoAccess = 0x01;

struct Bitmap {  // BITMAP
  long bmType;
  long bmWidth;
  long bmHeight;
  long bmWidthBytes;
  unsigned short bmPlanes;
  unsigned short bmBitsPixel;
  void* bmBits;
};

struct MemoryCounters {  // PROCESS_MEMORY_COUNTERS_EX
  DWORD cb;
  DWORD PageFaultCount;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
  SIZE_T QuotaPeakPagedPoolUsage;
  SIZE_T QuotaPagedPoolUsage;
  SIZE_T QuotaPeakNonPagedPoolUsage;
  SIZE_T QuotaNonPagedPoolUsage;
  SIZE_T PagefileUsage;
  SIZE_T PeakPagefileUsage;
  SIZE_T PrivateUsage;
};

}  // namespace

// ---- The shell's declaration of the module's exception -------------------
// The shell owns its copies: one caught by value was made by the module's
// copy constructor, with its text in msvcrt.dll's heap (or none, when the
// heap had no block for it), and is destroyed here.
class CTextException {
 public:
  CTextException(const CTextException& other) : m_Code(other.m_Code), m_pszText(nullptr) {
    if (other.m_pszText == nullptr) return;
    m_pszText = static_cast<char*>(malloc(strlen(other.m_pszText) + 1));
    if (m_pszText != nullptr) memcpy(m_pszText, other.m_pszText, strlen(other.m_pszText) + 1);
  }
  virtual ~CTextException() { free(m_pszText); }
  virtual int GetCode() const { return m_Code; }
  virtual const char* GetText() const { return m_pszText; }

 private:
  int m_Code;
  char* m_pszText;
};

namespace {

typedef HBITMAP(__stdcall* ImageFilter)(int value, const char* path);
typedef int (*InitModule)(int first, int second, const void* record);
typedef int (*QuitModule)();
typedef ImageFilter (*FindImageFilter)(const char* extension);

// The outcome of one case, as printed.
struct Outcome {
  bool decoded;
  Bitmap bitmap;
  int code;
  char text[512];
};

const char kNoText[] = "(no text)";

void Keep(Outcome* outcome, const CTextException& e) {
  outcome->code = e.GetCode();
  const char* text = e.GetText();
  if (text == nullptr) text = kNoText;
  SIZE_T i = 0;
  for (; text[i] != '\0' && i + 1 < sizeof outcome->text; ++i) outcome->text[i] = text[i];
  outcome->text[i] = '\0';
}

// Runs the filter once; the bitmap it returns is the caller's, read and
// deleted here.
Outcome Run(ImageFilter filter, const char* path, bool byValue) {
  Outcome outcome = {};
  HBITMAP bitmap = nullptr;
  if (byValue) {
    try {
      bitmap = filter(0, path);
    } catch (CTextException e) {
      Keep(&outcome, e);
      return outcome;
    }
  } else {
    try {
      bitmap = filter(0, path);
    } catch (const CTextException& e) {
      Keep(&outcome, e);
      return outcome;
    }
  }
  outcome.decoded =
      bitmap != nullptr && GetObjectA(bitmap, sizeof outcome.bitmap, &outcome.bitmap) ==
                               static_cast<int>(sizeof outcome.bitmap);
  DeleteObject(bitmap);
  return outcome;
}

// A case's path, holding the file open without sharing for hold:PATH. When
// the host cannot hold it, the outcome says so (code -1) instead of running
// the filter over a file nobody holds.
Outcome RunCase(ImageFilter filter, const char* name, bool byValue) {
  if (strncmp(name, "hold:", 5) != 0) return Run(filter, name, byValue);
  const char* path = name + 5;
  HANDLE held =
      CreateFileA(path, kGenericRead, 0, nullptr, kOpenExisting, kAttributeNormal, nullptr);
  if (held == kInvalidHandle) {
    Outcome outcome = {};
    outcome.code = -1;
    memcpy(outcome.text, "the host could not hold the file", 33);
    return outcome;
  }
  Outcome outcome = Run(filter, path, byValue);
  CloseHandle(held);
  return outcome;
}

// The same picture or the same failure: size and depth, or code and text.
bool Same(const Outcome& a, const Outcome& b) {
  if (a.decoded != b.decoded) return false;
  if (a.decoded)
    return a.bitmap.bmWidth == b.bitmap.bmWidth && a.bitmap.bmHeight == b.bitmap.bmHeight &&
           a.bitmap.bmBitsPixel == b.bitmap.bmBitsPixel;
  return a.code == b.code && strcmp(a.text, b.text) == 0;
}

// The outcome's line into line (at least 1100 bytes).
void Format(const char* name, const Outcome& outcome, char* line) {
  if (outcome.decoded) {
    sprintf(line, "%.500s: %ld x %ld, %d bpp\n", name, outcome.bitmap.bmWidth,
            outcome.bitmap.bmHeight, outcome.bitmap.bmBitsPixel);
    return;
  }
  char* at = line + sprintf(line, "%.500s: error %d: ", name, outcome.code);
  for (const char* from = outcome.text; *from != '\0'; ++from) {
    if (*from == '\n') {
      *at++ = '\\';
      *at++ = 'n';
    } else {
      *at++ = *from;
    }
  }
  *at++ = '\n';
  *at = '\0';
}

void Print(const char* name, const Outcome& outcome) {
  char line[1100];
  Format(name, outcome, line);
  printf("%s", line);
}

// Standard error, for what changes from run to run.
void NoteOutcome(const char* name, const Outcome& outcome) {
  char line[1100];
  Format(name, outcome, line);
  WriteLine(2, line);
}

// Handles counted by asking after every small handle value, as Wine does
// not implement GetProcessHandleCount.
int OpenHandles() {
  int count = 0;
  for (unsigned long value = 4; value < 0x4000; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

SIZE_T PrivateBytes() {
  MemoryCounters counters = {};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  // Wine leaves PrivateUsage 0; its PagefileUsage is the same commit charge,
  // as on Windows.
  return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

struct Usage {
  int handles;
  DWORD gdiObjects;  // always 0 under Wine, which does not count them
  SIZE_T privateBytes;
};

Usage Measure() {
  return {OpenHandles(), GetGuiResources(GetCurrentProcess(), kGdiObjects), PrivateBytes()};
}

// Private bytes may move by a few heap pages for reasons of their own; a
// leak of a text or an exception per failure over thousands of failures is
// far more.
const SIZE_T kPrivateBytesNoise = 64 * 1024;

bool Unchanged(const Usage& before, const Usage& after) {
  printf("after the first round: %d handles, %lu GDI objects, %lu private bytes\n", before.handles,
         before.gdiObjects, before.privateBytes);
  printf("after the repeats:     %d handles, %lu GDI objects, %lu private bytes\n", after.handles,
         after.gdiObjects, after.privateBytes);
  return after.handles == before.handles && after.gdiObjects == before.gdiObjects &&
         after.privateBytes <= before.privateBytes + kPrivateBytesNoise;
}

// path's folder with a final backslash.
void FolderOf(const char* path, char* folder, SIZE_T size) {
  SIZE_T end = 0;
  for (SIZE_T i = 0; path[i] != '\0' && i + 1 < size; ++i) {
    folder[i] = path[i];
    if (path[i] == '\\' || path[i] == '/') end = i + 1;
  }
  folder[end] = '\0';
}

// The file name after the path's last separator.
const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

HMODULE LoadBeside(const char* folder, const char* name) {
  char path[520];
  const SIZE_T length = strlen(folder);
  if (length + strlen(name) + 1 > sizeof path) return nullptr;
  memcpy(path, folder, length);
  memcpy(path + length, name, strlen(name) + 1);
  HMODULE module = LoadLibraryA(path);
  if (module == nullptr) printf("cannot load %s\n", path);
  return module;
}

// Another module's DLL, with its own imports looked for beside it; it stays
// for the life of the process. Fails unless the process then has a module of
// that name.
bool LoadForeign(const char* path) {
  if (LoadLibraryExA(path, nullptr, kLoadWithAlteredSearchPath) != nullptr &&
      GetModuleHandleA(BaseName(path)) != nullptr)
    return true;
  printf("cannot load %s\n", path);
  return false;
}

bool LoadAll(char** paths, int count) {
  for (int i = 0; i < count; ++i)
    if (!LoadForeign(paths[i])) return false;
  return true;
}

// ---- The module, started and stopped as the shell does it ---------------
struct Module {
  HMODULE handle;
  QuitModule quit;
  ImageFilter filter;
};

bool Start(const char* folder, FindImageFilter find, Module* module) {
  module->handle = LoadBeside(folder, "vximppng.dll");
  if (module->handle == nullptr) return false;
  auto init = reinterpret_cast<InitModule>(GetProcAddress(module->handle, "initModule"));
  module->quit = reinterpret_cast<QuitModule>(GetProcAddress(module->handle, "quitModule"));
  if (init == nullptr || module->quit == nullptr) {
    printf("an entry point is missing\n");
    return false;
  }
  static const unsigned char record[256] = {};
  init(0, 0, record);
  module->filter = find("png");
  if (module->filter == nullptr) printf("the module registered no filter for png\n");
  return module->filter != nullptr;
}

// Stops and unloads the module; fails unless quitModule removed its filter
// and the module is gone from the process.
bool Stop(const Module& module) {
  const int removed = module.quit();
  FreeLibrary(module.handle);
  if (removed != 1) printf("quitModule returned %d\n", removed);
  const bool gone = GetModuleHandleA("vximppng.dll") == nullptr;
  if (!gone) printf("vximppng.dll is still loaded after FreeLibrary\n");
  return removed == 1 && gone;
}

// ---- The modes after the first round -------------------------------------
const int kMaxCases = 32;

struct Round {
  char** names;
  int count;
  bool byValue;
  Outcome first[kMaxCases];  // the first round's outcomes
};

// The cases once more, counting the outcomes that differ from the first
// round's.
int Mismatches(ImageFilter filter, const Round& round) {
  int mismatches = 0;
  for (int i = 0; i < round.count; ++i)
    if (!Same(RunCase(filter, round.names[i], round.byValue), round.first[i])) ++mismatches;
  return mismatches;
}

bool Repeat(ImageFilter filter, const Round& round, int repeats) {
  const Usage before = Measure();
  for (int r = 0; r < repeats; ++r)
    for (int i = 0; i < round.count; ++i) RunCase(filter, round.names[i], round.byValue);
  return Unchanged(before, Measure());
}

struct ThreadWork {
  ImageFilter filter;
  const Round* round;
  int repeats;
  int mismatches;
};

DWORD __stdcall RunThread(void* parameter) {
  auto* work = static_cast<ThreadWork*>(parameter);
  for (int r = 0; r < work->repeats; ++r)
    work->mismatches += Mismatches(work->filter, *work->round);
  return 0;
}

bool Threads(ImageFilter filter, const Round& round, int threads, int repeats) {
  const int kMaxThreads = 16;
  if (threads < 1 || threads > kMaxThreads) return false;
  ThreadWork work[kMaxThreads] = {};
  HANDLE handles[kMaxThreads] = {};
  int started = 0;
  for (int t = 0; t < threads; ++t) {
    work[t] = {filter, &round, repeats, 0};
    handles[t] = CreateThread(nullptr, 0, RunThread, &work[t], 0, nullptr);
    if (handles[t] != nullptr) ++started;
  }
  int mismatches = 0;
  for (int t = 0; t < threads; ++t) {
    if (handles[t] == nullptr) continue;
    WaitForSingleObject(handles[t], kInfinite);
    CloseHandle(handles[t]);
    mismatches += work[t].mismatches;
  }
  printf("%d threads x %d rounds x %d cases: %d mismatches\n", started, repeats, round.count,
         mismatches);
  return started == threads && mismatches == 0;
}

// A few pages of the host's own heap; 100 bytes kept per cycle would be
// more over the cycles the test runs.
const long kReloadNoiseKb = 24;

bool CycleBaseline(const char* baseline) {
  HMODULE other = LoadLibraryA(baseline);
  if (other != nullptr && FreeLibrary(other) && GetModuleHandleA(BaseName(baseline)) == nullptr)
    return true;
  printf("cannot load and free %s\n", baseline);
  return false;
}

// One cycle of the module; adds the outcomes that differ from the first
// round's to mismatches.
bool CycleModule(const char* folder, FindImageFilter find, const Round& round, int* mismatches) {
  Module module = {};
  if (!Start(folder, find, &module)) return false;
  *mismatches += Mismatches(module.filter, round);
  return Stop(module);
}

// Each is measured from the end of its first cycle, which may set up what
// the process keeps for any DLL (the loader's and the C runtime's caches).
bool Reload(const char* folder, FindImageFilter find, const Round& round, int cycles,
            const char* baseline) {
  if (!CycleBaseline(baseline)) return false;
  const SIZE_T baselineStart = PrivateBytes();
  for (int c = 0; c < cycles; ++c)
    if (!CycleBaseline(baseline)) return false;
  const SIZE_T baselineEnd = PrivateBytes();
  int mismatches = 0;
  if (!CycleModule(folder, find, round, &mismatches)) return false;
  const SIZE_T moduleStart = PrivateBytes();
  for (int c = 0; c < cycles; ++c)
    if (!CycleModule(folder, find, round, &mismatches)) return false;
  const SIZE_T moduleEnd = PrivateBytes();
  const long baselineGrowth = static_cast<long>(baselineEnd - baselineStart) / 1024;
  const long moduleGrowth = static_cast<long>(moduleEnd - moduleStart) / 1024;
  printf("%d cycles: %d mismatches, the module unloaded each time\n", cycles, mismatches);
  // The measured growth changes from run to run: on standard error.
  char line[200];
  sprintf(line, "private bytes over %d cycles: %s %ld KB, %s %ld KB\n", cycles, "vximppng.dll",
          moduleGrowth, BaseName(baseline), baselineGrowth);
  WriteLine(2, line);
  const long allowed = baselineGrowth + kReloadNoiseKb;
  if (moduleGrowth > allowed) printf("the module grew more than %s\n", BaseName(baseline));
  return mismatches == 0 && moduleGrowth <= allowed;
}

// ---- Nearly all of the address space taken -------------------------------
// Reservations in every free range, the largest first, down to the
// allocation granularity; the smallest are given back to leave `left` bytes
// (none: the heap keeps only what it has committed already).
struct Reservation {
  void* start;
  SIZE_T size;
};
const int kMaxReservations = 40000;
Reservation g_reservations[kMaxReservations];
int g_reserved = 0;

void ReserveAddressSpace() {
  for (SIZE_T size = 1ul << 30; size >= 64 * 1024; size /= 2) {
    while (g_reserved < kMaxReservations) {
      void* block = VirtualAlloc(nullptr, size, kMemReserve, kPageNoAccess);
      if (block == nullptr) break;
      g_reservations[g_reserved++] = {block, size};
    }
  }
}

// The reservations were made in decreasing sizes: the last are the
// smallest, scattered where the larger ones did not fit.
void GiveBackSmallest(SIZE_T bytes) {
  SIZE_T given = 0;
  while (g_reserved > 0 && given + g_reservations[g_reserved - 1].size <= bytes) {
    const Reservation& last = g_reservations[--g_reserved];
    VirtualFree(last.start, 0, kMemRelease);
    given += last.size;
  }
}

void GiveBackAll() {
  while (g_reserved > 0) VirtualFree(g_reservations[--g_reserved].start, 0, kMemRelease);
}

// The heap's free blocks taken as well, the largest first, down to 8 bytes:
// a list threaded through the blocks themselves, as nothing else is left.
void* g_heapBlocks = nullptr;

void ExhaustHeap() {
  for (SIZE_T size = 1ul << 20; size >= 8; size /= 2) {
    for (void* block = malloc(size); block != nullptr; block = malloc(size)) {
      *static_cast<void**>(block) = g_heapBlocks;
      g_heapBlocks = block;
    }
  }
}

void GiveBackHeap() {
  while (g_heapBlocks != nullptr) {
    void* next = *static_cast<void**>(g_heapBlocks);
    free(g_heapBlocks);
    g_heapBlocks = next;
  }
}

// Codes the module documents; code 10 says that memory ran out.
const int kOutOfMemory = 10;
bool Documented(int code) { return code >= 1 && code <= 10 && code != 7; }

struct FillTally {
  int runs;
  int undocumented;
  int largeOutOfMemory;
  int outOfMemory;
  int withoutText;  // copies caught by value that had no block for their text
};

void RunFull(ImageFilter filter, char* const* names, int count, bool large, FillTally* tally) {
  for (int byValue = 0; byValue < 2; ++byValue) {
    for (int i = 0; i < count; ++i) {
      const Outcome outcome = RunCase(filter, names[i], byValue != 0);
      ++tally->runs;
      if (!outcome.decoded && !Documented(outcome.code)) {
        ++tally->undocumented;
        Print(names[i], outcome);
      }
      if (large) NoteOutcome(names[i], outcome);
      if (!outcome.decoded && strcmp(outcome.text, kNoText) == 0) ++tally->withoutText;
      if (!outcome.decoded && outcome.code == kOutOfMemory) {
        ++tally->outOfMemory;
        if (large) ++tally->largeOutOfMemory;
      }
    }
  }
}

bool FillMemory(ImageFilter filter, const Round& round, char* const* large, int largeCount) {
  const SIZE_T kLeft = 4 * 1024 * 1024;
  FillTally some = {};
  FillTally none = {};
  ReserveAddressSpace();
  GiveBackSmallest(kLeft);
  RunFull(filter, round.names, round.count, false, &some);
  RunFull(filter, large, largeCount, true, &some);
  ReserveAddressSpace();
  ExhaustHeap();
  RunFull(filter, round.names, round.count, false, &none);
  RunFull(filter, large, largeCount, true, &none);
  GiveBackHeap();
  const int reservations = g_reserved;
  GiveBackAll();
  int decodedAfter = 0;
  for (int i = 0; i < largeCount; ++i) decodedAfter += Run(filter, large[i], false).decoded;
  printf(
      "address space full: %d runs with megabytes left, %d with none: %d outcomes "
      "undocumented; %s\n",
      some.runs, none.runs, some.undocumented + none.undocumented,
      some.largeOutOfMemory > 0 ? "large pictures ran out of memory"
                                : "no large picture ran out of memory");
  printf("address space given back: %d of %d large pictures decoded\n", decodedAfter, largeCount);
  char line[200];
  sprintf(line,
          "%d reservations; out of memory: %d runs (%d large) with megabytes left, %d (%d large) "
          "with none, %d copies caught by value without a text\n",
          reservations, some.outOfMemory, some.largeOutOfMemory, none.outOfMemory,
          none.largeOutOfMemory, some.withoutText + none.withoutText);
  WriteLine(2, line);
  return some.undocumented + none.undocumented == 0 && some.largeOutOfMemory > 0 &&
         none.outOfMemory > 0 && decodedAfter == largeCount;
}

int PrintUsage() {
  printf(
      "usage: msvchost [--by-value] [--preload DLL]... [--postload DLL]...\n"
      "                [--repeat N | --threads T --repeat N | --reload N --baseline DLL |\n"
      "                 --fill-memory [--large PATH]...] CASE...\n");
  return 2;
}

struct Options {
  bool byValue = false;
  int repeats = 0;
  int threads = 0;
  int reloads = 0;
  const char* baseline = nullptr;
  char* preload[8] = {};
  int preloads = 0;
  char* postload[8] = {};
  int postloads = 0;
  char* large[8] = {};
  int larges = 0;
  bool fill = false;
  int first = 0;  // the first case's argument
};

// Fills options; false on a usage error.
bool Parse(int argc, char** argv, Options* o) {
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    const bool hasValue = i + 1 < argc;
    if (strcmp(argv[i], "--by-value") == 0) {
      o->byValue = true;
    } else if (strcmp(argv[i], "--fill-memory") == 0) {
      o->fill = true;
    } else if (!hasValue) {
      return false;
    } else if (strcmp(argv[i], "--repeat") == 0) {
      o->repeats = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--threads") == 0) {
      o->threads = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--reload") == 0) {
      o->reloads = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--baseline") == 0) {
      o->baseline = argv[++i];
    } else if (strcmp(argv[i], "--preload") == 0 && o->preloads < 8) {
      o->preload[o->preloads++] = argv[++i];
    } else if (strcmp(argv[i], "--postload") == 0 && o->postloads < 8) {
      o->postload[o->postloads++] = argv[++i];
    } else if (strcmp(argv[i], "--large") == 0 && o->larges < 8) {
      o->large[o->larges++] = argv[++i];
    } else {
      return false;
    }
  }
  o->first = i;
  const int cases = argc - i;
  if (cases < 1 || cases > kMaxCases) return false;
  if (o->threads > 0 && o->repeats < 1) return false;
  if (o->reloads > 0 && o->baseline == nullptr) return false;
  if (o->fill && o->larges == 0) return false;
  return true;
}

// After the first round: the mode the options ask for.
bool RunMode(const Options& o, const char* folder, FindImageFilter find, Module* module,
             const Round& round) {
  if (o.threads > 0) return Threads(module->filter, round, o.threads, o.repeats);
  if (o.repeats > 0) return Repeat(module->filter, round, o.repeats);
  if (o.fill) return FillMemory(module->filter, round, o.large, o.larges);
  if (o.reloads > 0) {
    if (!Stop(*module)) return false;
    const bool ok = Reload(folder, find, round, o.reloads, o.baseline);
    return Start(folder, find, module) && ok;
  }
  return true;
}

int Main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) return PrintUsage();

  char self[520];
  char folder[520];
  GetModuleFileNameA(nullptr, self, sizeof self);
  FolderOf(self, folder, sizeof folder);
  if (!LoadAll(o.preload, o.preloads)) return 1;
  HMODULE api = LoadBeside(folder, "vxapi.dll");
  if (api == nullptr) return 1;
  auto find = reinterpret_cast<FindImageFilter>(GetProcAddress(api, "FindImageFilter"));
  if (find == nullptr) {
    printf("vxapi.dll has no FindImageFilter\n");
    return 1;
  }
  Module module = {};
  if (!Start(folder, find, &module) || !LoadAll(o.postload, o.postloads)) return 1;

  static Round round;
  round.names = argv + o.first;
  round.count = argc - o.first;
  round.byValue = o.byValue;
  for (int i = 0; i < round.count; ++i) {
    round.first[i] = RunCase(module.filter, round.names[i], o.byValue);
    Print(round.names[i], round.first[i]);
  }
  const bool ok = RunMode(o, folder, find, &module, round);
  const bool stopped = Stop(module);
  FreeLibrary(api);
  return ok && stopped ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }

#include "MsvcStart.h"
