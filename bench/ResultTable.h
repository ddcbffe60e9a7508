// CResultTable: the benchmark's table of medians with each path's ratio to
// bare libpng, to memcpy and to opening and mapping the file, its peak heap,
// whether each target was met, and the filters against their floors.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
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

// A path as the table shows it: its name, and whether it starts from the
// file (else from the file's bytes in memory).
struct TablePath {
  std::string name;
  bool fromFile = false;
};

class CResultTable {
 public:
  // paths: the paths in the order of the table's rows. heap: by
  // benchmark name ("input/path"); filled while the benchmarks run. notes:
  // lines printed under the table's heading.
  CResultTable(const std::vector<CBenchInput*>& inputs, const std::vector<TablePath>& paths,
               const std::map<std::string, HeapUse>* heap, std::vector<std::string> notes);

  // One benchmark's median and fastest time of one run, or why it failed.
  void SetTiming(const std::string& name, double nanoseconds, double fastest);
  void SetError(const std::string& name, const std::string& error);
  // Writes the table to standard output and to the table file.
  void Write() const;

  // Where the table goes besides standard output (empty: nowhere).
  void SetTableFile(const std::string& path) { m_TableFile = path; }

  // Limit on the heap a decode may use besides its output.
  static constexpr int64_t kHeapLimit = 256 * 1024;

 private:
  struct Result {
    double nanoseconds = 0;  // median real time of one run
    double fastest = 0;      // real time of the fastest round
    std::string error;
  };

  void WriteTable(std::ostream& out) const;
  void WriteInput(std::ostream& out, const CBenchInput& input) const;
  void WriteTargets(std::ostream& out) const;
  void WriteFloors(std::ostream& out) const;
  bool IsFilter(const std::string& path) const;
  const Result* Find(const CBenchInput& input, const char* path) const;
  // Ratio of the medians (or of the fastest rounds) of two paths on one
  // input; NAN when either is missing.
  double Ratio(const CBenchInput& input, const char* path, const char* base,
               bool fastest = false) const;

  std::vector<CBenchInput*> m_Inputs;
  const std::map<std::string, HeapUse>* m_Heap;
  std::vector<std::string> m_Notes;
  std::map<std::string, Result> m_Results;  // by benchmark name
  std::vector<std::string> m_PathOrder;     // path names in the order of the rows
  std::set<std::string> m_FromFile;         // the paths that start from the file
  std::vector<std::string> m_Filters;       // the filter paths, the first one compared
  std::string m_TableFile;
};
