// CCheckTally: counting and the summary line.
#include "CheckTally.h"

// Counts how the files of a run ended and turns the counts into one line. A failure raises the
// total and exactly one finer count, by code or without one, so the parts in the summary's
// parenthesis add up to its failed number.
void CCheckTally::AddFailure(bool hasCode, int32_t code) {
  ++m_Failed;
  if (hasCode) {
    ++m_FailedByCode[code];
  } else {
    ++m_FailedWithoutCode;
  }
}

std::string CCheckTally::Summary() const {
  std::string line = std::to_string(m_Decoded + m_Failed) + " files, " + std::to_string(m_Decoded) +
                     " decoded, " + std::to_string(m_Failed) + " failed";
  if (m_Failed > 0) {
    std::string parts;
    // Two failures with code 5 and one without give "code 5: 2, other: 1".
    const auto add = [&parts](const std::string& label, size_t count) {
      parts += (parts.empty() ? "" : ", ") + label + ": " + std::to_string(count);
    };
    for (const auto& [code, count] : m_FailedByCode) add("code " + std::to_string(code), count);
    if (m_FailedWithoutCode > 0) add("other", m_FailedWithoutCode);
    line += " (" + parts + ")";
  }
  return line + ", " + std::to_string(m_Skipped) + " skipped";
}
