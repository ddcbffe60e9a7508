// The tests' view of Windows: VirtualAlloc guard pages, the process's handle
// count, a walk of its address space for file views, CreateProcess with
// redirected output, the loaded modules.
#include "support/TestHost.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// <windows.h> first: the header below builds on its types.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace testhost {

namespace {

// Backslashes and lower case, for comparing file names as Windows does.
std::string Canonical(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return path;
}

// The last two components of path: its folder and its name.
std::string Tail(const std::string& canonicalPath) {
  // Expects the output of Canonical, as only backslashes are looked for. The leading backslash is
  // kept, so c:\tmp\box\a.png gives \box\a.png and cannot match a folder named mybox. Stopping at
  // name == 0 keeps name - 1 from wrapping.
  const size_t name = canonicalPath.rfind('\\');
  if (name == std::string::npos || name == 0) return canonicalPath;
  const size_t folder = canonicalPath.rfind('\\', name - 1);
  return folder == std::string::npos ? canonicalPath : canonicalPath.substr(folder);
}

// One argument quoted so that the C runtime's command-line parser gives it
// back unchanged.
std::string Quote(const std::string& arg) {
  // An empty argument needs its quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special to the parser only in front of a quote. One backslash and a quote
    // become three backslashes and the quote; a backslash before a letter stays single.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows, so trailing backslashes are doubled, or the last would escape it.
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

HANDLE CreateInheritable(const std::string& path) {
  // TRUE makes the handle inheritable, without which the child could not write through it. The
  // caller checks for INVALID_HANDLE_VALUE and closes the handle.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

uint8_t* AllocateGuardedPage() {
  const size_t page = PageSize();
  auto* first = static_cast<uint8_t*>(
      VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  // VirtualProtect fails without a place for the old protection, even though it is not used here.
  DWORD previous = 0;
  if (first == nullptr || !VirtualProtect(first + page, page, PAGE_NOACCESS, &previous))
    std::abort();
  return first;
}

// MEM_RELEASE requires size 0 and the address VirtualAlloc returned; it frees both pages.
void FreeGuardedPage(uint8_t* page) { VirtualFree(page, 0, MEM_RELEASE); }

// Counted by asking after every small handle value: GetProcessHandleCount
// is not implemented by Wine. Handles are multiples of 4 from 4 on, and a
// test program holds far fewer than the 4095 asked after.
int OpenHandleCount() {
  int count = 0;
  for (uintptr_t value = 4; value < 0x4000; value += 4) {
    DWORD flags = 0;
    // The call fails for a value that is no open handle, so its success is the answer and flags
    // goes unread.
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

int MappingsOf(const std::string& path) {
  // Windows reports a mapped file by device name, not drive letter, so whole paths would not
  // match; folder and file name are compared instead.
  const std::string wanted = Tail(Canonical(path));
  int count = 0;
  MEMORY_BASIC_INFORMATION region;
  // Steps from region to region starting at address 0 until VirtualQuery fails past the end of the
  // process's address space.
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    // A view can be split into several regions; only the one at its allocation base counts, so
    // each view counts once. Loaded modules are MEM_IMAGE and are passed over.
    if (region.Type != MEM_MAPPED || region.BaseAddress != region.AllocationBase) continue;
    char name[MAX_PATH * 2];
    const DWORD length =
        GetMappedFileNameA(GetCurrentProcess(), region.BaseAddress, name, sizeof name);
    if (length == 0) continue;
    const std::string mapped = Canonical(std::string(name, length));
    // The size test comes first, as the subtraction would wrap for a shorter name.
    if (mapped.size() >= wanted.size() &&
        mapped.compare(mapped.size() - wanted.size(), wanted.size(), wanted) == 0)
      ++count;
  }
  return count;
}

bool StandInPlatform() { return false; }

bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // Wine's ntdll exports this function and the one of Windows does not.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool CountGdiObjects(uint32_t* count) {
  if (RunningUnderWine()) return false;  // its GetGuiResources always says 0
  *count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  return true;
}

bool CountGlobalBlocks(uint32_t*) { return false; }

bool ProvideBitmapResource(uint16_t id, const void* bytes, uint32_t size) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), RT_BITMAP);
  // Sizes are compared first, so memcmp below stays within the resource.
  if (found == nullptr || SizeofResource(nullptr, found) != size) return false;
  const void* data = LockResource(LoadResource(nullptr, found));
  return data != nullptr && std::memcmp(data, bytes, size) == 0;
}

bool RevokeReadAccess(const std::string&) { return false; }

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& outPath, const std::string& errPath) {
  std::string native = program;
  std::replace(native.begin(), native.end(), '/', '\\');
  // The program's own path leads the command line, since the child's C runtime takes the first
  // item as argv[0].
  std::string commandLine = Quote(native);
  for (const std::string& arg : args) commandLine += " " + Quote(arg);

  HANDLE out = CreateInheritable(outPath);
  HANDLE err = CreateInheritable(errPath);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // STARTF_USESTDHANDLES replaces all three handles, so input must be passed on as well.
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  // Nothing is started unless both files opened. The command line goes in as &commandLine[0]
  // because CreateProcessA takes a writable buffer.
  const BOOL started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                       CreateProcessA(native.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  // The child has its own inherited copies, so ours are closed whether or not it started.
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
  if (!started) return -1;
  DWORD status = static_cast<DWORD>(-1);
  // Asked before the process ends, GetExitCodeProcess would report STILL_ACTIVE, 259, instead of a
  // result. If it fails, status keeps its -1.
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &status);
  // CreateProcessA hands over both handles; one left open would show up in OpenHandleCount.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

bool IsModuleLoaded(const std::string& path) {
  // The module is looked up by file name alone, without its folder. GetModuleHandleA adds no
  // reference, so there is nothing to release.
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return GetModuleHandleA(name.c_str()) != nullptr;
}

void SetEnvironment(const char* name, const char* value) {
  // For _putenv, a name with nothing after the equals sign removes the variable, so an empty value
  // acts like null.
  _putenv((std::string(name) + "=" + (value != nullptr ? value : "")).c_str());
}

}  // namespace testhost
