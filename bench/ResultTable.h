// CResultTable: the benchmark's one table, a row per input: the median of
// every path, the first filter against its floors and the peers against
// libpng, further filters against the first, the filter's heap and its
// targets; under it the heap limit and the failures.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "BenchInput.h"

// The heap one run of a path used: its peak, and what its result still held
// when the run had returned (the output, where it lives on the heap).
struct HeapUse {
  int64_t peak = 0;
  int64_t held = 0;
  int64_t Besides() const { return peak - held; }
};

class CResultTable {
 public:
  // paths: the path names in the order of the columns. heap: by benchmark
  // name ("input/path"); filled while the benchmarks run. notes: lines
  // printed under the table's heading.
  CResultTable(const std::vector<CBenchInput*>& inputs, const std::vector<std::string>& paths,
               const std::map<std::string, HeapUse>* heap, std::vector<std::string> notes);

  // One benchmark's median and fastest time of one run, or why it failed.
  void SetTiming(const std::string& name, double nanoseconds, double fastest);
  void SetError(const std::string& name, const std::string& error);
  // Writes the table to standard output and to the table file.
  void Write() const;

  // Where the table goes besides standard output (empty: nowhere).
  void SetTableFile(const std::string& path) { m_TableFile = path; }

  // Limit on the heap a decode may use besides its output: libpng's working
  // memory and a small file's block. A PNG whose image data are inflated
  // ahead may hold besides the inflated rows (at most the output and a byte
  // a row) and a copy of the compressed data (at most the file):
  // HeapLimitOf.
  static constexpr int64_t kHeapLimit = 256 * 1024;
  static int64_t HeapLimitOf(const CBenchInput& input);

 private:
  struct Result {
    double nanoseconds = 0;  // median real time of one run
    double fastest = 0;      // real time of the fastest round
    std::string error;
  };
  // A column: its heading and what it shows for an input.
  struct Column {
    std::string heading;
    std::function<std::string(const CBenchInput&)> cell;
  };

  std::vector<Column> Columns() const;
  void WriteTable(std::ostream& out) const;
  void WriteHeapLimit(std::ostream& out) const;
  std::string Median(const CBenchInput& input, const std::string& path) const;
  std::string Targets(const CBenchInput& input) const;
  bool Ran(const std::string& path) const;
  const Result* Find(const CBenchInput& input, const std::string& path) const;
  // Ratio of the medians (or of the fastest rounds) of two paths on one
  // input; NAN when either is missing.
  double Ratio(const CBenchInput& input, const std::string& path, const std::string& base,
               bool fastest = false) const;

  std::vector<CBenchInput*> m_Inputs;
  std::vector<std::string> m_Paths;
  const std::map<std::string, HeapUse>* m_Heap;
  std::vector<std::string> m_Notes;
  std::map<std::string, Result> m_Results;  // by benchmark name
  std::string m_Filter;               // the first filter path, which the ratios and targets follow
  std::vector<std::string> m_Others;  // the further filter paths
  std::string m_TableFile;
};
