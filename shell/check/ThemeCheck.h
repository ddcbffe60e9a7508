// CThemeCheck: the check command's run over the entries of a CFileList. A
// file goes to the filter the shell would pick for it (by its name as
// Windows reads it, final dots and spaces dropped; or, for every entry, to
// the one registered for "png"), and what each entry got goes to the output
// (CCheckOutput), as a line:
//   PATH: W x H, 32 bpp, opaque      every pixel's alpha byte is 255
//   PATH: W x H, 32 bpp, alpha       some pixel's is not
//   PATH: error CODE: TEXT           the filter raised CTextException
//   PATH: error: TEXT                it failed another way, or the checker
//                                    failed the entry itself: a name Windows
//                                    refuses, a path too long for Windows,
//                                    an entry whose status cannot be read, a
//                                    folder it cannot read, a path that
//                                    names nothing
//   PATH: skipped: WHAT, not opened  a FIFO, socket, device or link to a
//                                    folder (opening a FIFO would block), a
//                                    folder of a check report
// with notes after "; ": what the file's bytes tell of a failure
// (CFailureNote), where a link leads, warnings about the name (beyond
// ASCII, long enough to pass Windows' path limit where a shell installs
// it). Links that lead nowhere go to the filter like files and fail as the
// shell's call would. Entries no filter is registered for are skipped
// without a line (the report lists them), unless named on the command line.
// One bitmap is alive at a time and is deleted once it is seen and written.
// A program may show its progress (CProgress), counting what the summary
// counts.
#pragma once

#include <string>
#include <vector>

#include "CheckOutput.h"
#include "CheckTally.h"
#include "FileList.h"
#include "ReportRecords.h"
#include "vxapi.h"

class CThemeCheck {
 public:
  // What a program shows of the run: Show after each entry that counts in
  // the summary, Clear before every line of output and at the end.
  class CProgress {
   public:
    virtual ~CProgress() = default;
    virtual void Show(size_t done, size_t total) = 0;
    virtual void Clear() = 0;
  };

  // allFiles: every entry goes to the "png" filter, which recognises
  // content, not names. output: where each entry's result goes. report:
  // where the pictures and failures go as well, or null. progress: told how
  // far the run is, or null.
  CThemeCheck(bool allFiles, const CCheckOutput& output, CReportRecords* report,
              CProgress* progress = nullptr);
  CThemeCheck(const CThemeCheck&) = delete;
  CThemeCheck& operator=(const CThemeCheck&) = delete;

  // Checks the entries in order. Returns false when the run had to end
  // early: a picture could not be written to the report or the output could
  // not be written (error says why), or a stop was requested (CStopRequest;
  // error empty).
  bool Run(const std::vector<CheckEntry>& entries, std::string* error);
  const CCheckTally& Tally() const { return m_Tally; }

 private:
  // What an entry gets: a failure or a line saying it was skipped (with the
  // text), a skip without a line, or its file handed to the filter.
  enum class Step { Fail, Skip, SkipSilently, Decode };
  struct Decision {
    Step step;
    std::string text;
    VX_IMAGE_FILTER filter;
    bool tooLong;  // the path passes the system's limit (the failure says so)
  };
  Decision Decide(const CheckEntry& entry) const;
  VX_IMAGE_FILTER FilterFor(const CheckEntry& entry) const;
  bool Check(const CheckEntry& entry, std::string* error);
  bool Decode(const CheckEntry& entry, VX_IMAGE_FILTER filter, const CReportRecords::Notes& notes,
              std::string* error);
  bool Fail(const CheckEntry& entry, const CReportRecords::Notes& notes, const std::string& text,
            std::string* error);
  bool Skip(const CheckEntry& entry, const CReportRecords::Notes& notes, const std::string& reason,
            std::string* error);
  bool Tell(const CheckEntry& entry, const CReportRecords::Notes& notes, const CheckResult& result,
            std::string* error);
  void ClearProgress();

  bool m_bAllFiles;
  const CCheckOutput& m_Output;
  CReportRecords* m_pReport;
  CProgress* m_pProgress;
  CCheckTally m_Tally;
};
