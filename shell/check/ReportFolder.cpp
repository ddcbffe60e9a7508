// CReportFolder: the scratch folder, and the swap into place.
#include "ReportFolder.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FileSystem.h"
#include "ReportPage.h"
#include "ReportRecords.h"

namespace {

// Prepares a folder under a temporary name and swaps it for the real one by renaming. Open
// inspects m_Folder, makes missing parents and creates m_Scratch; the caller fills that and calls
// Commit, which inspects again, moves aside what is there, renames the scratch folder and deletes
// an earlier report. m_Scratch and m_Made record what is still to be undone: Abandon, which the
// destructor also runs, works from them, and Commit clears both once the report is in place.
// Deletion goes by the name tests of CReportPage and CReportRecords, so a file of another name
// stays and keeps its folder.
const char* const kPictureFolder = CReportRecords::kPictureFolder;
// The marker file's text; its first line is what is looked for.
const char kMarkerLine[] = "vxshell check report\n";
const char kMarkerText[] =
    "This folder was written by vxshell check --report. The check does not go\n"
    "into a folder holding this file, and a later --report run may replace it.\n";

// The folder that holds path, and path's last name.
std::string Parent(const std::string& path) {
  // Separators at the end are passed over first, so "a/b/" gives "a/" just as "a/b" does. The
  // result keeps its separator, so a name can be appended directly; "b" alone gives an empty
  // parent.
  const size_t end = path.find_last_not_of("/\\");
  const size_t separator =
      end == std::string::npos ? std::string::npos : path.find_last_of("/\\", end);
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string LastName(const std::string& path) {
  const size_t end = path.find_last_not_of("/\\");
  if (end == std::string::npos) return path;
  const size_t separator = path.find_last_of("/\\", end);
  // For "a/b/" end is 2 and separator 1, so one character is taken from position 2: "b".
  return path.substr(separator == std::string::npos ? 0 : separator + 1,
                     end - (separator == std::string::npos ? 0 : separator + 1) + 1);
}

// Whether the start of the file at path has the report page's title.
bool IsReportPage(const std::string& path) {
  // strstr needs a terminated string, so the buffer starts zeroed and one byte less than its size
  // is read. The title has to lie within the first 511 bytes.
  char head[512] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fread(head, 1, sizeof head - 1, file);  // the last byte stays 0
  std::fclose(file);
  const std::string title = std::string("<title>") + CReportPage::kIndexTitle + "</title>";
  return std::strstr(head, title.c_str()) != nullptr;
}

// The number of the process whose scratch folder (or earlier report set
// aside, "-old" after it) the name is, as MakeScratch and Commit name them:
// stem, the number, and nothing or "-" and more; 0 when it is not one.
unsigned long ScratchProcess(const std::string& name, const std::string& stem) {
  if (name.compare(0, stem.size(), stem) != 0) return 0;
  size_t end = stem.size();
  // At most nine digits are taken, so the number stays below 1,000,000,000 and stoul cannot
  // overflow a 32-bit unsigned long. A tenth digit fails the test for '-' below and gives 0.
  while (end < name.size() && end - stem.size() < 9 &&
         std::isdigit(static_cast<unsigned char>(name[end])))
    ++end;
  if (end == stem.size() || (end < name.size() && name[end] != '-')) return 0;
  return std::stoul(name.substr(stem.size(), end - stem.size()));
}

}  // namespace

CReportFolder::CReportFolder(const std::string& folder, bool force)
    : m_Folder(folder), m_bForce(force) {
  // Without this, appending ".old" to "out/" would name something inside the folder instead of
  // beside it. One character is left, so "/" stays "/".
  while (m_Folder.size() > 1 && (m_Folder.back() == '/' || m_Folder.back() == '\\'))
    m_Folder.pop_back();
}

CReportFolder::~CReportFolder() { Abandon(); }

bool CReportFolder::Open(std::string* error) {
  // The folder is inspected before anything is made, so a refusal leaves the disk as it was. A
  // non-empty error refuses even with force; force overrides only the plain finding Other below.
  m_Holds = WhatFolderHolds(error);
  if (!error->empty()) return false;
  if (m_Holds == Holds::Other && !m_bForce) {
    *error = m_Folder +
             ": holds files that are not an earlier report; "
             "name another folder, or give --force to keep them under another name";
    return false;
  }
  if (!MakeFoldersOnTheWay(error)) return false;
  // By now the parent exists and can be listed. The sweep comes before MakeScratch, so names it
  // frees can be taken again.
  RemoveAbandonedScratch();
  return MakeScratch(error);
}

bool CReportFolder::HoldsMarker(const std::string& folder) {
  char head[sizeof kMarkerLine] = {};
  std::FILE* file = std::fopen(PathInFolder(folder, CReportPage::kMarkerFile).c_str(), "rb");
  if (file == nullptr) return false;
  const size_t read = std::fread(head, 1, sizeof head - 1, file);
  std::fclose(file);
  // A file shorter than the line does not count. The marker is written and read in binary mode, so
  // the bytes compare alike on systems that translate line ends.
  return read == sizeof head - 1 && std::strcmp(head, kMarkerLine) == 0;
}

// The scratch folders of this report that a run killed outright left
// beside it: each goes as an earlier report does, by the report's own names.
void CReportFolder::RemoveAbandonedScratch() const {
  const std::string parent = Parent(m_Folder);
  std::vector<std::string> names;
  std::string reason;
  // An empty parent is listed as ".", while the paths below are built from the empty string and so
  // stay relative to the same current folder.
  if (!ListFolder(parent.empty() ? "." : parent, &names, &reason)) return;
  const std::string stem = "." + LastName(m_Folder) + ".partial-";
  for (const std::string& name : names) {
    const unsigned long process = ScratchProcess(name, stem);
    // A scratch folder of this process or of one still running may be in use and is left alone.
    if (process == 0 || process == ProcessNumber() || ProcessIsRunning(process)) continue;
    // The name alone is not enough: without the marker the folder may be somebody else's.
    if (HoldsMarker(parent + name)) RemoveReport(parent + name);
  }
}

CReportFolder::Holds CReportFolder::WhatFolderHolds(std::string* error) const {
  error->clear();
  const PathInfo info = InspectPath(m_Folder);
  if (info.kind == PathKind::Missing) return Holds::Nothing;
  if (info.kind != PathKind::Folder) {
    *error = m_Folder + ": not a folder but " +
             (info.kind == PathKind::File ? std::string("a file") : info.reason);
    return Holds::Other;
  }
  std::vector<std::string> names;
  std::string reason;
  if (!ListFolder(m_Folder, &names, &reason)) {
    *error = m_Folder + ": cannot read the folder: " + reason;
    return Holds::Other;
  }
  if (names.empty()) return Holds::Nothing;
  bool page = false;
  for (const std::string& name : names) {
    // One foreign name settles it, since a folder taken for a report is deleted after the swap.
    if (!CReportPage::IsReportName(name)) return Holds::Other;
    if (name == "index.html") page = IsReportPage(PathInFolder(m_Folder, name));
  }
  std::vector<std::string> pictures;
  const std::string pictureFolder = PathInFolder(m_Folder, kPictureFolder);
  if (InspectPath(pictureFolder).kind == PathKind::Folder) {
    if (!ListFolder(pictureFolder, &pictures, &reason)) return Holds::Other;
    for (const std::string& name : pictures) {
      if (!CReportRecords::IsPictureName(name)) return Holds::Other;
    }
  }
  // Fitting names are not enough: without an index.html that bears the title, the folder counts as
  // Other.
  return page ? Holds::Report : Holds::Other;
}

bool CReportFolder::MakeFoldersOnTheWay(std::string* error) {
  // Each folder on the way that is not there is made; the first that can be
  // neither made nor found afterwards (made meanwhile by another) is told.
  const std::string parent = Parent(m_Folder);
  // The search starts at 1 so that a leading separator does not give an empty folder name. For
  // "a/b/c" the parent is "a/b/", and the loop visits "a" and "a/b" but not the report folder
  // itself.
  for (size_t at = parent.find_first_of("/\\", 1); at != std::string::npos;
       at = parent.find_first_of("/\\", at + 1)) {
    const std::string folder = parent.substr(0, at);
    if (InspectPath(folder).kind == PathKind::Folder) continue;
    bool existed = false;
    std::string reason;
    if (MakeNewFolder(folder, &existed, &reason)) {
      // Folders that were already there are not recorded, so Abandon leaves them alone.
      m_Made.push_back(folder);
    } else if (InspectPath(folder).kind != PathKind::Folder) {
      *error = folder + ": cannot make the folder: " + reason;
      return false;
    }
  }
  return true;
}

bool CReportFolder::MakeScratch(std::string* error) {
  const std::string stem =
      Parent(m_Folder) + "." + LastName(m_Folder) + ".partial-" + std::to_string(ProcessNumber());
  for (int attempt = 1; attempt < 100; ++attempt) {
    const std::string candidate = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
    bool existed = false;
    std::string reason;
    if (MakeNewFolder(candidate, &existed, &reason)) {
      // This is set before the marker and the pictures folder are made, so that if either fails
      // Abandon still finds the folder to remove.
      m_Scratch = candidate;
      return WriteMarker(error) && MakePictureFolder(error);
    }
    // A name already taken leads to the next attempt, "-2" up to "-99"; another failure would
    // recur with the next name and ends the search.
    if (!existed) {
      *error = candidate + ": cannot make the folder: " + reason;
      return false;
    }
  }
  *error = stem + ": cannot make the folder: every scratch name is taken";
  return false;
}

bool CReportFolder::WriteMarker(std::string* error) const {
  const std::string path = PathInFolder(m_Scratch, CReportPage::kMarkerFile);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file != nullptr) {
    const bool written = std::fputs(kMarkerLine, file) >= 0 && std::fputs(kMarkerText, file) >= 0;
    // Buffered text may reach the disk only in fclose, so its result counts too. It is called
    // first so that the file is closed even after a failed write.
    if (std::fclose(file) == 0 && written) return true;
  }
  *error = path + ": cannot write: " + std::strerror(errno);
  return false;
}

