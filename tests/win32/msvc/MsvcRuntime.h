// What both Microsoft-ABI programs take from msvcrt.dll and kernel32.dll,
// declared here since they are built without Microsoft's headers (each
// program declares the rest it uses), and one way to print a line.
#pragma once

typedef void* HANDLE;
typedef void* HMODULE;
typedef unsigned long DWORD;
typedef long LONG;
typedef unsigned long SIZE_T;

extern "C" {
int __cdecl printf(const char* format, ...);
int __cdecl sprintf(char* buffer, const char* format, ...);
int __cdecl strcmp(const char* a, const char* b);
SIZE_T __cdecl strlen(const char* text);
int __cdecl _write(int fd, const void* buffer, unsigned count);

HMODULE __stdcall LoadLibraryA(const char* name);
void* __stdcall GetProcAddress(HMODULE module, const char* name);
DWORD __stdcall GetModuleFileNameA(HMODULE module, char* name, DWORD size);
int __stdcall CloseHandle(HANDLE handle);
DWORD __stdcall WaitForSingleObject(HANDLE handle, DWORD milliseconds);
}

const DWORD kInfinite = 0xFFFFFFFF;

// Writes a line (with its line feed) to the descriptor, unbuffered.
inline void WriteLine(int fd, const char* line) {
  _write(fd, line, static_cast<unsigned>(strlen(line)));
}
