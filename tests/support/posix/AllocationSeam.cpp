// The exhaustion tests' seam over the Win32 stand-in (support/AllocationSeam.h).
#include "support/AllocationSeam.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/HeapCounter.h"

namespace {

// Orders for ReadFile below, each good for one read; 0 means none. Both are atomic, so exchange
// hands an order to a single read even when several threads read at once.
std::atomic<DWORD> g_nextReadError{0};
std::atomic<DWORD> g_nextReadMissing{0};

// The stand-in's own function of that name: the next definition after ours.
template <typename Function>
Function Next(const char* name) {
  // RTLD_NEXT skips the object this code is in; a lookup from the start could find our own
  // wrapper, which would then call itself without end. The name is looked up as spelled, which
  // works because the wrappers are extern "C" and so unmangled.
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Counts one allocation for a platform call; false (with the error Win32
// gives) when it is to fail.
bool TakeForCall() {
  if (CHeapCounter::TakeAllocation()) return true;
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return false;
}

}  // namespace

namespace seam {

// A second order before the read replaces the first, and 0 withdraws it.
void FailNextRead(DWORD error) { g_nextReadError.store(error); }
void ShortenNextRead(DWORD missing) { g_nextReadMissing.store(missing); }

}  // namespace seam

// Exports the symbol even where the build hides symbols by default; a hidden one could not take
// the place of the same name for other loaded modules.
#define VX_SEAM __attribute__((visibility("default")))

extern "C" {

VX_SEAM HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                  HANDLE templateFile) {
  // Opening takes no turn from the counter and so is not refused here. The pause comes first so
  // that it also spans the one-time dlsym lookup.
  const CHeapCounter::CPause pause;
  static const auto next = Next<decltype(&CreateFileA)>("CreateFileA");
  return next(name, access, share, security, disposition, flags, templateFile);
}

VX_SEAM BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD bytesRead,
                             LPOVERLAPPED overlapped) {
  const CHeapCounter::CPause pause;
  static const auto next = Next<decltype(&ReadFile)>("ReadFile");
  // Reads and clears the order in one step, so the read after this one goes through. A pending
  // shortening is not consumed by a failed read; it waits for the next.
  if (const DWORD error = g_nextReadError.exchange(0)) {
    if (bytesRead != nullptr) *bytesRead = 0;
    SetLastError(error);
    return FALSE;
  }
  const DWORD missing = g_nextReadMissing.exchange(0);
  // With 30 missing, a read of 100 bytes asks for 70. With 100 or more missing it asks for 0,
  // where a plain subtraction would wrap to a huge unsigned count.
  return next(file, buffer, bytes > missing ? bytes - missing : 0, bytesRead, overlapped);
}

VX_SEAM HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect,
                                         DWORD sizeHigh, DWORD sizeLow, LPCSTR name) {
  if (!TakeForCall()) return nullptr;
  const CHeapCounter::CPause pause;
  static const auto next = Next<decltype(&CreateFileMappingA)>("CreateFileMappingA");
  return next(file, security, protect, sizeHigh, sizeLow, name);
}

VX_SEAM LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                                    SIZE_T bytes) {
  // The mapping and its view each take a turn, so a test can let the first succeed and fail the
  // second.
  if (!TakeForCall()) return nullptr;
  const CHeapCounter::CPause pause;
  static const auto next = Next<decltype(&MapViewOfFile)>("MapViewOfFile");
  return next(mapping, access, offsetHigh, offsetLow, bytes);
}

VX_SEAM HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits,
                                        HANDLE section, DWORD offset) {
  if (!TakeForCall()) {
    // Win32 also nulls the bits pointer when it fails, so a caller that looks only at the pointer
    // sees the failure.
    if (bits != nullptr) *bits = nullptr;
    return nullptr;
  }
  const CHeapCounter::CPause pause;
  static const auto next = Next<decltype(&CreateDIBSection)>("CreateDIBSection");
  return next(hdc, info, usage, bits, section, offset);
}

VX_SEAM HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (!TakeForCall()) return nullptr;
  const CHeapCounter::CPause pause;
  static const auto next = Next<decltype(&GlobalAlloc)>("GlobalAlloc");
  return next(flags, bytes);
}

}  // extern "C"

// Under a sanitizer malloc is the sanitizer's: operator new is counted here
// instead, then served by malloc (which the sanitizer still checks).
#ifdef VX_SANITIZER_HEAP
namespace {
void* CountedNew(size_t size) noexcept {
  if (!CHeapCounter::TakeAllocation()) return nullptr;
  // malloc(0) may return null, which would pass for exhaustion; operator new must give a real
  // block even for size 0.
  return std::malloc(size != 0 ? size : 1);
}
void* CountedNewOrThrow(size_t size) {
  void* block = CountedNew(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
}  // namespace

// The new and delete forms are replaced together, because a block from malloc must go back through
// free, and a sanitizer reports a mismatched pair.
VX_SEAM void* operator new(size_t size) { return CountedNewOrThrow(size); }
VX_SEAM void* operator new[](size_t size) { return CountedNewOrThrow(size); }
VX_SEAM void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedNew(size); }
VX_SEAM void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return CountedNew(size);
}
VX_SEAM void operator delete(void* block) noexcept { std::free(block); }
VX_SEAM void operator delete[](void* block) noexcept { std::free(block); }
VX_SEAM void operator delete(void* block, size_t) noexcept { std::free(block); }
VX_SEAM void operator delete[](void* block, size_t) noexcept { std::free(block); }
VX_SEAM void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
VX_SEAM void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

// In this build a direct malloc takes no turn; operator new and the platform calls above do.
bool seam::CountsMalloc() { return false; }
#else
bool seam::CountsMalloc() { return true; }
#endif
