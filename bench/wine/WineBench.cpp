// vxwinebench: times the Windows DLL on its own platform (under Wine, or on
// Windows). In one process, with the paths interleaved at random in every
// round, each input is decoded by the filter of each module given, through
// vxapi as the shell calls it, by the module's decoder linked into this
// program from memory, and by bare libpng of this program's static build with
// the same transformations: from the file opened and mapped, from the file
// read into a heap block (into a heap block, or into a section as the
// filter's output), and from memory; and the system's share of a decode is
// timed alone (opening and mapping the file, opening and reading it, a
// memcpy of the output, making the output section or a block from malloc).
// The inputs and the paths are the Linux benchmark's (BenchInput.h,
// DecodePaths.h); an input is one file, or a theme's worth of icons decoded
// one after the other. Prints a table of medians and ratios.
//
// Usage: vxwinebench [--rounds N] [--out FILE] MODULE[=LABEL]...
//   The first module is the one compared with bare libpng; every further
//   one is compared with the first (another build of the same DLL: each is
//   loaded and started through the shell's module host, its filter the one
//   it registered last, and all stay loaded to the end).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchInput.h"
#include "DecodePaths.h"
#include "ModuleHost.h"

namespace {

// One row of the table: a catalogue input, one file or a set of files.
using Input = const CBenchInput*;

// Seconds on the performance counter.
double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

[[noreturn]] void Fail(const std::string& text) { throw std::runtime_error(text); }

// Loads and starts the module of argument (PATH[=LABEL]) through host, which
// keeps it loaded.
FilterModule LoadModule(CModuleHost* host, const std::string& argument) {
  const size_t equals = argument.find('=');
  const std::string path = argument.substr(0, equals);
  const std::string label = equals == std::string::npos ? path : argument.substr(equals + 1);
  FilterModule module = LoadFilterModule(host, path, label);
  if (module.filter == nullptr) Fail(path + ": " + module.error);
  return module;
}

// The Linux benchmark's generated PNG inputs (BenchInput.h), the theme's
// worth of icons among them, written into folder; inputs keeps them.
std::vector<Input> MakeInputs(const std::string& folder,
                              std::vector<std::unique_ptr<CBenchInput>>* inputs) {
  std::string corpusNote;
  *inputs = MakeBenchInputs("", &corpusNote);
  const std::string group = "png/";
  std::vector<Input> rows;
  for (const auto& input : *inputs) {
    if (input->Name().compare(0, group.size(), group) != 0) continue;
    if (!input->Prepare(folder)) Fail(input->Name() + ": " + input->Error());
    rows.push_back(input.get());
  }
  return rows;
}

// The files of an input: its own, or a set's.
std::vector<const CBenchInput*> FilesOf(Input input) {
  std::vector<const CBenchInput*> files;
  for (const auto& member : input->Members()) files.push_back(member.get());
  if (files.empty()) files.push_back(input);
  return files;
}

// Every path runs once on every file to warm up, and every path with pixels
// must give the expected ones: the generated picture's, or bare libpng's.
void CheckPaths(const std::vector<Input>& inputs,
                const std::vector<std::unique_ptr<CDecodePath>>& paths) {
  std::map<const CBenchInput*, Bytes> references;  // bare libpng's, where no picture is known
  for (Input input : inputs) {
    for (const CBenchInput* file : FilesOf(input)) {
      auto reference = [&references, file]() -> const Bytes& {
        auto it = references.find(file);
        if (it == references.end()) {
          const Bytes& expected = file->Expected();
          it = references
                   .emplace(file, expected.empty() ? BareLibpngPixels(file->FileBytes()) : expected)
                   .first;
        }
        return it->second;
      };
      for (const auto& path : paths) {
        const DecodeResult result = path->Run(*file);
        const std::string mismatch = ComparePixels(*file, *path, result, reference);
        path->Release(result);
        if (!mismatch.empty()) Fail(file->Name() + ": " + path->Name() + ": " + mismatch);
      }
    }
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Where the path of that name is among the paths.
using Paths = std::vector<std::unique_ptr<CDecodePath>>;

size_t PathIndex(const Paths& paths, const std::string& name) {
  for (size_t p = 0; p < paths.size(); ++p) {
    if (paths[p]->Name() == name) return p;
  }
  Fail("no path " + name);
}

// Median milliseconds per decode, [input][path].
using Medians = std::vector<std::vector<double>>;

Medians Measure(const std::vector<Input>& inputs, const Paths& paths, int rounds) {
  CheckPaths(inputs, paths);
  CDecodePath* reference = paths[PathIndex(paths, "libpng-mem")].get();
  // Small inputs are decoded several times in one sample, so that a sample
  // lasts about 10 ms whatever the input.
  std::vector<int> batches;
  for (const Input& input : inputs) {
    const double start = Now();
    RunAndRelease(reference, *input);
    const double once = Now() - start;
    batches.push_back(std::max(1, static_cast<int>(0.010 / std::max(once, 1e-7))));
  }
  std::vector<std::pair<size_t, size_t>> order;
  for (size_t i = 0; i < inputs.size(); ++i) {
    for (size_t p = 0; p < paths.size(); ++p) order.emplace_back(i, p);
  }
  std::vector<std::vector<std::vector<double>>> samples(
      inputs.size(), std::vector<std::vector<double>>(paths.size()));
  std::mt19937 random(12345);
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), random);
    for (const auto& [i, p] : order) {
      const double start = Now();
      for (int n = 0; n < batches[i]; ++n) RunAndRelease(paths[p].get(), *inputs[i]);
      samples[i][p].push_back((Now() - start) * 1000.0 / batches[i]);
    }
  }
  Medians medians(inputs.size(), std::vector<double>(paths.size()));
  for (size_t i = 0; i < inputs.size(); ++i) {
    for (size_t p = 0; p < paths.size(); ++p) medians[i][p] = Median(samples[i][p]);
  }
  return medians;
}

