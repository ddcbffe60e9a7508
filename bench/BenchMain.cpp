// The benchmark program, for Linux and for Windows (run under Wine): decodes
// every input along every path side by side in one process, the paths
// interleaved at random in every round, and prints a table of medians,
// ratios and (on Linux) heap use.
//
// Options:
//   --smoke             one quick round of the small inputs, every path, no
//                       timing worth reading; fails when a path fails or
//                       decodes wrongly
//   --vx_rounds=N       rounds of every benchmark (default 11); the table
//                       shows each one's median and fastest round
//   --vx_sample=SECONDS how long one sample lasts at least (default 0.01):
//                       small inputs are decoded several times in one
//   --vx_filter=REGEX   only the benchmarks whose name ("group/input/path")
//                       it matches somewhere
//   --vx_table=FILE     also write the table to FILE
//   --vx_inputs=DIR     write the generated inputs into DIR and keep them
//                       (default: a temporary folder, removed at the end)
//   --vx_corpus=DIR     the third-party corpus (default: the build's VX_CORPUS_DIR)
//   --vx_module=FILE[=LABEL]  a module to load (default: the one built with
//                       this program); given again, another build of it,
//                       compared with the first ("filter LABEL" paths)
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "BenchPlatform.h"
#include "DecodePaths.h"
#include "InputCatalogue.h"
#include "ResultTable.h"

#if VX_HAVE_SPNG
#include <spng.h>
#endif

namespace {

struct Options {
  bool smoke = false;
  int rounds = 11;
  double sample = 0.01;
  std::string filter;
  std::string tableFile;
  std::string inputDir;
  bool keepInputs = false;
  std::string corpusDir = VX_CORPUS_DIR;
  std::vector<std::string> modules;  // FILE[=LABEL]
};

// One input along one path.
struct Benchmark {
  std::string name;  // "group/input/path"
  CBenchInput* input;
  CDecodePath* path;
  int batch = 1;                // runs in one sample
  std::vector<double> samples;  // nanoseconds per run
};

bool TakeOption(const char* arg, const char* name, std::string* value) {
  const size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  *value = arg + n + 1;
  return true;
}

// The options, or false with the reason in *error.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  std::string value;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--smoke") == 0) {
      options->smoke = true;
    } else if (TakeOption(arg, "--vx_rounds", &value)) {
      options->rounds = std::max(1, std::atoi(value.c_str()));
    } else if (TakeOption(arg, "--vx_sample", &value)) {
      options->sample = std::atof(value.c_str());
    } else if (TakeOption(arg, "--vx_module", &value)) {
      options->modules.push_back(value);
    } else if (TakeOption(arg, "--vx_table", &options->tableFile) ||
               TakeOption(arg, "--vx_corpus", &options->corpusDir) ||
               TakeOption(arg, "--vx_filter", &options->filter)) {
    } else if (TakeOption(arg, "--vx_inputs", &options->inputDir)) {
      options->keepInputs = true;
    } else {
      *error = std::string("unknown option ") + arg;
      return false;
    }
  }
  if (options->modules.empty()) options->modules.push_back(VX_MODULE_PATH);
  if (options->smoke) {
    options->rounds = 1;
    options->sample = 0;
    if (options->filter.empty()) options->filter = "(/icon-32|/basn3p04.png|/gray-gradient.png)";
  }
  return true;
}

// The pixels a 32-bit decode of a file must give: the generated picture's,
// or bare libpng's for a corpus file.
const Bytes& Reference(const CBenchInput& file) {
  static std::map<const CBenchInput*, Bytes> references;
  if (!file.Expected().empty()) return file.Expected();
  auto it = references.find(&file);
  if (it == references.end())
    it = references.emplace(&file, BareLibpngPixels(file.FileBytes())).first;
  return it->second;
}

// What a benchmark's first run found wrong: nothing (an empty text), or why
// it is not timed. Wrong pixels fail the run whichever path made them; a
// peer that refuses an input only gets a note.
struct Fault {
  std::string text;
  bool wrongPixels = false;
};

