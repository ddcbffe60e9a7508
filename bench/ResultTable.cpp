// CResultTable: collects each run and prints the table.
#include "ResultTable.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

// Gathers timings and errors under the key "input/path" and turns them into a Markdown report.
// SetTiming and SetError fill the results during the run; Write comes last and sends the same
// report to standard output and, if one is named, to a file. WriteTable asks Columns which columns
// the results justify, and each column carries a function that computes its cell for one input
// through Find, Ratio, Median or Targets. Heap figures come from a separate map under the same
// kind of key, which WriteHeapLimit checks against a bound for each input.
std::string Format(const char* format, double value) {
  // Longer text is cut to 63 characters and still terminated. The format must take exactly one
  // double.
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Kib(int64_t bytes) { return Format("%.1f", static_cast<double>(bytes) / 1024); }

// NaN is Ratio's sign for a missing measurement and becomes an empty cell.
std::string RatioText(double ratio) { return std::isnan(ratio) ? "" : Format("%.3f", ratio); }

}  // namespace

CResultTable::CResultTable(const std::vector<CBenchInput*>& inputs,
                           const std::vector<std::string>& paths,
                           const std::map<std::string, HeapUse>* heap,
                           std::vector<std::string> notes)
    : m_Inputs(inputs), m_Paths(paths), m_Heap(heap), m_Notes(std::move(notes)) {
  // The order of paths matters: the first name starting with "filter" becomes the one that ratios,
  // targets and heap columns refer to, and later ones are compared with it. The heap map is kept
  // as a pointer and read without a null test, so it must exist and outlive the last Write.
  for (const std::string& path : paths) {
    if (path.compare(0, 6, "filter") != 0) continue;
    if (m_Filter.empty()) {
      m_Filter = path;
    } else {
      m_Others.push_back(path);
    }
  }
}

void CResultTable::SetTiming(const std::string& name, double nanoseconds, double fastest) {
  // Creates the entry or overwrites its times. An error recorded earlier stays and outweighs them,
  // since Find and Median look at the error first.
  Result& result = m_Results[name];
  result.nanoseconds = nanoseconds;
  result.fastest = fastest;
}

void CResultTable::SetError(const std::string& name, const std::string& error) {
  // The text must not be empty, because an empty error means that the run succeeded.
  m_Results[name].error = error;
}

void CResultTable::Write() const {
  WriteTable(std::cout);
  std::cout.flush();
  if (!m_TableFile.empty()) {
    // If the file cannot be opened, the stream is in a failed state and the writes do nothing; the
    // test afterwards reports it without an exception, and the table is already on standard
    // output.
    std::ofstream file(m_TableFile);
    WriteTable(file);
    if (!file) std::cerr << "cannot write the table to " << m_TableFile << "\n";
  }
}

const CResultTable::Result* CResultTable::Find(const CBenchInput& input,
                                               const std::string& path) const {
  auto it = m_Results.find(input.Name() + "/" + path);
  // Missing, failed and zero times all count as no measurement, which also keeps Ratio from
  // dividing by a median of 0.
  if (it == m_Results.end() || !it->second.error.empty() || it->second.nanoseconds <= 0)
    return nullptr;
  return &it->second;
}

// One usable timing on any input is enough. A path that failed everywhere gets no column, but its
// errors still appear below the table.
bool CResultTable::Ran(const std::string& path) const {
  for (const CBenchInput* input : m_Inputs) {
    if (Find(*input, path) != nullptr) return true;
  }
  return false;
}

double CResultTable::Ratio(const CBenchInput& input, const std::string& path,
                           const std::string& base, bool fastest) const {
  const Result* a = Find(input, path);
  const Result* b = Find(input, base);
  if (a == nullptr || b == nullptr) return NAN;
  // Below 1 means that path is faster than base: 2 ms against 4 ms gives 0.5.
  if (!fastest) return a->nanoseconds / b->nanoseconds;
  return a->fastest / b->fastest;
}

// Milliseconds, to four places below one.
std::string CResultTable::Median(const CBenchInput& input, const std::string& path) const {
  // Looks the entry up itself instead of using Find, which could not tell a path that was not run
  // (an empty cell) from one that failed.
  auto it = m_Results.find(input.Name() + "/" + path);
  if (it == m_Results.end()) return "";
  if (!it->second.error.empty()) return "failed";
  const double ms = it->second.nanoseconds / 1e6;
  // 250000 ns prints as 0.2500, and 12500000 ns as 12.50.
  return Format(ms < 1 ? "%.4f" : "%.2f", ms);
}