bool CReportFolder::MakePictureFolder(std::string* error) const {
  bool existed = false;
  std::string reason;
  const std::string folder = PathInFolder(m_Scratch, kPictureFolder);
  if (MakeNewFolder(folder, &existed, &reason)) return true;
  *error = folder + ": cannot make the folder: " + reason;
  return false;
}

std::string CReportFolder::FreeName(const std::string& stem) const {
  for (int number = 1;; ++number) {
    const std::string name = number == 1 ? stem : stem + "-" + std::to_string(number);
    if (InspectPath(name).kind == PathKind::Missing) return name;
  }
}

bool CReportFolder::Commit(std::string* note, std::string* error) {
  note->clear();
  std::string aside;
  // What DIR holds now, not when the run began.
  std::string reason;
  // The folder may have changed while the report was being written, so the finding from Open is
  // not relied on.
  m_Holds = WhatFolderHolds(&reason);
  if (m_Holds == Holds::Other && !m_bForce) {
    *error = m_Folder +
             ": something other than a report appeared there during the run; "
             "the report was not put in its place";
    return false;
  }
  // An empty folder also counts as Nothing, hence the second test. It is moved aside like a
  // report, and RemoveReport then deletes it.
  if (m_Holds != Holds::Nothing || InspectPath(m_Folder).kind != PathKind::Missing) {
    // What is to be kept gets a name beside the folder; what is to be deleted gets the scratch
    // name with "-old". ScratchProcess accepts that form, so if this process dies before the
    // deletion, a later run can finish it.
    aside = m_Holds == Holds::Other ? FreeName(m_Folder + ".old") : FreeName(m_Scratch + "-old");
    if (!RenamePath(m_Folder, aside, &reason)) {
      *error = m_Folder + ": cannot move the earlier folder away: " + reason;
      return false;
    }
  }
  if (!RenamePath(m_Scratch, m_Folder, &reason)) {
    *error = m_Folder + ": cannot put the report in place: " + reason;
    // The earlier folder is put back under its own name. m_Scratch is still set, so the unplaced
    // report goes with Abandon.
    if (!aside.empty()) RenamePath(aside, m_Folder, &reason);
    return false;
  }
  m_Scratch.clear();
  // These folders now lead to the finished report, so Abandon has to forget them.
  m_Made.clear();
  if (m_Holds == Holds::Other) {
    *note = m_Folder + ": what it held is kept in " + aside;
  } else if (!aside.empty() && !RemoveReport(aside)) {
    *note = m_Folder + ": the earlier report could not all be removed; what is left of it is in " +
            aside;
  }
  return true;
}

