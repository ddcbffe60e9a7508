// What tests ask of the operating system beyond the Win32 names of platform/:
// guard pages, the handles and file views the process holds, file
// permissions, child processes, the environment and whether a module is
// loaded. One implementation per system (support/posix/, support/win32/),
// chosen by the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testhost {

// The size of a memory page.
size_t PageSize();

// Two pages, the first readable and writable, the second inaccessible, so that
// a read past the end of the first faults. Returns the first page's start.
uint8_t* AllocateGuardedPage();
void FreeGuardedPage(uint8_t* page);

// Open file descriptors or handles of this process, to compare before and
// after an operation.
int OpenHandleCount();

// How many views of the file at path this process has mapped.
int MappingsOf(const std::string& path);

// GDI objects alive in the process, when the system can tell: Windows and
// our stand-in count them (GetGuiResources), Wine does not.
bool CountGdiObjects(uint32_t* count);

// Whether platform/ is our POSIX stand-in rather than the real Win32 API:
// checks of what the stand-in adds of its own (such as filling fresh memory,
// or refusing handles that Win32 leaves undefined) run only there.
bool StandInPlatform();

// Whether the program runs under Wine rather than Windows or POSIX: where
// Wine's Win32 differs from Windows, tests say so and skip that check.
bool RunningUnderWine();

// Global memory blocks (GlobalAlloc) alive in the process, when the system can
// tell: our POSIX stand-in counts them, Windows cannot be asked.
bool CountGlobalBlocks(uint32_t* count);

// Provides the bitmap resource id of the main program with the given bytes
// for FindResourceA(nullptr, ...). On POSIX it adds it (VxAddBitmapResource);
// on Windows resources are linked in from the program's .rc file, and this
// only checks that one with these bytes is there.
bool ProvideBitmapResource(uint16_t id, const void* bytes, uint32_t size);

// Takes away this process's right to read the file at path. False when the
// system cannot (a POSIX superuser reads every file; Windows files here carry
// no access list that a test could narrow).
bool RevokeReadAccess(const std::string& path);

// Runs program with args, its standard output and error written to the two
// files. Returns its exit status, or -1 when it could not run or did not exit
// normally.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& outPath, const std::string& errPath);

// Sets an environment variable of this process (value null: removes it), as
// the C runtime that the modules read it through sees it.
void SetEnvironment(const char* name, const char* value);

// Whether the module at path is loaded in the process (tests load and
// unload modules through the shell's loader, shell/host/ModuleLoader.h).
bool IsModuleLoaded(const std::string& path);

}  // namespace testhost
