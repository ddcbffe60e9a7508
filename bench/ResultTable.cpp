// CResultTable: collects each run and prints the table of medians and ratios.
#include "ResultTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Collects timings and errors by name and renders them with the heap figures as a Markdown report.
// A result is keyed by its input's name, a slash and the path, and the part of an input's name
// before its first slash is its group. SetTiming and SetError fill the results, then Write prints
// the main table, the targets and the comparison of filters, to the console and to a file if one
// is set. Ratios go through Find, which treats failed and absent runs alike, so they end up as
// blank cells or as not measured.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Duration(double ns) {
  if (ns < 1e3) return Format("%.0f ns", ns);
  if (ns < 1e6) return Format("%.2f µs", ns / 1e3);
  return Format("%.3f ms", ns / 1e6);
}

std::string Kib(int64_t bytes) { return Format("%.1f", static_cast<double>(bytes) / 1024); }

// NaN is Ratio's sign for a missing or failed run, and becomes an empty cell.
std::string RatioText(double ratio) { return std::isnan(ratio) ? "" : Format("%.3f", ratio); }

// A name without a slash is its own group, since find then returns npos and substr takes the whole
// string.
std::string Group(const std::string& name) { return name.substr(0, name.find('/')); }

}  // namespace

// Only the pointer to the heap map is kept. The map must outlive the table and can't be null, and
// entries added to it before Write still show up.
CResultTable::CResultTable(const std::vector<CBenchInput*>& inputs,
                           const std::vector<TablePath>& paths,
                           const std::map<std::string, HeapUse>* heap,
                           std::vector<std::string> notes)
    : m_Inputs(inputs), m_Heap(heap), m_Notes(std::move(notes)) {
  for (const TablePath& path : paths) {
    m_PathOrder.push_back(path.name);
    if (path.fromFile) m_FromFile.insert(path.name);
    // Any path whose name starts with filter counts as one. The order of paths matters: the first
    // filter is the one the targets are checked on and the one the others are compared with.
    if (path.name.compare(0, 6, "filter") == 0) m_Filters.push_back(path.name);
  }
}

bool CResultTable::IsFilter(const std::string& path) const {
  return std::find(m_Filters.begin(), m_Filters.end(), path) != m_Filters.end();
}

void CResultTable::SetTiming(const std::string& name, double nanoseconds, double fastest) {
  Result& result = m_Results[name];
  result.nanoseconds = nanoseconds;
  result.fastest = fastest;
}

void CResultTable::SetError(const std::string& name, const std::string& error) {
  // An error takes precedence over a timing stored under the same name, but only if its text is
  // not empty.
  m_Results[name].error = error;
}

void CResultTable::Write() const {
  WriteTable(std::cout);
  std::cout.flush();
  if (!m_TableFile.empty()) {
    std::ofstream file(m_TableFile);
    WriteTable(file);
    // A file that could not be opened leaves the stream in a failed state through all the writes,
    // so one test after them is enough to report it.
    if (!file) std::cerr << "cannot write the table to " << m_TableFile << "\n";
  }
}

// Returns null for a run that is absent, failed or without a positive time, so a caller may divide
// by the medians it gets. The path must be spelled as in the result's key.
const CResultTable::Result* CResultTable::Find(const CBenchInput& input, const char* path) const {
  auto it = m_Results.find(input.Name() + "/" + path);
  if (it == m_Results.end() || !it->second.error.empty() || it->second.nanoseconds <= 0)
    return nullptr;
  return &it->second;
}

double CResultTable::Ratio(const CBenchInput& input, const char* path, const char* base,
                           bool fastest) const {
  const Result* a = Find(input, path);
  const Result* b = Find(input, base);
  // Comparisons with NaN are false, so callers have to test for it before judging a limit.
  if (a == nullptr || b == nullptr) return NAN;
  if (!fastest) return a->nanoseconds / b->nanoseconds;
  return a->fastest / b->fastest;
}

