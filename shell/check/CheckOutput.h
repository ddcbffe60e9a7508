// CCheckOutput: how a check run tells what each entry got, on standard
// output: a line per entry and the summary line last (ThemeCheck.h lists
// the lines), or with JSON one object per line for each entry and a summary
// object last (JSON Lines):
//   {"path": "...", "result": "decoded" | "failed" | "skipped",
//    "code": the module's code or null, "text": what failed or why it was
//    skipped, or null, "note": the checker's notes beside it or null,
//    "size": {"width": W, "height": H} or null, "alpha": true, false or null,
//    "link": what the entry, a link, points to, or null,
//    "warning": the warnings about its name, or null}
//   {"files": N, "decoded": D, "failed": F, "failed_by_code": {"C": n, ...},
//    "failed_other": n, "skipped": S, "exit": the exit status,
//    "message": why the run ended as it did, or null}
// Quiet leaves out every entry but the failures. JSON strings are UTF-8:
// names as the user reads them (DisplayName), bytes that are not UTF-8 as
// "\xNN".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "CheckTally.h"
#include "FileList.h"
#include "ReportRecords.h"

// What one entry got.
struct CheckResult {
  enum class Kind { Decoded, Failed, Skipped };
  Kind kind = Kind::Failed;
  bool hasCode = false;  // a failure with the module's code
  int32_t code = 0;
  std::string text;   // a failure's text, or why the entry was skipped
  std::string note;   // beside a failure's text (may be empty)
  int32_t width = 0;  // a decoded picture's size and whether it has alpha
  int32_t height = 0;
  bool alpha = false;
};

class CCheckOutput {
 public:
  enum class Format { Lines, Json };

  CCheckOutput(Format format, bool quiet) : m_Format(format), m_bQuiet(quiet) {}

  // Writes what entry got, with the notes about the entry itself (where a
  // link leads, warnings about its name). Returns false with the reason in
  // error when standard output cannot be written.
  bool Entry(const CheckEntry& entry, const CReportRecords::Notes& notes, const CheckResult& result,
             std::string* error) const;
  // Writes the summary to stream: the tally, and with JSON the exit status
  // and the message (empty: none).
  void Summary(std::FILE* stream, const CCheckTally& tally, int status,
               const std::string& message) const;

 private:
  static std::string Line(const CheckEntry& entry, const CReportRecords::Notes& notes,
                          const CheckResult& result);
  static std::string Object(const CheckEntry& entry, const CReportRecords::Notes& notes,
                            const CheckResult& result);
  // A JSON string of text as the user reads it, or null when text is empty.
  static std::string JsonText(const std::string& text);

  Format m_Format;
  bool m_bQuiet;
};
