// CCheckTally: the counts of a check run and its summary line,
//   "N files, D decoded, F failed (code C: n, ..., other: n), S skipped"
// where N = D + F are the files handed to a filter, the parenthesis (present
// when F > 0) splits the failures by the CTextException code in rising order,
// "other" counting those without one, and S are the files no filter was
// registered for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class CCheckTally {
 public:
  void AddDecoded() { ++m_Decoded; }
  void AddFailure(bool hasCode, int32_t code);
  void AddSkipped() { ++m_Skipped; }

  size_t Failed() const { return m_Failed; }
  std::string Summary() const;

 private:
  size_t m_Decoded = 0;
  size_t m_Failed = 0;
  size_t m_Skipped = 0;
  size_t m_FailedWithoutCode = 0;
  std::map<int32_t, size_t> m_FailedByCode;
};