void CResultTable::WriteTable(std::ostream& out) const {
  out << "\n# vximppng decode benchmarks\n\n";
  for (const std::string& note : m_Notes) out << "- " << note << "\n";
  out << "\nMedians of the real time of one call. `filter`, `libpng`, `libpng-read`, "
         "`libpng-read-section`, `open-map`, `open-read` and `posix-map` start from the file "
         "(opened and mapped, or for `libpng-read`, `libpng-read-section` and `open-read` opened "
         "and read into a heap block; `libpng-read-section` decodes into a DIB section, the "
         "filter's floor; `posix-map`, on Linux only, maps it with plain POSIX calls and reads one "
         "byte of each page, for comparison with the platform layer's `open-map`); `decoder`, "
         "`libpng-mem`, `spng`, `stb` and `memcpy` from its bytes in memory; `section` and "
         "`malloc` make the output alone (a 32-bit section, or a block from malloc, each written "
         "once and freed). x libpng: against bare libpng from the same start (`libpng` "
         "for file rows, `libpng-mem` for memory rows). x memcpy: against a memcpy of the "
         "32-bit output. MB/s: output bytes per second. Heap: peak bytes on the C heap during "
         "one call, and that peak less what the result still holds afterwards (the output, "
         "where it lives on the heap).\n";
  std::string group;
  for (const CBenchInput* input : m_Inputs) {
    bool any = false;
    // A failed run counts as well, so its error gets a row. Only inputs without any result are
    // left out.
    for (const std::string& path : m_PathOrder) any = any || m_Results.count(input->Name() + "/" + path);
    if (!any) continue;
    // A heading and a new table start whenever the group differs from the previous input's. Inputs
    // of one group therefore have to be adjacent, or the group appears twice.
    if (Group(input->Name()) != group) {
      group = Group(input->Name());
      out << "\n## " << group << "\n\n"
          << "| input | path | median | MB/s | x libpng | x memcpy | x open-map | heap KiB | "
             "besides output KiB |\n"
          << "|---|---|--:|--:|--:|--:|--:|--:|--:|\n";
    }
    WriteInput(out, *input);
  }
  WriteTargets(out);
  WriteFloors(out);
}

void CResultTable::WriteInput(std::ostream& out, const CBenchInput& input) const {
  std::ostringstream label;
  label << input.Name().substr(input.Name().find('/') + 1);
  if (input.Width() > 0) label << " (" << input.Width() << " x " << input.Height() << ")";
  bool first = true;
  for (const std::string& path : m_PathOrder) {
    const std::string name = input.Name() + "/" + path;
    auto it = m_Results.find(name);
    if (it == m_Results.end()) continue;
    // Only the first row printed for an input carries its label, whichever path that happens to
    // be.
    out << "| " << (first ? label.str() : "") << " | " << path << " | ";
    first = false;
    if (!it->second.error.empty()) {
      // The empty cells bring the row up to the nine columns of the heading.
      out << "failed: " << it->second.error << " | | | | | | |\n";
      continue;
    }
    const double ns = it->second.nanoseconds;
    const bool fromFile = m_FromFile.count(path) != 0;
    // Megabytes are of 1e6 bytes and nanoseconds become seconds: 8,000,000 bytes in 4 ms give 2000
    // MB/s.
    const double mbps = static_cast<double>(input.OutputBytes()) / 1e6 / (ns / 1e9);
    out << Duration(ns) << " | " << Format("%.0f", mbps) << " | ";
    // The base has to start from the same place as the path, file or memory, or the ratio would
    // include the cost of opening the file. Other kinds of input have no libpng run to compare
    // with.
    out << (input.Kind() == InputKind::kPng
                ? RatioText(Ratio(input, path.c_str(), fromFile ? "libpng" : "libpng-mem"))
                : "")
        << " | " << RatioText(Ratio(input, path.c_str(), "memcpy")) << " | "
        << (fromFile ? RatioText(Ratio(input, path.c_str(), "open-map")) : "") << " | ";
    auto heap = m_Heap->find(name);
    if (heap == m_Heap->end()) {
      out << "n/a | n/a |\n";
    } else {
      out << Kib(heap->second.peak) << " | " << Kib(heap->second.Besides()) << " |\n";
    }
  }
}

