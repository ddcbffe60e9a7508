// The Win32 names the module calls. On Windows this is the real API; elsewhere
// it declares our own stand-ins (platform/posix/), which copy the Win32
// behaviour the module relies on and say in their sources what they leave out.
// Every #ifdef _WIN32 of the project lives in platform/.
#pragma once

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// Newer than the MinGW-w64 headers: the compression value of bitmaps with
// four bit masks (red, green, blue and alpha).
#ifndef BI_ALPHABITFIELDS
#define BI_ALPHABITFIELDS 6
#endif

#else  // POSIX stand-in

#include <cstddef>
#include <cstdint>

#if defined(VX_PLATFORM_BUILD)
#define VX_PLATFORM_API __attribute__((visibility("default")))
#else
#define VX_PLATFORM_API
#endif

#define WINAPI
#define CALLBACK

// ---- Basic types: the sizes of the 32-bit Windows ABI's integer types. ----
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int BOOL;
typedef int INT;
typedef unsigned int UINT;
typedef size_t SIZE_T;
typedef char CHAR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;
typedef BYTE* LPBYTE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles. As with STRICT in the Windows headers, each object kind is its own
// pointer type so that they cannot be mixed up; HANDLE and HGDIOBJ are untyped.
typedef void* HANDLE;
typedef void* HGDIOBJ;
typedef HANDLE HGLOBAL;
#define VX_DECLARE_HANDLE(name) \
  struct name##__ {             \
    int unused;                 \
  };                            \
  typedef struct name##__* name
VX_DECLARE_HANDLE(HINSTANCE);
VX_DECLARE_HANDLE(HRSRC);
VX_DECLARE_HANDLE(HBITMAP);
VX_DECLARE_HANDLE(HDC);
typedef HINSTANCE HMODULE;

typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// I/O is never overlapped here: ReadFile takes none.
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

// ---- Errors and error mode ----
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_SHARING_VIOLATION 32
#define ERROR_LOCK_VIOLATION 33
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INVALID_NAME 123
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_INVALID_ADDRESS 487
#define ERROR_FILE_INVALID 1006
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004
#define SEM_NOOPENFILEERRORBOX 0x8000

// ---- Files and mappings ----
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFFu)
#define PAGE_READONLY 0x02
#define FILE_MAP_READ 0x0004

// ---- GDI ----
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define BI_ALPHABITFIELDS 6
#define DIB_RGB_COLORS 0
#define OBJ_BITMAP 7
#define GDI_ERROR ((int)0xFFFFFFFF)
#define HGDI_ERROR ((HGDIOBJ)(intptr_t)-1)
#define GR_GDIOBJECTS 0

#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGEPAINT 0x00BB0226u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

#pragma pack(push, 1)
typedef struct tagBITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows stored bottom row first
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION;

static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes on disk");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes on disk");
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD is 4 bytes");

// ---- Threads and critical sections ----
// The stand-in's critical section holds a recursive POSIX mutex in place of
// Win32's fields (platform/posix/Threads.cpp checks that it fits).
typedef struct _RTL_CRITICAL_SECTION {
  alignas(8) unsigned char opaque[64];
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// ---- Global memory ----
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// ---- Resources ----
#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)((WORD)(i)))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)
#define RT_BITMAP MAKEINTRESOURCEA(2)

#define GetObject GetObjectA

extern "C" {

// Kernel: errors
VX_PLATFORM_API DWORD WINAPI GetLastError(void);
VX_PLATFORM_API void WINAPI SetLastError(DWORD code);
VX_PLATFORM_API UINT WINAPI SetErrorMode(UINT mode);
VX_PLATFORM_API UINT WINAPI GetErrorMode(void);

// Kernel: files and mappings
VX_PLATFORM_API HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share,
                                          LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                          DWORD flags, HANDLE templateFile);
VX_PLATFORM_API DWORD WINAPI GetFullPathNameA(LPCSTR name, DWORD bufferLength, LPSTR buffer,
                                              LPSTR* filePart);
VX_PLATFORM_API DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh);
VX_PLATFORM_API BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD bytesRead,
                                     LPOVERLAPPED overlapped);
VX_PLATFORM_API HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security,
                                                 DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                                                 LPCSTR name);
VX_PLATFORM_API LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh,
                                            DWORD offsetLow, SIZE_T bytes);
VX_PLATFORM_API BOOL WINAPI UnmapViewOfFile(LPCVOID view);
VX_PLATFORM_API BOOL WINAPI CloseHandle(HANDLE handle);
VX_PLATFORM_API HANDLE WINAPI GetCurrentProcess(void);

// Kernel: threads and critical sections. A thread handle is waited for with
// WaitForSingleObject and released with CloseHandle.
VX_PLATFORM_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize,
                                           LPTHREAD_START_ROUTINE start, LPVOID parameter,
                                           DWORD flags, LPDWORD threadId);
VX_PLATFORM_API DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
VX_PLATFORM_API BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
VX_PLATFORM_API void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
VX_PLATFORM_API void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
VX_PLATFORM_API void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
VX_PLATFORM_API void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);

// Kernel: global memory
VX_PLATFORM_API HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
VX_PLATFORM_API LPVOID WINAPI GlobalLock(HGLOBAL mem);
VX_PLATFORM_API BOOL WINAPI GlobalUnlock(HGLOBAL mem);
VX_PLATFORM_API SIZE_T WINAPI GlobalSize(HGLOBAL mem);
VX_PLATFORM_API HGLOBAL WINAPI GlobalFree(HGLOBAL mem);

// Kernel: resources
VX_PLATFORM_API HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
VX_PLATFORM_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
VX_PLATFORM_API LPVOID WINAPI LockResource(HGLOBAL resource);
VX_PLATFORM_API BOOL WINAPI FreeResource(HGLOBAL resource);
VX_PLATFORM_API DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);

// User: process resource counts (GR_GDIOBJECTS: live GDI objects of the process)
VX_PLATFORM_API DWORD WINAPI GetGuiResources(HANDLE process, DWORD flags);

// GDI
VX_PLATFORM_API HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage,
                                                void** bits, HANDLE section, DWORD offset);
VX_PLATFORM_API BOOL WINAPI DeleteObject(HGDIOBJ object);
VX_PLATFORM_API int WINAPI GetObjectA(HGDIOBJ object, int bytes, LPVOID out);
VX_PLATFORM_API HDC WINAPI CreateCompatibleDC(HDC hdc);
VX_PLATFORM_API BOOL WINAPI DeleteDC(HDC hdc);
VX_PLATFORM_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object);
VX_PLATFORM_API UINT WINAPI SetDIBColorTable(HDC hdc, UINT start, UINT count,
                                             const RGBQUAD* colors);
VX_PLATFORM_API UINT WINAPI GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors);
VX_PLATFORM_API BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX,
                                   int srcY, DWORD rop);
VX_PLATFORM_API int WINAPI StretchDIBits(HDC hdc, int destX, int destY, int destWidth,
                                         int destHeight, int srcX, int srcY, int srcWidth,
                                         int srcHeight, const void* bits, const BITMAPINFO* info,
                                         UINT usage, DWORD rop);
VX_PLATFORM_API int WINAPI SetDIBitsToDevice(HDC hdc, int destX, int destY, DWORD width,
                                             DWORD height, int srcX, int srcY, UINT startScan,
                                             UINT scanLines, const void* bits,
                                             const BITMAPINFO* info, UINT usage);

}  // extern "C"

#endif  // _WIN32
