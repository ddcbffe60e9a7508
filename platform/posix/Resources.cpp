// Win32 resources of the main executable, which the executable adds at run
// time through VxAddBitmapResource (Extensions.h) instead of a .rc file.
//
// Copied from Win32:
//  - FindResourceA with no module searches the main executable; resources
//    are named by integer identifier (MAKEINTRESOURCE). A missing type or
//    name gives NULL with ERROR_RESOURCE_TYPE_NOT_FOUND or
//    ERROR_RESOURCE_NAME_NOT_FOUND.
//  - LoadResource gives a handle to data that stays put for the life of the
//    process; LockResource turns it into the pointer; SizeofResource is the
//    data's size. FreeResource does nothing and returns FALSE, as in 32-bit
//    Windows, where it is only kept for old code.
// Left out: resource types other than RT_BITMAP, names given as strings,
// languages, and every module other than the main executable (its resources
// are not found: ERROR_RESOURCE_DATA_NOT_FOUND).
#include "Extensions.h"

#include "Errors.h"

#include <cstring>
#include <map>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace {

struct Resource {
  std::vector<uint8_t> bytes;
};

// Resources by identifier. Entries are never removed, so their addresses,
// which serve as HRSRC and as the loaded HGLOBAL, stay valid.
std::mutex g_lock;
std::map<WORD, Resource> g_bitmaps;
std::unordered_set<const Resource*> g_known;

const Resource* Find(const void* handle) {
  auto* resource = static_cast<const Resource*>(handle);
  return g_known.count(resource) != 0 ? resource : nullptr;
}

}  // namespace

extern "C" {

BOOL WINAPI VxAddBitmapResource(WORD id, const void* bytes, DWORD size) {
  if (bytes == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  const auto* first = static_cast<const uint8_t*>(bytes);
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = g_bitmaps.find(id);
  if (found != g_bitmaps.end()) {
    const std::vector<uint8_t>& held = found->second.bytes;
    const bool same = held.size() == size && std::memcmp(held.data(), first, size) == 0;
    return same ? TRUE : Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
  Resource& added = g_bitmaps[id];
  added.bytes.assign(first, first + size);
  g_known.insert(&added);
  return TRUE;
}

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (module != nullptr) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND, HRSRC{nullptr});
  if (type != RT_BITMAP) return Fail(ERROR_RESOURCE_TYPE_NOT_FOUND, HRSRC{nullptr});
  if (!IS_INTRESOURCE(name)) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND, HRSRC{nullptr});
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = g_bitmaps.find(static_cast<WORD>(reinterpret_cast<uintptr_t>(name)));
  if (found == g_bitmaps.end()) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND, HRSRC{nullptr});
  return reinterpret_cast<HRSRC>(const_cast<Resource*>(&found->second));
}

HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
  if (module != nullptr) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND, HGLOBAL{nullptr});
  std::lock_guard<std::mutex> guard(g_lock);
  const Resource* found = Find(resource);
  if (found == nullptr) return Fail(ERROR_INVALID_HANDLE, HGLOBAL{nullptr});
  return const_cast<Resource*>(found);
}

LPVOID WINAPI LockResource(HGLOBAL resource) {
  std::lock_guard<std::mutex> guard(g_lock);
  const Resource* found = Find(resource);
  if (found == nullptr) return nullptr;
  return const_cast<uint8_t*>(found->bytes.data());
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
  if (module != nullptr) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND, DWORD{0});
  std::lock_guard<std::mutex> guard(g_lock);
  const Resource* found = Find(resource);
  if (found == nullptr) return Fail(ERROR_INVALID_HANDLE, DWORD{0});
  return static_cast<DWORD>(found->bytes.size());
}

}  // extern "C"
