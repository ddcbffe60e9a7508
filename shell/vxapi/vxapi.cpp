// The shell's filter table: AddImageFilter, RemoveImageFilter and the
// look-ups a host needs. Safe to call from several threads.
#include "vxapi.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "CriticalSection.h"

namespace {

// Maps file extensions to image filters in one table that all callers share. Adding, removing and
// looking up each check their arguments and build the lower-case key first, then hold the table's
// lock while they search or change the entries. A look-up by path only cuts out the extension and
// hands it to the look-up by extension. The lock covers the table, not the later call of a filter
// that was found.
struct FilterEntry {
  std::string extension;  // lower case
  VX_IMAGE_FILTER filter;
};

// Registration order is kept: a look-up finds the latest filter for an
// extension.
struct FilterTable {
  CCriticalSection lock;
  std::vector<FilterEntry> entries;
};

// Built on the first call, so a registration made during static initialization already finds a
// constructed table.
FilterTable& Table() {
  static FilterTable table;
  return table;
}

std::string LowerCase(const char* text) {
  std::string lower(text);
  // tolower is undefined for negative values, which a plain char above 0x7F can be, hence the
  // cast.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool IsGiven(const char* extension) { return extension != nullptr && extension[0] != '\0'; }

// The caller must hold the table's lock for as long as it uses the iterator.
std::vector<FilterEntry>::iterator FindPair(std::vector<FilterEntry>& entries,
                                            const std::string& extension, VX_IMAGE_FILTER filter) {
  return std::find_if(entries.begin(), entries.end(), [&](const FilterEntry& entry) {
    return entry.filter == filter && entry.extension == extension;
  });
}

}  // namespace

int32_t AddImageFilter(const char* extension, VX_IMAGE_FILTER filter) {
  if (!IsGiven(extension) || filter == nullptr) return 0;
  const std::string key = LowerCase(extension);
  FilterTable& table = Table();
  const CCriticalSection::CHold hold(table.lock);
  // A repeated pair keeps its old place: after A, B and A again for "png", B is still the one
  // found.
  if (FindPair(table.entries, key, filter) != table.entries.end()) return 0;
  table.entries.push_back({key, filter});
  return 1;
}

int32_t RemoveImageFilter(const char* extension, VX_IMAGE_FILTER filter) {
  if (!IsGiven(extension) || filter == nullptr) return 0;
  const std::string key = LowerCase(extension);
  FilterTable& table = Table();
  const CCriticalSection::CHold hold(table.lock);
  const auto found = FindPair(table.entries, key, filter);
  if (found == table.entries.end()) return 0;
  // Erasing keeps the order of the rest, so the filter registered before this one takes over.
  table.entries.erase(found);
  return 1;
}

VX_IMAGE_FILTER FindImageFilter(const char* extension) {
  if (!IsGiven(extension)) return nullptr;
  const std::string key = LowerCase(extension);
  FilterTable& table = Table();
  const CCriticalSection::CHold hold(table.lock);
  const auto found = std::find_if(table.entries.rbegin(), table.entries.rend(),
                                  [&](const FilterEntry& entry) { return entry.extension == key; });
  return found == table.entries.rend() ? nullptr : found->filter;
}

VX_IMAGE_FILTER FindImageFilterForFile(const char* path) {
  if (path == nullptr) return nullptr;
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  // Searching from the last component ignores the dot in "icons.d/readme". A name ending in a dot
  // gives an empty extension, which FindImageFilter answers with null.
  const char* dot = std::strrchr(name, '.');
  return dot == nullptr ? nullptr : FindImageFilter(dot + 1);
}