// Columns: the medians of every path; the first filter over bare libpng from
// the mapped file, from the file read and writing a section (the filter's
// floor), and from memory; every further filter over the first.
std::string Table(const std::vector<Input>& inputs, const Paths& paths,
                  const Medians& medians, size_t filters, int rounds) {
  std::string header = "| input | file KB |";
  std::string rule = "|---|---:|";
  for (const auto& path : paths) {
    header += " " + std::string(path->Name()) + " ms |";
    rule += "---:|";
  }
  const char* const compared[] = {"libpng", "libpng-read-section", "libpng-mem"};
  for (const char* name : compared) {
    header += std::string(" filter / ") + name + " |";
    rule += "---:|";
  }
  for (size_t f = 1; f < filters; ++f) {
    header += " " + std::string(paths[f]->Name()) + " / " + paths[0]->Name() + " |";
    rule += "---:|";
  }
  std::string table = header + "\n" + rule + "\n";
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::vector<double>& m = medians[i];
    const char* precision = m[0] < 1.0 ? "%.4f" : "%.2f";
    std::string line =
        "| " + inputs[i]->Name().substr(inputs[i]->Name().find('/') + 1) + " | " +
        Format("%.1f", static_cast<double>(inputs[i]->StoredBytes()) / 1024.0) + " |";
    for (double value : m) line += " " + Format(precision, value) + " |";
    for (const char* name : compared)
      line += " " + Format("%.3f", m[0] / m[PathIndex(paths, name)]) + " |";
    for (size_t f = 1; f < filters; ++f) line += " " + Format("%.3f", m[f] / m[0]) + " |";
    table += line + "\n";
  }
  table +=
      "\nMedians of " + std::to_string(rounds) +
      " interleaved rounds, milliseconds per decode (per theme for the theme).\n";
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int rounds = 15;
    std::string outFile;
    CModuleHost host(0);  // keeps every module loaded and started to the end
    std::vector<FilterModule> modules;
    for (int i = 1; i < argc; ++i) {
      const std::string argument = argv[i];
      if (argument == "--rounds" && i + 1 < argc) {
        rounds = std::max(1, std::atoi(argv[++i]));
      } else if (argument == "--out" && i + 1 < argc) {
        outFile = argv[++i];
      } else {
        modules.push_back(LoadModule(&host, argument));
      }
    }
    if (modules.empty()) {
      std::fprintf(stderr, "usage: vxwinebench [--rounds N] [--out FILE] MODULE[=LABEL]...\n");
      return 2;
    }
    char folder[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) Fail("no folder for temporary files");
    const std::string inputFolder = std::string(folder) + "vxwinebench";
    CreateDirectoryA(inputFolder.c_str(), nullptr);

    std::vector<std::unique_ptr<CBenchInput>> catalogue;
    const std::vector<Input> inputs = MakeInputs(inputFolder, &catalogue);
    const Paths paths = MakeDecodePaths(modules, nullptr);
    const std::string table =
        Table(inputs, paths, Measure(inputs, paths, rounds), modules.size(), rounds);
    std::fputs(table.c_str(), stdout);
    if (!outFile.empty()) std::ofstream(outFile, std::ios::binary) << table;
    for (Input input : inputs) {
      for (const CBenchInput* file : FilesOf(input)) DeleteFileA(file->Path().c_str());
    }
    RemoveDirectoryA(inputFolder.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxwinebench: %s\n", e.what());
    return 1;
  }
}
