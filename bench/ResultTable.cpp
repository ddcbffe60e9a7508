// CResultTable: collects each run and prints the table of medians and ratios.
#include "ResultTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

double ToNanoseconds(double value, benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return value;
    case benchmark::kMicrosecond:
      return value * 1e3;
    case benchmark::kMillisecond:
      return value * 1e6;
    case benchmark::kSecond:
      return value * 1e9;
  }
  return value;
}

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

std::string RatioText(double ratio) { return std::isnan(ratio) ? "" : Format("%.3f", ratio); }

std::string Group(const std::string& name) { return name.substr(0, name.find('/')); }

}  // namespace

CResultTable::CResultTable(const std::vector<CBenchInput*>& inputs, std::vector<std::string> paths,
                           const std::map<std::string, HeapUse>* heap,
                           std::vector<std::string> notes)
    : benchmark::ConsoleReporter(OO_Tabular),
      m_Inputs(inputs),
      m_Heap(heap),
      m_Notes(std::move(notes)),
      m_PathOrder(std::move(paths)) {}

void CResultTable::ReportRuns(const std::vector<Run>& reports) {
  benchmark::ConsoleReporter::ReportRuns(reports);
  for (const Run& run : reports) {
    const std::string& name = run.run_name.function_name;
    Result& result = m_Results[name];
    if (run.error_occurred) {
      result.error = run.error_message;
      continue;
    }
    const double ns = ToNanoseconds(run.GetAdjustedRealTime(), run.time_unit);
    if (run.run_type == Run::RT_Aggregate) {
      if (run.aggregate_name == "median") {
        result.nanoseconds = ns;
        result.haveMedian = true;
      } else if (run.aggregate_name == "min") {
        result.fastest = ns;
      }
    } else if (!result.haveMedian) {
      result.nanoseconds = ns;  // a single repetition is its own median
    }
  }
}

void CResultTable::Finalize() {
  benchmark::ConsoleReporter::Finalize();
  WriteTable(std::cout);
  std::cout.flush();
  if (!m_TableFile.empty()) {
    std::ofstream file(m_TableFile);
    WriteTable(file);
    if (!file) std::cerr << "cannot write the table to " << m_TableFile << "\n";
  }
}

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
  if (a == nullptr || b == nullptr) return NAN;
  if (!fastest) return a->nanoseconds / b->nanoseconds;
  // A single repetition is its own fastest.
  const double x = a->fastest > 0 ? a->fastest : a->nanoseconds;
  const double y = b->fastest > 0 ? b->fastest : b->nanoseconds;
  return x / y;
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
    for (const std::string& path : m_PathOrder) any = any || m_Results.count(input->Name() + "/" + path);
    if (!any) continue;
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
    out << "| " << (first ? label.str() : "") << " | " << path << " | ";
    first = false;
    if (!it->second.error.empty()) {
      out << "failed: " << it->second.error << " | | | | | | |\n";
      continue;
    }
    const double ns = it->second.nanoseconds;
    const bool fromFile = path == "filter" || path == "libpng" || path == "libpng-read" ||
                          path == "libpng-read-section" || path == "open-map" ||
                          path == "open-read" || path == "posix-map";
    const double mbps = static_cast<double>(input.OutputBytes()) / 1e6 / (ns / 1e9);
    out << Duration(ns) << " | " << Format("%.0f", mbps) << " | ";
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
         "repetitions, which move less on a loaded machine; the result follows the medians.\n\n"
      << "| target | input | measured | limit | result |\n|---|---|--:|--:|---|\n";
  auto row = [this, &out](const char* what, const CBenchInput& input, const char* path,
                          const char* base, double limit) {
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
  for (const CBenchInput* input : m_Inputs) {
    if (m_Results.count(input->Name() + "/filter") == 0) continue;  // not run (filtered out)
    const InputTargets& t = input->Targets();
    if (t.filterVsLibpng > 0) row("filter / libpng", *input, "filter", "libpng", t.filterVsLibpng);
    if (t.filterVsMemcpy > 0) row("filter / memcpy", *input, "filter", "memcpy", t.filterVsMemcpy);
    if (t.filterVsOpenMap > 0)
      row("filter / open-map", *input, "filter", "open-map", t.filterVsOpenMap);
  }
  // The heap limit holds for our own paths on every input.
  int64_t worst = -1;
  std::string worstName;
  std::vector<std::string> over;
  for (const auto& entry : *m_Heap) {
    const std::string path = entry.first.substr(entry.first.rfind('/') + 1);
    if (path != "filter" && path != "decoder") continue;
    if (entry.second.Besides() > worst) {
      worst = entry.second.Besides();
      worstName = entry.first;
    }
    if (entry.second.Besides() > kHeapLimit) over.push_back(entry.first);
  }
  if (worst < 0) {
    out << "| heap besides output (filter, decoder) | every input | not measured | 256 KiB | - |\n";
  } else {
    out << "| heap besides output (filter, decoder) | every input; worst " << worstName << " | "
        << Kib(worst) << " KiB | 256 KiB | " << (over.empty() ? "met" : "MISSED") << " |\n";
    for (const std::string& name : over) {
      out << "| heap besides output | " << name << " | " << Kib(m_Heap->at(name).Besides())
          << " KiB | 256 KiB | MISSED |\n";
    }
  }
}
