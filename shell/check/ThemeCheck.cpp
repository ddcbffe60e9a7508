// CThemeCheck: one entry after another, through the filter, to the output,
// the tally and the report.
#include "ThemeCheck.h"

#include "FailureNote.h"
#include "FilteredBitmap.h"
#include "PortableName.h"
#include "StopRequest.h"

namespace {

// Sorts each entry into a Decision first and acts on it afterwards. Run calls Check for one entry
// at a time; Check asks Decide and NotesOf, and then Fail, Skip or Decode updates m_Tally, feeds
// the report if there is one and hands a CheckResult to Tell. Decide changes nothing in the
// object, so Run can also use it in a counting pass before the first filter call. A false return
// from a handler passes up through Check and ends the run.
const char kNonAsciiWarning[] =
    "warning: the name has characters beyond ASCII; the shell opens it only on a Windows "
    "system whose code page holds them";

// The names the theme chose for the entry.
std::string ThemeNames(const CheckEntry& entry) {
  // A nameStart at the end of the path or past it gives an empty name; substr alone would throw
  // std::out_of_range for a start past the end.
  return entry.nameStart < entry.path.size() ? entry.path.substr(entry.nameStart) : std::string();
}

// What the line says of the entry itself. lengthWarning: whether to warn
// about a long path (not when the path fails for its length already).
CReportRecords::Notes NotesOf(const CheckEntry& entry, bool lengthWarning) {
  CReportRecords::Notes notes;
  const std::string& target = entry.info.target;
  if (entry.info.link && entry.info.kind == PathKind::File)
    notes.link = target.empty() ? "a link" : "link to " + target;
  if (entry.info.kind == PathKind::Broken)
    notes.link = entry.info.reason + (target.empty() ? "" : ": " + target);
  const std::string names = ThemeNames(entry);
  const std::string length =
      lengthWarning ? CPortableName::LengthWarning(NameLength(names)) : std::string();
  const std::string beyond = CPortableName::HasNonAscii(names) ? kNonAsciiWarning : "";
  // The separator is added only when both warnings are there, so one alone stands without a stray
  // "; ".
  notes.warning = beyond + (beyond.empty() || length.empty() ? "" : "; ") + length;
  return notes;
}

}  // namespace

// Keeps output by reference and report and progress as plain pointers, without owning them, so all
// three must outlive this object.
CThemeCheck::CThemeCheck(bool allFiles, const CCheckOutput& output, CReportRecords* report,
                         CProgress* progress)
    : m_bAllFiles(allFiles), m_Output(output), m_pReport(report), m_pProgress(progress) {}

bool CThemeCheck::Run(const std::vector<CheckEntry>& entries, std::string* error) {
  size_t total = 0;
  // Counts ahead the entries that will end as a failure or go to the filter, as the total for
  // Show: five entries of which two are skipped give 3. Decide runs a second time for each entry
  // in Check.
  for (const CheckEntry& entry : entries) {
    const Step step = Decide(entry).step;
    total += step == Step::Fail || step == Step::Decode ? 1 : 0;
  }
  for (const CheckEntry& entry : entries) {
    const size_t checked = m_Tally.Checked();
    // The stop is polled between entries, so a filter call under way finishes first. It is tested
    // before Check, so a stop leaves the next entry untouched and writes nothing to error.
    if (CStopRequest::Signal() != 0 || !Check(entry, error)) {
      ClearProgress();
      return false;
    }
    // The count is compared with its value before the entry, so one that did not move it draws no
    // progress.
    if (m_Tally.Checked() != checked && m_pProgress != nullptr)
      m_pProgress->Show(m_Tally.Checked(), total);
  }
  ClearProgress();
  return true;
}

VX_IMAGE_FILTER CThemeCheck::FilterFor(const CheckEntry& entry) const {
  return m_bAllFiles ? FindImageFilter("png")
                     : FindImageFilterForFile(CPortableName::AsWindowsReadsIt(entry.path).c_str());
}