// Each target of the input: the filter's ratio of the medians to its limit,
// with the ratio of the fastest rounds (which move less on a loaded machine)
// in brackets; the result follows the medians.
std::string CResultTable::Targets(const CBenchInput& input) const {
  const InputTargets& t = input.Targets();
  const std::pair<const char*, double> targets[] = {
      {"libpng", t.filterVsLibpng}, {"memcpy", t.filterVsMemcpy}, {"open-map", t.filterVsOpenMap}};
  std::string text;
  for (const auto& target : targets) {
    // A limit of 0 or less means that the input has no such target.
    if (target.second <= 0) continue;
    const double measured = Ratio(input, m_Filter, target.first);
    text += (text.empty() ? "" : "; ") + std::string("x ") + target.first + " at most " +
            Format("%.2f", target.second) + ": ";
    // Must come before the comparison below: NaN <= limit is false, so an unmeasured target would
    // be printed as missed.
    if (std::isnan(measured)) {
      text += "not measured";
    } else {
      // The verdict uses the unrounded ratio, so 1.0004 against a limit of 1.00 prints as 1.000
      // and is still missed.
      text += Format("%.3f", measured) + " (" +
              RatioText(Ratio(input, m_Filter, target.first, true)) + ") " +
              (measured <= target.second ? "met" : "MISSED");
    }
  }
  return text;
}

std::vector<CResultTable::Column> CResultTable::Columns() const {
  std::vector<Column> columns;
  columns.push_back({"file KB", [](const CBenchInput& input) {
                       return Format("%.1f", static_cast<double>(input.StoredBytes()) / 1024);
                     }});
  for (const std::string& path : m_Paths) {
    if (!Ran(path)) continue;
    columns.push_back(
        {path, [this, path](const CBenchInput& input) { return Median(input, path); }});
  }
  // Adds a column only if both paths have a timing somewhere. It holds columns by reference and so
  // is usable only inside this method.
  auto ratio = [this, &columns](const std::string& path, const std::string& base) {
    if (!Ran(path) || !Ran(base)) return;
    // Copies both names, because the references may be to temporary strings made from the literals
    // in the loops below, while the cell function runs after this method has returned.
    columns.push_back({path + " / " + base, [this, path, base](const CBenchInput& input) {
                         return RatioText(Ratio(input, path, base));
                       }});
  };
  for (const char* floor : {"libpng", "libpng-read-section", "libpng-mem", "memcpy"})
    ratio(m_Filter, floor);
  for (const char* peer : {"spng", "stb"}) ratio(peer, "libpng-mem");
  for (const std::string& other : m_Others) ratio(other, m_Filter);
  if (!m_Heap->empty()) {
    // The return type is spelled out because the two return statements yield different types, a
    // literal and a string.
    auto heap = [this](const CBenchInput& input, bool besides) -> std::string {
      auto it = m_Heap->find(input.Name() + "/" + m_Filter);
      if (it == m_Heap->end()) return "";
      return Kib(besides ? it->second.Besides() : it->second.peak);
    };
    columns.push_back(
        {"heap KiB", [heap](const CBenchInput& input) { return heap(input, false); }});
    columns.push_back(
        {"besides output KiB", [heap](const CBenchInput& input) { return heap(input, true); }});
  }
  // Has to stay last: WriteTable aligns every column but the last to the right, and this one holds
  // text.
  columns.push_back({"targets", [this](const CBenchInput& input) { return Targets(input); }});
  return columns;
}