void CReportFolder::Abandon() {
  // Nothing more can be done about what stays.
  if (!m_Scratch.empty()) RemoveReport(m_Scratch);
  m_Scratch.clear();
  std::string reason;
  // The innermost folder goes first, since an outer one is not empty while it holds another.
  for (auto folder = m_Made.rbegin(); folder != m_Made.rend(); ++folder)
    RemoveEmptyFolder(*folder, &reason);
  m_Made.clear();
}

bool CReportFolder::RemoveReport(const std::string& folder) {
  std::string reason;
  // The pictures go before the pages, because the report folder can be removed only after its
  // subfolder is gone.
  const std::string pictureFolder = PathInFolder(folder, kPictureFolder);
  std::vector<std::string> names;
  if (ListFolder(pictureFolder, &names, &reason)) {
    for (const std::string& name : names) {
      if (CReportRecords::IsPictureName(name))
        RemoveFile(PathInFolder(pictureFolder, name), &reason);
    }
    RemoveEmptyFolder(pictureFolder, &reason);
  }
  names.clear();
  if (ListFolder(folder, &names, &reason)) {
    for (const std::string& name : names) {
      // The pictures folder also passes IsReportName, but it is no file and was dealt with above.
      if (CReportPage::IsReportName(name) && name != kPictureFolder)
        RemoveFile(PathInFolder(folder, name), &reason);
    }
  }
  return RemoveEmptyFolder(folder, &reason);
}