// The first test that matches wins, so their order is the rule. A missing path or an unreadable
// folder fails even when no filter would take its name, while the remaining tests after the filter
// lookup depend on whether there is a filter and whether the entry was named.
CThemeCheck::Decision CThemeCheck::Decide(const CheckEntry& entry) const {
  const PathInfo& info = entry.info;
  // Needed early by the Unreadable test, but returned only after the filter tests: a refused name
  // that no filter takes is a skip, not a failure.
  const std::string refusal = CPortableName::Refusal(ThemeNames(entry));
  if (info.kind == PathKind::Missing) return {Step::Fail, "no such file or folder", nullptr, false};
  if (info.kind == PathKind::Folder) return {Step::Fail, info.reason, nullptr, false};
  // A name Windows refuses explains why its status cannot be read.
  if (info.kind == PathKind::Unreadable && refusal.empty())
    return {Step::Fail, info.reason, nullptr, false};
  // Its pictures are the checker's, whatever the folder's name.
  if (info.kind == PathKind::Report)
    return {Step::Skip, info.reason + ", not opened", nullptr, false};
  const VX_IMAGE_FILTER filter = FilterFor(entry);
  // Stands before the Special test, so a FIFO whose name has no filter gets no line either, unless
  // it was named.
  if (filter == nullptr && !entry.named) return {Step::SkipSilently, "", nullptr, false};
  if (info.kind == PathKind::Special)
    return {Step::Skip, info.reason + ", not opened", nullptr, false};
  if (filter == nullptr) return {Step::Skip, CReportRecords::kNoFilter, nullptr, false};
  // The name shown for it holds stand-ins ('?') that the refusal would read.
  if (info.kind == PathKind::Unnamed) return {Step::Fail, info.reason, nullptr, false};
  if (!refusal.empty()) return {Step::Fail, refusal, nullptr, false};
  const size_t length = LimitedPathLength(entry.path);
  // A path of exactly kPathLimit characters still goes to the filter. The true in this decision
  // makes Check leave the length warning out of the notes.
  if (length > CPortableName::kPathLimit)
    return {Step::Fail,
            "the path is " + std::to_string(length) + " characters long in full, past the " +
                std::to_string(CPortableName::kPathLimit) +
                " of the ANSI paths by which the shell opens files",
            nullptr, true};
  // The filter is never null here, since both cases of a null filter returned above.
  return {Step::Decode, "", filter, false};
}

bool CThemeCheck::Check(const CheckEntry& entry, std::string* error) {
  const Decision decision = Decide(entry);
  const CReportRecords::Notes notes = NotesOf(entry, !decision.tooLong);
  switch (decision.step) {
    case Step::Fail:
      return Fail(entry, notes, decision.text, error);
    case Step::Skip:
      return Skip(entry, notes, decision.text, error);
    case Step::SkipSilently:
      // Does not go through Tell: no line is written and the progress stays on display.
      m_Tally.AddSkipped();
      if (m_pReport != nullptr) m_pReport->AddUnfiltered(entry.path, notes);
      return true;
    case Step::Decode:
      break;
  }
  return Decode(entry, decision.filter, notes, error);
}

bool CThemeCheck::Decode(const CheckEntry& entry, VX_IMAGE_FILTER filter,
                         const CReportRecords::Notes& notes, std::string* error) {
  // Lives until this method returns, so AddPicture can still read the pixels; the destructor then
  // deletes the bitmap on either way out.
  const CFilteredBitmap bitmap(filter, entry.path);
  CheckResult result;
  if (!bitmap.IsDecoded()) {
    // False when the filter raised another type of exception, returned null or returned something
    // other than a 32-bit section; the text alone then tells the failure.
    result.hasCode = bitmap.HasCode();
    result.code = bitmap.Code();
    result.text = bitmap.Text();
    result.note = CFailureNote::For(entry.path, bitmap.Text());
    m_Tally.AddFailure(result.hasCode, result.code);
    if (m_pReport != nullptr)
      m_pReport->AddFailure(entry.path, notes, result.hasCode, result.code, result.text,
                            result.note);
    return Tell(entry, notes, result, error);
  }
  result.kind = CheckResult::Kind::Decoded;
  result.width = bitmap.Width();
  result.height = bitmap.Height();
  result.alpha = bitmap.HasAlpha();
  m_Tally.AddDecoded();
  // The line comes first: when it cannot be written, the picture is not added to the report,
  // though the tally has already counted it.
  return Tell(entry, notes, result, error) &&
         (m_pReport == nullptr || m_pReport->AddPicture(entry.path, notes, bitmap, error));
}

bool CThemeCheck::Fail(const CheckEntry& entry, const CReportRecords::Notes& notes,
                       const std::string& text, std::string* error) {
  // The checker's own failures carry no exception code, hence false and 0, and the report gets an
  // empty note because the filter was not called.
  m_Tally.AddFailure(false, 0);
  if (m_pReport != nullptr) m_pReport->AddFailure(entry.path, notes, false, 0, text, "");
  CheckResult result;
  result.text = text;
  return Tell(entry, notes, result, error);
}

bool CThemeCheck::Skip(const CheckEntry& entry, const CReportRecords::Notes& notes,
                       const std::string& reason, std::string* error) {
  m_Tally.AddSkipped();
  if (m_pReport != nullptr) m_pReport->AddSkipped(entry.path, notes, reason);
  CheckResult result;
  result.kind = CheckResult::Kind::Skipped;
  result.text = reason;
  return Tell(entry, notes, result, error);
}

bool CThemeCheck::Tell(const CheckEntry& entry, const CReportRecords::Notes& notes,
                       const CheckResult& result, std::string* error) {
  ClearProgress();
  return m_Output.Entry(entry, notes, result, error);
}

void CThemeCheck::ClearProgress() {
  if (m_pProgress != nullptr) m_pProgress->Clear();
}
