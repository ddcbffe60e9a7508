// CFileList: walking the folders depth first.
#include "FileList.h"

#include <algorithm>

#include "FileSystem.h"

bool CFileList::Add(const std::string& path) {
  switch (KindOfPath(path)) {
    case PathKind::Missing:
      return false;
    case PathKind::Folder:
      AddFolder(path);
      return true;
    default:
      m_Files.push_back(path);
      return true;
  }
}

void CFileList::AddFolder(const std::string& path) {
  std::vector<FolderEntry> entries;
  std::string error;
  if (!ListFolder(path, &entries, &error)) {
    m_Errors.push_back(path + ": cannot read the folder: " + error);
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  for (const FolderEntry& entry : entries) {
    const std::string entryPath = PathInFolder(path, entry.name);
    if (entry.kind == PathKind::Folder) AddFolder(entryPath);
    if (entry.kind == PathKind::File) m_Files.push_back(entryPath);
  }
}
