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
#include "Pictures.h"

namespace {

// One row of the table: one file, or a theme's icons decoded one after the
// other.
struct Input {
  std::string name;
  std::vector<CBenchInput*> files;
  size_t Bytes() const {
    size_t total = 0;
    for (const CBenchInput* file : files) total += file->FileBytes().size();
    return total;
  }
};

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

// The sides of a theme's icons and how many of each: 300 in all, in the
// proportions of a desktop theme's icon folders.
constexpr struct {
  int32_t size;
  int count;
} kThemeIcons[] = {{16, 60}, {22, 40}, {24, 40}, {32, 50}, {48, 50}, {64, 20}, {128, 20},
                   {256, 20}};

// The inputs, written as PNG files into folder: the Linux benchmark's
// generated PNG pictures (BenchInput.h), then a theme's worth of icons.
// files keeps every file's CBenchInput.
std::vector<Input> MakeInputs(const std::string& folder,
                              std::vector<std::unique_ptr<CBenchInput>>* files) {
  std::string corpusNote;
  *files = MakeBenchInputs("", &corpusNote);
  const std::string group = "png/";
  std::vector<Input> inputs;
  for (const auto& file : *files) {
    if (file->Name().compare(0, group.size(), group) != 0) continue;
    inputs.push_back({file->Name().substr(group.size()), {file.get()}});
  }
  Input theme{"theme-300-icons", {}};
  for (const auto& icons : kThemeIcons) {
    const Bytes bytes = EncodePng(MakeIcon(icons.size), PngKind::kRgba, false);
    for (int n = 0; n < icons.count; ++n) {
      files->push_back(std::make_unique<CBenchInput>(
          "theme/icon-" + std::to_string(icons.size) + "-" + std::to_string(n), InputKind::kPng,
          InputTargets(), [bytes](Bytes*) { return bytes; }));
      theme.files.push_back(files->back().get());
    }
  }
  inputs.push_back(std::move(theme));
  for (const Input& input : inputs) {
    for (CBenchInput* file : input.files) {
      if (!file->Prepare(folder)) Fail(file->Name() + ": " + file->Error());
    }
  }
  return inputs;
}

void RunOnInput(CDecodePath* path, const Input& input) {
  for (CBenchInput* file : input.files) path->Release(path->Run(*file));
}

// Every path runs once on every file to warm up, and every path with pixels
// must give the expected ones: the generated picture's, or bare libpng's.
void CheckPaths(const std::vector<Input>& inputs,
                const std::vector<std::unique_ptr<CDecodePath>>& paths) {
  std::map<const CBenchInput*, Bytes> references;
  for (const Input& input : inputs) {
    for (CBenchInput* file : input.files) {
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
    RunOnInput(reference, input);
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
      for (int n = 0; n < batches[i]; ++n) RunOnInput(paths[p].get(), inputs[i]);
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
        "| " + inputs[i].name + " | " + Format("%.1f", inputs[i].Bytes() / 1024.0) + " |";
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

    std::vector<std::unique_ptr<CBenchInput>> files;
    const std::vector<Input> inputs = MakeInputs(inputFolder, &files);
    const Paths paths = MakeDecodePaths(modules, nullptr);
    const std::string table =
        Table(inputs, paths, Measure(inputs, paths, rounds), modules.size(), rounds);
    std::fputs(table.c_str(), stdout);
    if (!outFile.empty()) std::ofstream(outFile, std::ios::binary) << table;
    for (const Input& input : inputs) {
      for (const CBenchInput* file : input.files) DeleteFileA(file->Path().c_str());
    }
    RemoveDirectoryA(inputFolder.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxwinebench: %s\n", e.what());
    return 1;
  }
}