void CResultTable::WriteTargets(std::ostream& out) const {
  out << "\n## Targets\n\nMeasured as the ratio of the medians, and (in brackets) of the fastest "
         "rounds, which move less on a loaded machine; the result follows the medians.\n\n"
      << "| target | input | measured | limit | result |\n|---|---|--:|--:|---|\n";
  auto row = [this, &out](const char* what, const CBenchInput& input, const char* path,
                          const char* base, double limit) {
    // The verdict rests on the ratio of medians alone; the ratio of the fastest rounds is printed
    // beside it. A value equal to the limit still meets it.
    const double measured = Ratio(input, path, base);
    out << "| " << what << " | " << input.Name() << " | ";
    if (std::isnan(measured)) {
      out << "not measured | " << Format("%.2f", limit) << "x | - |\n";
      return;
    }
    out << Format("%.3f", measured) << "x (" << Format("%.3f", Ratio(input, path, base, true))
        << "x) | " << Format("%.2f", limit) << "x | " << (measured <= limit ? "met" : "MISSED")
        << " |\n";
  };
  const char* filter = m_Filters.empty() ? "filter" : m_Filters.front().c_str();
  for (const CBenchInput* input : m_Inputs) {
    // A filter that ran but failed has an entry, so it passes this test and shows up as not
    // measured.
    if (m_Results.count(input->Name() + "/" + filter) == 0) continue;  // not run (filtered out)
    const InputTargets& t = input->Targets();
    // A limit that is not positive means that the input has no such target, and no row is written.
    if (t.filterVsLibpng > 0) row("filter / libpng", *input, filter, "libpng", t.filterVsLibpng);
    if (t.filterVsMemcpy > 0) row("filter / memcpy", *input, filter, "memcpy", t.filterVsMemcpy);
    if (t.filterVsOpenMap > 0)
      row("filter / open-map", *input, filter, "open-map", t.filterVsOpenMap);
  }
  // The heap limit holds for our own paths on every input.
  int64_t worst = -1;
  std::string worstName;
  std::vector<std::string> over;
  for (const auto& entry : *m_Heap) {
    // The path follows the last slash, while a group ends at the first one, so slashes inside an
    // input's name do no harm.
    const std::string path = entry.first.substr(entry.first.rfind('/') + 1);
    if (!IsFilter(path) && path != "decoder") continue;
    if (entry.second.Besides() > worst) {
      worst = entry.second.Besides();
      worstName = entry.first;
    }
    // The rows below print the limit as the fixed text 256 KiB, so a change of kHeapLimit needs
    // those strings changed with it.
    if (entry.second.Besides() > kHeapLimit) over.push_back(entry.first);
  }
  // Still at its starting value of -1 when the heap map holds no filter or decoder entry.
  if (worst < 0) {
    out << "| heap besides output (filter, decoder) | every input | not measured | 256 KiB | - |\n";
  } else {
    out << "| heap besides output (filter, decoder) | every input; worst " << worstName << " | "
        << Kib(worst) << " KiB | 256 KiB | " << (over.empty() ? "met" : "MISSED") << " |\n";
    // The summary row names only the worst case, so each input over the limit also gets a row of
    // its own.
    for (const std::string& name : over) {
      out << "| heap besides output | " << name << " | " << Kib(m_Heap->at(name).Besides())
          << " KiB | 256 KiB | MISSED |\n";
    }
  }
}

// The PNG inputs in one row each: the medians of the filters, their floors
// and the peers (libspng, stb_image) in milliseconds, the first filter over
// bare libpng from the mapped
// file, from the file read and writing a section (the filter's floor) and
// from memory, and every further filter (another build of the module) over
// the first.
void CResultTable::WriteFloors(std::ostream& out) const {
  // The code below takes the first filter as its reference, so without one the whole section is
  // left out.
  if (m_Filters.empty()) return;
  std::vector<std::string> columns = m_Filters;
  for (const char* path : {"decoder", "libpng", "libpng-read", "libpng-read-section",
                           "libpng-mem", "open-map", "open-read", "section", "malloc", "spng",
                           "stb"}) {
    // Paths that were not registered get no column at all, while a registered path without a
    // usable result gets an empty cell.
    if (std::find(m_PathOrder.begin(), m_PathOrder.end(), path) != m_PathOrder.end())
      columns.push_back(path);
  }
  const char* const compared[] = {"libpng", "libpng-read-section", "libpng-mem"};
  const std::string& first = m_Filters.front();
  out << "\n## The filters, their floors and the peers\n\nMedians in milliseconds per decode "
         "(per theme for the theme); the ratios are of the medians.\n\n| input | file KB |";
  // Grows together with the heading, one mark per column. A new column needs its heading, its mark
  // and its cell in each row, in the same order.
  std::string rule = "|---|--:|";
  for (const std::string& column : columns) {
    out << " " << column << " |";
    rule += "--:|";
  }
  for (const char* base : compared) {
    out << " " << first << " / " << base << " |";
    rule += "--:|";
  }
  for (size_t f = 1; f < m_Filters.size(); ++f) {
    out << " " << m_Filters[f] << " / " << first << " |";
    rule += "--:|";
  }
  out << "\n" << rule << "\n";
  for (const CBenchInput* input : m_Inputs) {
    // Leaving out inputs without a result for the first filter also guarantees that Find returns
    // non-null where the precision is chosen below.
    if (input->Kind() != InputKind::kPng || Find(*input, first.c_str()) == nullptr) continue;
    const std::string& name = input->Name();
    out << "| " << name.substr(name.find('/') + 1) << " | "
        << Format("%.1f", static_cast<double>(input->StoredBytes()) / 1024) << " |";
    // Chosen once per row from the first filter's time, so that the cells of a row compare easily:
    // below 1 ms four decimals, such as 0.0523, otherwise two, such as 12.35.
    const char* precision = Find(*input, first.c_str())->nanoseconds < 1e6 ? "%.4f" : "%.2f";
    for (const std::string& column : columns) {
      const Result* result = Find(*input, column.c_str());
      out << " " << (result == nullptr ? "" : Format(precision, result->nanoseconds / 1e6)) << " |";
    }
    for (const char* base : compared) out << " " << RatioText(Ratio(*input, first.c_str(), base)) << " |";
    // Starts at 1, as the first filter is the base. With a single filter there are no such
    // columns, in the heading or here.
    for (size_t f = 1; f < m_Filters.size(); ++f)
      out << " " << RatioText(Ratio(*input, m_Filters[f].c_str(), first.c_str())) << " |";
    out << "\n";
  }
}
