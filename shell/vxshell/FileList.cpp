// CFileList: walking the folders depth first.
#include "FileList.h"

#include <algorithm>

namespace {

// Where the last name of path begins.
size_t LastNameStart(const std::string& path) {
  // The search starts before the last character, so a trailing separator does not count:
  // "theme/a/" gives 6, where "a/" begins.
  const size_t separator = path.find_last_of("/\\", path.size() > 1 ? path.size() - 2 : 0);
  return separator == std::string::npos ? 0 : separator + 1;
}

// Has to agree with PathInFolder, which adds a '/' only when none is there: "icons" and "icons/"
// both give 6.
size_t BelowFolder(const std::string& folder) {
  const bool separated = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
  return separated ? folder.size() : folder.size() + 1;
}

}  // namespace

void CFileList::Add(const std::string& path) {
  PathInfo info = InspectPath(path);
  if (info.kind == PathKind::Folder) {
    // Worked out once and passed down unchanged, so for "icons/a/b.png" the name begins at
    // "a/b.png", subfolder included.
    AddFolder(path, BelowFolder(path));
    return;
  }
  m_Entries.push_back({path, std::move(info), LastNameStart(path)});
}

void CFileList::AddFolder(const std::string& path, size_t nameStart) {
  std::vector<std::string> names;
  std::string error;
  // A folder that cannot be read becomes an entry itself, and names listed before the error are
  // dropped.
  if (!ListFolder(path, &names, &error)) {
    PathInfo info;
    info.kind = PathKind::Folder;
    info.reason = "cannot read the folder: " + error;
    m_Entries.push_back({path, std::move(info), nameStart});
    return;
  }
  // The system lists names in an order of its own; sorting keeps runs comparable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string entryPath = PathInFolder(path, name);
    PathInfo info = InspectPath(entryPath);
    if (info.kind == PathKind::Folder) {
      AddFolder(entryPath, nameStart);
    } else if (info.kind != PathKind::Missing) {  // gone since it was listed
      m_Entries.push_back({entryPath, std::move(info), nameStart});
    }
  }
}
