// CThemeCheck: one entry after another, through the filter, to the output
// line, the tally and the report.
#include "ThemeCheck.h"

#include <cstdio>

#include "FailureNote.h"
#include "FilteredBitmap.h"
#include "PortableName.h"
#include "StopRequest.h"

namespace {

// Only a note: it is added to the entry's output line and its report record, and does not by
// itself make the entry fail.
const char kNonAsciiWarning[] =
    "warning: the name has characters beyond ASCII; the shell opens it only on a Windows "
    "system whose code page holds them";

// The names the theme chose for the entry.
std::string ThemeNames(const CheckEntry& entry) {
  // A path "a/b/c.png" with nameStart 2 gives "b/c.png", so the name checks leave out the "a/"
  // before it. The size test matters because substr throws when the start lies past the end.
  return entry.nameStart < entry.path.size() ? entry.path.substr(entry.nameStart) : std::string();
}

CReportPage::Notes NotesOf(const CheckEntry& entry) {
  CReportPage::Notes notes;
  const std::string& target = entry.info.target;
  if (entry.info.link && entry.info.kind == PathKind::File)
    notes.link = target.empty() ? "a link" : "link to " + target;
  if (entry.info.kind == PathKind::Broken)
    notes.link = entry.info.reason + (target.empty() ? "" : ": " + target);
  if (CPortableName::HasNonAscii(ThemeNames(entry))) notes.warning = kNonAsciiWarning;
  return notes;
}

}  // namespace

// Both pointers are kept but not owned, so the caller must keep the report and the progress alive
// until Run returns.
CThemeCheck::CThemeCheck(bool allFiles, CReportPage* report, CProgress* progress)
    : m_bAllFiles(allFiles), m_pReport(report), m_pProgress(progress) {}

// The total is counted beforehand with GetsResult, which has to agree with what Check later adds
// to the tally; otherwise the progress would not end at total/total.
bool CThemeCheck::Run(const std::vector<CheckEntry>& entries, std::string* error) {
  size_t total = 0;
  for (const CheckEntry& entry : entries) total += GetsResult(entry) ? 1 : 0;
  for (const CheckEntry& entry : entries) {
    const size_t checked = m_Tally.Checked();
    // The stop is tested before an entry, so one already begun is finished. A stop during the last
    // entry is not seen here and Run returns true.
    if (CStopRequest::Requested() || !Check(entry, error)) {
      ClearProgress();
      return false;
    }
    // Check also returns true for skipped entries, so only a changed count shows that this one
    // belongs in the progress.
    if (m_Tally.Checked() != checked && m_pProgress != nullptr)
      m_pProgress->Show(m_Tally.Checked(), total);
  }
  ClearProgress();
  return true;
}

VX_IMAGE_FILTER CThemeCheck::FilterFor(const CheckEntry& entry) const {
  return m_bAllFiles ? FindImageFilter("png") : FindImageFilterForFile(entry.path.c_str());
}

// Whether the entry counts among the files of the summary (Check then adds
// it to the tally's checked ones): not when it is skipped.
bool CThemeCheck::GetsResult(const CheckEntry& entry) const {
  // Mirrors the order of Check: the first two kinds fail without needing a filter, while names
  // that Check refuses still count, as failures.
  switch (entry.info.kind) {
    case PathKind::Missing:
    case PathKind::Folder:
      return true;
    case PathKind::Special:
      return false;
    default:
      return FilterFor(entry) != nullptr;
  }
}

bool CThemeCheck::Check(const CheckEntry& entry, std::string* error) {
  const CReportPage::Notes notes = NotesOf(entry);
  // These two kinds come before the filter lookup, so they are reported whatever their extension.
  if (entry.info.kind == PathKind::Missing) {
    Fail(entry, notes, "no such file or folder");
    return true;
  }
  if (entry.info.kind == PathKind::Folder) {
    Fail(entry, notes, entry.info.reason);
    return true;
  }
  const VX_IMAGE_FILTER filter = FilterFor(entry);
  // Tallied without a line or a report record. As this comes before the test for Special, a FIFO
  // whose name has no filter is passed over just as quietly.
  if (filter == nullptr) {
    m_Tally.AddSkipped();
    return true;
  }
  if (entry.info.kind == PathKind::Special) {
    Skip(entry, notes);
    return true;
  }
  const std::string refusal = CPortableName::Refusal(ThemeNames(entry));
  if (!refusal.empty()) {
    Fail(entry, notes, refusal);
    return true;
  }
  return Decode(entry, filter, notes, error);
}

bool CThemeCheck::Decode(const CheckEntry& entry, VX_IMAGE_FILTER filter,
                         const CReportPage::Notes& notes, std::string* error) {
  // Lives until Decode returns, so AddPicture has to take the pixels during its call.
  const CFilteredBitmap bitmap(filter, entry.path);
  if (!bitmap.IsDecoded()) {
    const std::string note = CFailureNote::For(entry.path, bitmap.Text());
    m_Tally.AddFailure(bitmap.HasCode(), bitmap.Code());
    PrintLine(entry.path, bitmap.Failure(), notes, note);
    if (m_pReport != nullptr)
      m_pReport->AddFailure(entry.path, notes, bitmap.HasCode(), bitmap.Code(), bitmap.Text(),
                            note);
    return true;
  }
  m_Tally.AddDecoded();
  PrintLine(entry.path, bitmap.Description() + (bitmap.HasAlpha() ? ", alpha" : ", opaque"), notes);
  // The entry is already tallied and printed as decoded when AddPicture fails; the false then ends
  // the run.
  return m_pReport == nullptr || m_pReport->AddPicture(entry.path, notes, bitmap, error);
}

void CThemeCheck::Fail(const CheckEntry& entry, const CReportPage::Notes& notes,
                       const std::string& text) {
  m_Tally.AddFailure(false, 0);
  PrintLine(entry.path, "error: " + text, notes);
  if (m_pReport != nullptr) m_pReport->AddFailure(entry.path, notes, false, 0, text, "");
}

void CThemeCheck::Skip(const CheckEntry& entry, const CReportPage::Notes& notes) {
  m_Tally.AddSkipped();
  const std::string reason = entry.info.reason + ", not opened";
  PrintLine(entry.path, "skipped: " + reason, notes);
  if (m_pReport != nullptr) m_pReport->AddSkipped(entry.path, notes, reason);
}

void CThemeCheck::PrintLine(const std::string& path, const std::string& result,
                            const CReportPage::Notes& notes, const std::string& note) {
  // Standard error and standard output may share a terminal, so the progress text is erased before
  // the line is printed.
  ClearProgress();
  std::string line = path + ": " + result;
  // Empty parts leave no stray separator: with a link and no other note, the line ends in "; link
  // to TARGET".
  for (const std::string* part : {&note, &notes.link, &notes.warning}) {
    if (!part->empty()) line += "; " + *part;
  }
  std::printf("%s\n", line.c_str());
  // Standard output may be buffered; flushing puts this line out before the next progress text
  // goes to standard error.
  std::fflush(stdout);
}

void CThemeCheck::ClearProgress() {
  if (m_pProgress != nullptr) m_pProgress->Clear();
}
