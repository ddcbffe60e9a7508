// CThemeCheck: one file after another, through the filter, to the output
// line, the tally and the report.
#include "ThemeCheck.h"

#include <cstdio>

#include "FileSystem.h"
#include "FilteredBitmap.h"
#include "vxapi.h"

CThemeCheck::CThemeCheck(bool allFiles, CReportPage* report)
    : m_bAllFiles(allFiles), m_pReport(report), m_bProgress(StandardErrorIsTerminal()) {}

bool CThemeCheck::Run(const std::vector<std::string>& files) {
  bool ok = true;
  for (size_t i = 0; i < files.size(); ++i) {
    ok = Check(files[i]) && ok;
    ShowProgress(i + 1, files.size());
  }
  ClearProgress();
  return ok;
}

bool CThemeCheck::Check(const std::string& path) {
  const VX_IMAGE_FILTER filter =
      m_bAllFiles ? FindImageFilter("png") : FindImageFilterForFile(path.c_str());
  if (filter == nullptr) {
    m_Tally.AddSkipped();
    return true;
  }
  const CFilteredBitmap bitmap(filter, path);
  ClearProgress();
  bool ok = true;
  if (bitmap.IsDecoded()) {
    m_Tally.AddDecoded();
    std::printf("%s: %s, %s\n", path.c_str(), bitmap.Description().c_str(),
                bitmap.HasAlpha() ? "alpha" : "opaque");
    std::string error;
    if (m_pReport != nullptr && !m_pReport->AddPicture(path, bitmap, &error)) {
      std::fprintf(stderr, "vxshell: %s\n", error.c_str());
      ok = false;
    }
  } else {
    m_Tally.AddFailure(bitmap.HasCode(), bitmap.Code());
    std::printf("%s: %s\n", path.c_str(), bitmap.Failure().c_str());
    if (m_pReport != nullptr) m_pReport->AddFailure(path, bitmap);
  }
  std::fflush(stdout);
  return ok;
}

void CThemeCheck::ShowProgress(size_t done, size_t total) {
  if (!m_bProgress) return;
  ClearProgress();
  const int width = std::fprintf(stderr, "checked %lu/%lu files", static_cast<unsigned long>(done),
                                 static_cast<unsigned long>(total));
  m_ProgressWidth = width > 0 ? static_cast<size_t>(width) : 0;
  std::fflush(stderr);
}

void CThemeCheck::ClearProgress() {
  if (m_ProgressWidth == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(m_ProgressWidth), "");
  std::fflush(stderr);
  m_ProgressWidth = 0;
}
