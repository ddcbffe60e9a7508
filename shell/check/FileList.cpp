// CFileList: walking the folders depth first.
#include "FileList.h"

#include <algorithm>

#include "ReportFolder.h"

namespace {

// Where the last name of path begins.
size_t LastNameStart(const std::string& path) {
  for (size_t at = path.size() > 1 ? path.size() - 1 : 0; at > 0; --at) {
    if (IsSeparator(path[at - 1])) return at;
  }
  return 0;
}

size_t BelowFolder(const std::string& folder) {
  return !folder.empty() && IsSeparator(folder.back()) ? folder.size() : folder.size() + 1;
}

}  // namespace

void CFileList::Add(const std::string& path) {
  PathInfo info = InspectPath(path);
  if (info.kind == PathKind::Folder || info.toFolder) {
    AddFolder(path, BelowFolder(path));
    return;
  }
  m_Entries.push_back({path, std::move(info), LastNameStart(path), true});
}

void CFileList::AddFolder(const std::string& path, size_t nameStart) {
  std::vector<std::string> names;
  std::vector<UnnamedEntry> unnamed;
  std::string error;
  if (!ListFolder(path, &names, &error, &unnamed)) {
    PathInfo info;
    info.kind = PathKind::Folder;
    info.reason = "cannot read the folder: " + error;
    m_Entries.push_back({path, std::move(info), nameStart});
    return;
  }
  // The names in byte order, each with what the system could not name
  // (null for the others).
  std::vector<std::pair<std::string, const UnnamedEntry*>> order;
  for (const std::string& name : names) order.emplace_back(name, nullptr);
  for (const UnnamedEntry& entry : unnamed) order.emplace_back(entry.shown, &entry);
  std::sort(order.begin(), order.end());
  for (const auto& [name, foreign] : order) {
    const std::string entryPath = PathInFolder(path, name);
    PathInfo info;
    if (foreign != nullptr) {
      // A folder by such a name is one failure: nothing in it can be opened.
      info.kind = foreign->folder ? PathKind::Folder : PathKind::Unnamed;
      info.reason = foreign->reason;
    } else {
      info = InspectPath(entryPath);
    }
    if (info.kind == PathKind::Folder && foreign == nullptr &&
        CReportFolder::HoldsMarker(entryPath)) {
      info.kind = PathKind::Report;  // its pictures are the checker's, not the theme's
      info.reason = "a report of vxshell check";
    }
    if (info.kind == PathKind::Folder && foreign == nullptr) {
      AddFolder(entryPath, nameStart);
    } else if (info.kind != PathKind::Missing) {  // gone since it was listed
      m_Entries.push_back({entryPath, std::move(info), nameStart});
    }
  }
}
