// CCheckTally: counting and the summary line.
#include "CheckTally.h"

// Keeps the counts of a run and words them as one line. Each failure enters the total and exactly
// one of the two splits, by code or without one, so the parts in the parenthesis add up to the
// failed count. Both summaries share one builder, the plain one passing each part through
// unchanged.
void CCheckTally::AddFailure(bool hasCode, int32_t code) {
  ++m_Failed;
  if (hasCode) {
    ++m_FailedByCode[code];
  } else {
    ++m_FailedWithoutCode;
  }
}

std::string CCheckTally::Files(size_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

std::string CCheckTally::CodeAnchor(bool hasCode, int32_t code) {
  return hasCode ? "code-" + std::to_string(code) : "code-other";
}

std::string CCheckTally::Summary() const {
  return Summary([](const std::string&, const std::string& part) { return part; });
}

std::string CCheckTally::Summary(
    const std::function<std::string(const std::string&, const std::string&)>& decorate) const {
  std::string line = Files(Checked()) + ", " + std::to_string(m_Decoded) + " decoded, " +
                     std::to_string(m_Failed) + " failed";
  if (m_Failed > 0) {
    std::string parts;
    const auto add = [&](const std::string& anchor, const std::string& label, size_t count) {
      parts += (parts.empty() ? "" : ", ") + decorate(anchor, label + ": " + std::to_string(count));
    };
    // With code 3 twice and one failure without a code, the parts read "code 3: 2, other: 1".
    for (const auto& [code, count] : m_FailedByCode)
      add(CodeAnchor(true, code), "code " + std::to_string(code), count);
    if (m_FailedWithoutCode > 0) add(CodeAnchor(false, 0), "other", m_FailedWithoutCode);
    line += " (" + parts + ")";
  }
  return line + ", " + std::to_string(m_Skipped) + " skipped";
}