// One file's first run: one untimed warm-up call, a check of its pixels
// (a peer's too: a corpus file's reference is bare libpng making our layout
// with its own transformations, which the peers' RGBA output matches on
// every file),
// then one call under the heap counter (into *heap, where there is one).
Fault CheckFile(const CBenchInput& file, CDecodePath* path, HeapUse* heap) {
  DecodeResult result = path->Run(file);
  const std::string mismatch =
      ComparePixels(file, *path, result, [&file]() -> const Bytes& { return Reference(file); });
  path->Release(result);
  if (!mismatch.empty()) return Fault{"wrong pixels: " + mismatch, true};
  if (HeapCounted()) {
    const int64_t before = HeapInUse();
    HeapResetPeak();
    result = path->Run(file);
    const int64_t held = HeapInUse() - before;
    path->Release(result);
    *heap = HeapUse{HeapPeak() - before, held};
  }
  return Fault{};
}

// CheckFile on the input's file, or on every file of a set (whose heap use
// is its worst file's).
Fault CheckFirstRun(const Benchmark& benchmark, std::map<std::string, HeapUse>* heap) {
  std::vector<const CBenchInput*> files;
  for (const auto& member : benchmark.input->Members()) files.push_back(member.get());
  if (files.empty()) files.push_back(benchmark.input);
  HeapUse worst{-1, 0};
  for (const CBenchInput* file : files) {
    HeapUse use{-1, 0};
    Fault fault = CheckFile(*file, benchmark.path, &use);
    if (!fault.text.empty()) {
      if (files.size() > 1) fault.text = file->Name() + ": " + fault.text;
      return fault;
    }
    if (use.peak >= 0 && (worst.peak < 0 || use.Besides() > worst.Besides())) worst = use;
  }
  if (worst.peak >= 0) (*heap)[benchmark.name] = worst;
  return Fault{};
}

// How many runs make a sample of at least seconds.
int BatchFor(Benchmark* benchmark, double seconds) {
  const double start = NowSeconds();
  RunAndRelease(benchmark->path, *benchmark->input);
  const double once = NowSeconds() - start;
  return std::max(1, static_cast<int>(seconds / std::max(once, 1e-7)));
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Every benchmark once per round, in a new random order each round.
void RunRounds(std::vector<Benchmark*>* ready, int rounds) {
  std::mt19937 random(12345);
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(ready->begin(), ready->end(), random);
    for (Benchmark* benchmark : *ready) {
      const double start = NowSeconds();
      for (int n = 0; n < benchmark->batch; ++n) RunAndRelease(benchmark->path, *benchmark->input);
      benchmark->samples.push_back((NowSeconds() - start) * 1e9 / benchmark->batch);
    }
    std::cerr << "round " << round + 1 << " of " << rounds << " done\n";
  }
}

std::vector<std::string> Notes(const Options& options, const std::vector<FilterModule>& modules,
                               const std::string& allocatorNote, const std::string& corpusNote,
                               bool systemMapped) {
  std::vector<std::string> notes;
  notes.push_back(std::string("libpng ") + png_get_libpng_ver(nullptr) + ", zlib " + zlibVersion() +
#if VX_HAVE_SPNG
                  ", libspng " + std::to_string(SPNG_VERSION_MAJOR) + "." +
                  std::to_string(SPNG_VERSION_MINOR) + "." + std::to_string(SPNG_VERSION_PATCH) +
                  " (" VX_SPNG_ORIGIN ")" +
#else
                  ", libspng not built (on Linux: libspng-dev missing; for Windows: not in the "
                  "dependency prefix of scripts/setup-windows.sh)" +
#endif
#if VX_HAVE_STB
                  ", stb_image (Debian libstb-dev, built with this program's flags)"
#else
                  ", stb_image not built (libstb-dev missing on the build machine)"
#endif
  );
  std::string built = "build: " VX_BUILD_TYPE "; modules:";
  for (const std::string& module : options.modules) built += " " + module;
  notes.push_back(built);
  for (const FilterModule& module : modules) {
    if (!module.error.empty())
      notes.push_back("filter " + module.label + " unavailable: " + module.error);
  }
  if (!corpusNote.empty()) notes.push_back(corpusNote);
  if (!allocatorNote.empty()) notes.push_back(allocatorNote);
  notes.push_back(std::to_string(options.rounds) +
                  " rounds interleaved at random; each sample at least " +
                  std::to_string(static_cast<int>(options.sample * 1000)) + " ms");
  if (options.smoke)
    notes.push_back("smoke run: every path once on small inputs; the timings mean nothing");
  if (!HeapCounted())
    notes.push_back(
        "heap not measured: the allocation counter is glibc's, and off under the sanitizers and "
        "valgrind");
  if (!systemMapped)
    notes.push_back("posix-map is Linux's only: here the platform layer is the system's own");
  return notes;
}

