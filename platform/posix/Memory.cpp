// Win32 global memory blocks over the C heap.
//
// Copied from Win32:
//  - GMEM_FIXED blocks: the handle is the pointer. GMEM_MOVEABLE blocks: the
//    handle is not a pointer to the memory; GlobalLock returns the pointer
//    and counts locks, GlobalUnlock returns TRUE while the block stays
//    locked and FALSE (ERROR_SUCCESS, or ERROR_NOT_LOCKED when it was not
//    locked) when it is not. GlobalFree frees even a locked block and returns
//    NULL, or the handle itself when it is not a live block
//    (ERROR_INVALID_HANDLE). GlobalSize is the size asked for.
//  - GMEM_ZEROINIT zero-fills. Without it the block is filled with 0xBD, so
//    that a caller which relies on zeroed memory it never asked for shows up.
//  - A moveable block of 0 bytes counts as discarded: GlobalLock gives NULL
//    (ERROR_DISCARDED). The obsolete flags (GMEM_DISCARDABLE, GMEM_NOCOMPACT,
//    GMEM_NODISCARD, GMEM_NOT_BANKED, GMEM_NOTIFY) are accepted and ignored;
//    any other unknown flag is refused (ERROR_INVALID_PARAMETER).
// Left out: discarding (GlobalReAlloc, GlobalDiscard), GlobalFlags and
// GlobalHandle.
#include "Extensions.h"

#include "Errors.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

constexpr DWORD kErrorDiscarded = 157;  // ERROR_DISCARDED
constexpr DWORD kErrorNotLocked = 158;  // ERROR_NOT_LOCKED
// GMEM_NOCOMPACT, GMEM_NODISCARD, GMEM_DISCARDABLE, GMEM_NOT_BANKED and
// GMEM_NOTIFY: obsolete in 32-bit Windows, which accepts and ignores them.
constexpr UINT kObsoleteFlags = 0x0010 | 0x0020 | 0x0100 | 0x1000 | 0x4000;
constexpr UINT kKnownFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE | kObsoleteFlags;

struct GlobalBlock {
  uint8_t* data;
  SIZE_T size;
  DWORD locks;  // moveable blocks only
  bool moveable;
};

// Live blocks by handle: the record's address for moveable blocks, the data
// pointer for fixed ones.
std::mutex g_lock;
std::unordered_map<HGLOBAL, GlobalBlock*> g_blocks;

GlobalBlock* Find(HGLOBAL handle) {
  auto it = g_blocks.find(handle);
  return it == g_blocks.end() ? nullptr : it->second;
}

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
  if ((flags & ~kKnownFlags) != 0) return Fail(ERROR_INVALID_PARAMETER, nullptr);
  auto* block = new (std::nothrow) GlobalBlock{nullptr, bytes, 0, (flags & GMEM_MOVEABLE) != 0};
  if (block != nullptr) block->data = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
  if (block == nullptr || block->data == nullptr) {
    delete block;
    return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
  }
  std::memset(block->data, (flags & GMEM_ZEROINIT) ? 0 : 0xBD, bytes);
  HGLOBAL handle = block->moveable ? static_cast<HGLOBAL>(block) : block->data;
  std::lock_guard<std::mutex> guard(g_lock);
  g_blocks[handle] = block;
  return handle;
}

LPVOID WINAPI GlobalLock(HGLOBAL mem) {
  std::lock_guard<std::mutex> guard(g_lock);
  GlobalBlock* block = Find(mem);
  if (block == nullptr) return Fail(ERROR_INVALID_HANDLE, nullptr);
  if (block->moveable && block->size == 0) return Fail(kErrorDiscarded, nullptr);
  if (block->moveable) ++block->locks;
  return block->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL mem) {
  std::lock_guard<std::mutex> guard(g_lock);
  GlobalBlock* block = Find(mem);
  if (block == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (!block->moveable) return TRUE;
  if (block->locks == 0) return Fail(kErrorNotLocked, FALSE);
  if (--block->locks > 0) return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

SIZE_T WINAPI GlobalSize(HGLOBAL mem) {
  std::lock_guard<std::mutex> guard(g_lock);
  const GlobalBlock* block = Find(mem);
  if (block == nullptr) return Fail(ERROR_INVALID_HANDLE, 0);
  return block->size;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL mem) {
  std::lock_guard<std::mutex> guard(g_lock);
  GlobalBlock* block = Find(mem);
  if (block == nullptr) return Fail(ERROR_INVALID_HANDLE, mem);
  g_blocks.erase(mem);
  std::free(block->data);
  delete block;
  return nullptr;
}

DWORD WINAPI VxGlobalBlockCount(void) {
  std::lock_guard<std::mutex> guard(g_lock);
  return static_cast<DWORD>(g_blocks.size());
}

}  // extern "C"
