// CThemeCheck: the check command's run over a list of files. Each file goes
// to the filter the shell would pick for it (or, for every file, to the one
// registered for "png"), and one line per file goes to standard output:
//   PATH: W x H, 32 bpp, opaque      every pixel's alpha byte is 255
//   PATH: W x H, 32 bpp, alpha       some pixel's is not
//   PATH: error CODE: TEXT           the filter raised CTextException
//   PATH: error: TEXT                it failed another way
// Files no filter is registered for are skipped without a line. One bitmap
// is alive at a time and is deleted once it is seen and written. When
// standard error is a terminal it shows "checked N/TOTAL files" as it goes.
#pragma once

#include <string>
#include <vector>

#include "CheckTally.h"
#include "ReportPage.h"

class CThemeCheck {
 public:
  // allFiles: every file goes to the "png" filter, which recognises content,
  // not names. report: where the pictures and failures go as well, or null.
  CThemeCheck(bool allFiles, CReportPage* report);
  CThemeCheck(const CThemeCheck&) = delete;
  CThemeCheck& operator=(const CThemeCheck&) = delete;

  // Checks the files in order. Returns false when a picture could not be
  // written to the report (said on standard error).
  bool Run(const std::vector<std::string>& files);
  const CCheckTally& Tally() const { return m_Tally; }

 private:
  bool Check(const std::string& path);
  void ShowProgress(size_t done, size_t total);
  void ClearProgress();

  bool m_bAllFiles;
  CReportPage* m_pReport;
  bool m_bProgress;
  size_t m_ProgressWidth = 0;  // characters of progress on the terminal's line
  CCheckTally m_Tally;
};
