// A shell as Microsoft's compiler builds it: compiled by clang for
// i686-pc-windows-msvc and linked by lld-link against msvcrt.dll and the
// system DLLs only, with none of Microsoft's headers or libraries. It loads
// vximppng.dll and vxapi.dll from its own folder, starts the module, runs the
// filter over its arguments, catching CTextException as the shell declares
// it, and stops the module again.
//
//   msvchost [--by-value] [--repeat N] CASE...
//
// A CASE is a path, or hold:PATH for a path the host holds open without
// sharing while the filter runs. For each case it prints
// "CASE: W x H, BPP bpp" or "CASE: error CODE: TEXT" (the text's control
// characters escaped, so that its final line feed shows). --by-value catches
// the exception by value instead of by reference. --repeat N runs the cases
// N times more, silently, and then compares the process's handles, GDI
// objects and private bytes with what it had after the first round; growth
// fails the run.

// ---- What the program uses of msvcrt.dll and the system DLLs -------------
typedef void* HANDLE;
typedef void* HMODULE;
typedef void* HBITMAP;
typedef unsigned long DWORD;
typedef unsigned long SIZE_T;

extern "C" {
int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int wildcard, int* startInfo);
void __cdecl exit(int status);
int __cdecl printf(const char* format, ...);
int __cdecl strcmp(const char* a, const char* b);
int __cdecl strncmp(const char* a, const char* b, SIZE_T count);
SIZE_T __cdecl strlen(const char* text);
void* __cdecl malloc(SIZE_T size);
void __cdecl free(void* block);
void* __cdecl memcpy(void* to, const void* from, SIZE_T size);
int __cdecl atoi(const char* text);

HMODULE __stdcall LoadLibraryA(const char* name);
void* __stdcall GetProcAddress(HMODULE module, const char* name);
int __stdcall FreeLibrary(HMODULE module);
HMODULE __stdcall GetModuleHandleA(const char* name);
DWORD __stdcall GetModuleFileNameA(HMODULE module, char* name, DWORD size);
HANDLE __stdcall CreateFileA(const char* name, DWORD access, DWORD share, void* security,
                             DWORD disposition, DWORD flags, HANDLE templateFile);
int __stdcall CloseHandle(HANDLE handle);
HANDLE __stdcall GetCurrentProcess();
int __stdcall GetHandleInformation(HANDLE handle, DWORD* flags);
int __stdcall K32GetProcessMemoryInfo(HANDLE process, void* counters, DWORD size);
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
// copy constructor, with its text in msvcrt.dll's heap, and is destroyed
// here.
class CTextException {
 public:
  CTextException(const CTextException& other)
      : m_Code(other.m_Code), m_pszText(static_cast<char*>(malloc(strlen(other.m_pszText) + 1))) {
    memcpy(m_pszText, other.m_pszText, strlen(other.m_pszText) + 1);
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

void Keep(Outcome* outcome, const CTextException& e) {
  outcome->code = e.GetCode();
  const char* text = e.GetText();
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
  outcome.decoded = bitmap != nullptr &&
                    GetObjectA(bitmap, sizeof outcome.bitmap, &outcome.bitmap) ==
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
  HANDLE held = CreateFileA(path, kGenericRead, 0, nullptr, kOpenExisting, kAttributeNormal,
                            nullptr);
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

void Print(const char* name, const Outcome& outcome) {
  if (outcome.decoded) {
    printf("%s: %ld x %ld, %d bpp\n", name, outcome.bitmap.bmWidth, outcome.bitmap.bmHeight,
           outcome.bitmap.bmBitsPixel);
    return;
  }
  printf("%s: error %d: ", name, outcome.code);
  for (const char* at = outcome.text; *at != '\0'; ++at) {
    if (*at == '\n') {
      printf("\\n");
    } else {
      printf("%c", *at);
    }
  }
  printf("\n");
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

struct Usage {
  int handles;
  DWORD gdiObjects;  // always 0 under Wine, which does not count them
  SIZE_T privateBytes;
};

Usage Measure() {
  MemoryCounters counters = {};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  // Wine leaves PrivateUsage 0; its PagefileUsage is the same commit charge,
  // as on Windows.
  const SIZE_T privateBytes =
      counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
  return {OpenHandles(), GetGuiResources(GetCurrentProcess(), kGdiObjects), privateBytes};
}

// Private bytes may move by a few heap pages for reasons of their own; a
// leak of a text or an exception per failure over thousands of failures is
// far more.
const SIZE_T kPrivateBytesNoise = 64 * 1024;

bool Unchanged(const Usage& before, const Usage& after) {
  printf("after the first round: %d handles, %lu GDI objects, %lu private bytes\n",
         before.handles, before.gdiObjects, before.privateBytes);
  printf("after the repeats:     %d handles, %lu GDI objects, %lu private bytes\n",
         after.handles, after.gdiObjects, after.privateBytes);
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

int PrintUsage() {
  printf("usage: msvchost [--by-value] [--repeat N] CASE...\n");
  return 2;
}

int Main(int argc, char** argv) {
  bool byValue = false;
  int repeats = 0;
  int first = 1;
  for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
    if (strcmp(argv[first], "--by-value") == 0) {
      byValue = true;
    } else if (strcmp(argv[first], "--repeat") == 0 && first + 1 < argc) {
      repeats = atoi(argv[++first]);
    } else {
      return PrintUsage();
    }
  }
  if (first == argc) return PrintUsage();

  char self[520];
  char folder[520];
  GetModuleFileNameA(nullptr, self, sizeof self);
  FolderOf(self, folder, sizeof folder);
  HMODULE api = LoadBeside(folder, "vxapi.dll");
  HMODULE module = LoadBeside(folder, "vximppng.dll");
  if (api == nullptr || module == nullptr) return 1;
  auto init = reinterpret_cast<InitModule>(GetProcAddress(module, "initModule"));
  auto quit = reinterpret_cast<QuitModule>(GetProcAddress(module, "quitModule"));
  auto find = reinterpret_cast<FindImageFilter>(GetProcAddress(api, "FindImageFilter"));
  if (init == nullptr || quit == nullptr || find == nullptr) {
    printf("an entry point is missing\n");
    return 1;
  }
  static const unsigned char record[256] = {};
  init(0, 0, record);
  const ImageFilter filter = find("png");
  if (filter == nullptr) {
    printf("the module registered no filter for png\n");
    return 1;
  }

  for (int i = first; i < argc; ++i) Print(argv[i], RunCase(filter, argv[i], byValue));
  bool ok = true;
  if (repeats > 0) {
    const Usage before = Measure();
    for (int round = 0; round < repeats; ++round)
      for (int i = first; i < argc; ++i) RunCase(filter, argv[i], byValue);
    ok = Unchanged(before, Measure());
  }

  const int removed = quit();
  FreeLibrary(module);
  FreeLibrary(api);
  if (removed != 1) {
    printf("quitModule returned %d\n", removed);
    return 1;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return Main(argc, argv); }

// The program's entry: the C runtime's arguments, main, and exit (which
// flushes the streams).
extern "C" void mainCRTStartup() {
  int argc = 0;
  char** argv = nullptr;
  char** env = nullptr;
  int startInfo = 0;
  __getmainargs(&argc, &argv, &env, 0, &startInfo);
  exit(main(argc, argv));
}