void CResultTable::WriteTable(std::ostream& out) const {
  out << "\n# vximppng decode benchmarks\n\n";
  for (const std::string& note : m_Notes) out << "- " << note << "\n";
  out << "\nMedians of the real time of one call in milliseconds (per theme for the theme). "
         "`filter`, `libpng`, `libpng-read`, `libpng-read-section`, `open-map`, `open-read` and "
         "`posix-map` start from the file (opened and mapped, or for `libpng-read`, "
         "`libpng-read-section` and `open-read` opened and read into a heap block; "
         "`libpng-read-section` decodes into a DIB section, the filter's floor; `posix-map`, on "
         "Linux only, maps it with plain POSIX calls and reads one byte of each page, for "
         "comparison with the platform layer's `open-map`); `decoder`, `libpng-mem`, `spng`, "
         "`stb` and `memcpy` from its bytes in memory; `section` and `malloc` make the output "
         "alone (a 32-bit section, or a block from malloc, each written once and freed). The "
         "ratios are of the medians: the filter against its floors and a memcpy of the 32-bit "
         "output, the peers against bare libpng from memory, every further filter (another "
         "build of the module) against the first. Heap: the filter's peak bytes on the C heap "
         "during one call, and that peak less what the result still holds afterwards (the "
         "output, where it lives on the heap).\n\n";
  // Built once for the whole table, so that headings, alignment marks and cells agree in number
  // and order.
  const std::vector<Column> columns = Columns();
  out << "| input |";
  for (const Column& column : columns) out << " " << column.heading << " |";
  out << "\n|---|";
  for (size_t i = 0; i + 1 < columns.size(); ++i) out << "--:|";
  out << "---|\n";
  for (const CBenchInput* input : m_Inputs) {
    // A failed run counts here too, so its input keeps a row; inputs with no entry at all, such as
    // those left out of the run, are skipped.
    bool ran = false;
    for (const std::string& path : m_Paths)
      ran = ran || m_Results.count(input->Name() + "/" + path);
    if (!ran) continue;
    out << "| " << input->Name() << " |";
    for (const Column& column : columns) out << " " << column.cell(*input) << " |";
    out << "\n";
  }
  // Starts with a blank line that ends the table; the failures then continue its list.
  WriteHeapLimit(out);
  for (const auto& result : m_Results) {
    if (!result.second.error.empty())
      out << "- " << result.first << " failed: " << result.second.error << "\n";
  }
}

int64_t CResultTable::HeapLimitOf(const CBenchInput& input) {
  if (input.Kind() != InputKind::kPng) return kHeapLimit;
  // A row of the output takes at least 4 bytes: a byte a row is at most a
  // quarter of the output.
  return kHeapLimit + input.OutputBytes() + input.OutputBytes() / 4 +
         static_cast<int64_t>(input.FileBytes().size());
}

// The heap limit, which holds for our own paths (the filters and the
// decoder) on every input.
void CResultTable::WriteHeapLimit(std::ostream& out) const {
  // Puts the rule of HeapLimitOf into words, so the two must change together.
  const std::string limit = std::to_string(kHeapLimit / 1024) +
                            " KiB, a PNG's plus its output, a quarter of it and its file";
  std::map<std::string, const CBenchInput*> inputs;
  for (const CBenchInput* input : m_Inputs) inputs[input->Name()] = input;
  // Below any real figure, so that a measured 0 still counts as measured.
  int64_t worst = -1;
  std::string worstName;
  std::vector<std::string> over;
  for (const auto& entry : *m_Heap) {
    // Splits at the last slash, as an input's name may contain slashes itself: "a/b/filter" gives
    // the input "a/b" and the path "filter".
    const size_t slash = entry.first.rfind('/');
    const std::string path = entry.first.substr(slash + 1);
    if (path.compare(0, 6, "filter") != 0 && path != "decoder") continue;
    // The worst figure is the largest in bytes, while the verdict compares each entry with its own
    // bound. The entry named as worst can therefore be within its limit while a smaller one
    // misses.
    if (entry.second.Besides() > worst) {
      worst = entry.second.Besides();
      worstName = entry.first;
    }
    const auto input = inputs.find(entry.first.substr(0, slash));
    // A heap entry whose input is not in the list gets the plain limit, without a PNG's allowance.
    const int64_t bound = input != inputs.end() ? HeapLimitOf(*input->second) : kHeapLimit;
    if (entry.second.Besides() > bound) over.push_back(entry.first);
  }
  out << "\n- heap besides output (filter, decoder), every input, at most " << limit << ": ";
  if (worst < 0) {
    out << "not measured\n";
    return;
  }
  out << "worst " << Kib(worst) << " KiB (" << worstName << ") "
      << (over.empty() ? "met" : "MISSED") << "\n";
  for (const std::string& name : over) {
    // The names were taken from this same map, so at() finds each of them.
    out << "- heap besides output of " << name << ": " << Kib(m_Heap->at(name).Besides())
        << " KiB, MISSED\n";
  }
}