std::string MakeInputFolder(const Options& options) {
  if (options.inputDir.empty()) return MakeTemporaryFolder();
  std::error_code error;
  std::filesystem::create_directories(options.inputDir, error);
  return error ? "" : options.inputDir;
}

void RemoveInputFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) std::cerr << "could not remove " << folder << ": " << error.message() << "\n";
}

// Loads every module given (FILE[=LABEL]); one alone is plain "filter".
std::vector<FilterModule> LoadModules(CModuleHost* host, const Options& options) {
  std::vector<FilterModule> modules;
  for (const std::string& argument : options.modules) {
    const size_t equals = argument.find('=');
    const std::string path = argument.substr(0, equals);
    std::string label;
    if (options.modules.size() > 1)
      label = equals == std::string::npos ? path : argument.substr(equals + 1);
    modules.push_back(LoadFilterModule(host, path, label));
  }
  return modules;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string usage;
  if (!ParseOptions(argc, argv, &options, &usage)) {
    std::cerr << "vxbench: " << usage << "\n";
    return 2;
  }
  const std::string allocatorNote = PinAllocator();
  const std::string inputDir = MakeInputFolder(options);
  if (inputDir.empty()) {
    std::cerr << "cannot make a folder for the inputs\n";
    return 2;
  }
  CModuleHost host(0);  // stops and unloads the modules at the end
  const std::vector<FilterModule> modules = LoadModules(&host, options);

  std::string corpusNote;
  std::vector<std::unique_ptr<CBenchInput>> inputs =
      MakeBenchInputs(options.corpusDir, &corpusNote);
  std::unique_ptr<CDecodePath> systemMap = MakeSystemMapPath();
  const bool systemMapped = systemMap != nullptr;
  std::vector<std::unique_ptr<CDecodePath>> paths = MakeDecodePaths(modules, std::move(systemMap));
  const std::regex filter(options.filter);
  std::vector<CBenchInput*> inputList;
  std::vector<Benchmark> benchmarks;
  for (auto& input : inputs) {
    inputList.push_back(input.get());
    for (auto& path : paths) {
      const std::string name = input->Name() + "/" + path->Name();
      if (!path->AppliesTo(*input) || !std::regex_search(name + "/", filter)) continue;
      benchmarks.push_back({name, input.get(), path.get(), 1, {}});
    }
  }
  std::vector<std::string> pathNames;
  for (auto& path : paths) pathNames.push_back(path->Name());
  std::map<std::string, HeapUse> heap;
  CResultTable table(inputList, pathNames, &heap,
                     Notes(options, modules, allocatorNote, corpusNote, systemMapped));
  table.SetTableFile(options.tableFile);

  // Each benchmark's first run is checked; a failure is reported and not
  // timed.
  std::set<std::string> failures;  // must-succeed paths that failed, wrong pixels
  std::vector<Benchmark*> ready;
  for (Benchmark& benchmark : benchmarks) {
    Fault fault;
    try {
      if (!benchmark.input->Prepare(inputDir)) {
        fault.text = "input not available: " + benchmark.input->Error();
      } else {
        fault = CheckFirstRun(benchmark, &heap);
        if (fault.text.empty()) benchmark.batch = BatchFor(&benchmark, options.sample);
      }
    } catch (const std::exception& e) {
      fault.text = e.what();
    }
    if (fault.text.empty()) {
      ready.push_back(&benchmark);
      continue;
    }
    std::cerr << benchmark.name << ": " << fault.text << "\n";
    table.SetError(benchmark.name, fault.text);
    if (benchmark.path->MustSucceed() || fault.wrongPixels || !benchmark.input->Error().empty())
      failures.insert(benchmark.name);
  }
  RunRounds(&ready, options.rounds);
  for (const Benchmark* benchmark : ready) {
    table.SetTiming(benchmark->name, Median(benchmark->samples),
                    *std::min_element(benchmark->samples.begin(), benchmark->samples.end()));
  }
  table.Write();
  if (!options.keepInputs) RemoveInputFolder(inputDir);

  if (benchmarks.empty()) {
    std::cerr << "no benchmark matched the filter\n";
    return 1;
  }
  if (!failures.empty()) {
    std::cerr << "\n" << failures.size() << " benchmark(s) failed:\n";
    for (const std::string& name : failures) std::cerr << "  " << name << "\n";
    return 1;
  }
  return 0;
}
