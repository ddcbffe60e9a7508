// CCheckTally: the counts of a check run and its summary line,
//   "N files, D decoded, F failed (code C: n, ..., other: n), S skipped"
// where N = D + F are the entries that got a result (handed to a filter, or
// failed by the checker itself: a folder it could not read, a name Windows
// refuses, a path that names nothing), the parenthesis (present when F > 0)
// splits the failures by the CTextException code in rising order, "other"
// counting those without one, and S are the entries not checked (no filter
// for the name, or not a file to open). "1 file" for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CCheckTally {
 public:
  void AddDecoded() { ++m_Decoded; }
  void AddFailure(bool hasCode, int32_t code);
  void AddSkipped() { ++m_Skipped; }

  size_t Decoded() const { return m_Decoded; }
  size_t Failed() const { return m_Failed; }
  size_t Skipped() const { return m_Skipped; }
  size_t Checked() const { return m_Decoded + m_Failed; }
  // The failures by code, and those without one.
  const std::map<int32_t, size_t>& FailedByCode() const { return m_FailedByCode; }
  size_t FailedWithoutCode() const { return m_FailedWithoutCode; }
  std::string Summary() const;
  // The same line, each part of the parenthesis passed through
  // decorate(anchor, part): anchor "code-C" or "code-other".
  std::string Summary(
      const std::function<std::string(const std::string&, const std::string&)>& decorate) const;

  // "1 file", "N files".
  static std::string Files(size_t count);
  // The anchor of the failures with code (hasCode false: without one).
  static std::string CodeAnchor(bool hasCode, int32_t code);

 private:
  size_t m_Decoded = 0;
  size_t m_Failed = 0;
  size_t m_Skipped = 0;
  size_t m_FailedWithoutCode = 0;
  std::map<int32_t, size_t> m_FailedByCode;
};
