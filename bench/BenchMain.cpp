// The benchmark program: decodes every input along every path side by side in
// one process and prints a table of medians, ratios and heap use.
//
// Own options (the rest go to Google Benchmark):
//   --smoke           one quick run of the small inputs, every path, no timing
//                     worth reading; fails when a path fails or decodes wrongly
//   --vx_table=FILE   also write the table to FILE
//   --vx_inputs=DIR   write the generated inputs into DIR and keep them
//                     (default: a temporary folder, removed at the end)
//   --vx_corpus=DIR   the third-party corpus (default: the build's VX_CORPUS_DIR)
//   --vx_module=FILE  the module to load (default: the one built with this program)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BenchInput.h"
#include "DecodePaths.h"
#include "PosixMapPath.h"
#include "ResultTable.h"
#include "support/HeapCounter.h"

#if VX_HAVE_SPNG
#include <spng.h>
#endif

namespace {

struct Options {
  bool smoke = false;
  std::string tableFile;
  std::string inputDir;
  bool keepInputs = false;
  std::string corpusDir = VX_CORPUS_DIR;
  std::string modulePath = VX_MODULE_PATH;
};

// Everything the benchmark functions share.
struct BenchState {
  std::string inputDir;
  std::map<std::string, HeapUse> heap;     // by benchmark name
  std::set<std::string> checked;           // benchmarks whose first run was checked
  std::set<std::string> failures;          // must-succeed paths that failed
  std::map<const CBenchInput*, Bytes> references;  // bare libpng's pixels of corpus files
};

BenchState g_State;

bool TakeOption(const char* arg, const char* name, std::string* value) {
  const size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
  *value = arg + n + 1;
  return true;
}

// Takes our own options out of argv, leaving Google Benchmark's.
Options ParseOptions(int* argc, char** argv) {
  Options options;
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--smoke") == 0) {
      options.smoke = true;
    } else if (TakeOption(arg, "--vx_table", &options.tableFile) ||
               TakeOption(arg, "--vx_corpus", &options.corpusDir) ||
               TakeOption(arg, "--vx_module", &options.modulePath)) {
    } else if (TakeOption(arg, "--vx_inputs", &options.inputDir)) {
      options.keepInputs = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
  argv[kept] = nullptr;
  return options;
}

bool HasFlag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, std::strlen(name)) == 0) return true;
  }
  return false;
}

// The pixels a 32-bit decode of input must give.
const Bytes* Reference(const CBenchInput& input) {
  if (!input.Expected().empty()) return &input.Expected();
  auto it = g_State.references.find(&input);
  if (it == g_State.references.end())
    it = g_State.references.emplace(&input, BareLibpngPixels(input.FileBytes())).first;
  return &it->second;
}

// One file's first run: one untimed warm-up call, a check of its pixels,
// then one call under the heap counter (into *heap). Returns an error text
// or "".
std::string CheckFile(const CBenchInput& input, CDecodePath* path, HeapUse* heap) {
  DecodeResult result = path->Run(input);
  const std::string mismatch =
      ComparePixels(input, *path, result, [&input]() -> const Bytes& { return *Reference(input); });
  path->Release(result);
  if (!mismatch.empty()) return "wrong pixels: " + mismatch;
  if (CHeapCounter::Exact()) {
    const int64_t before = CHeapCounter::InUse();
    CHeapCounter::ResetPeak();
    result = path->Run(input);
    const int64_t held = CHeapCounter::InUse() - before;
    path->Release(result);
    *heap = HeapUse{CHeapCounter::Peak() - before, held};
  }
  return "";
}

// The first time a benchmark runs: CheckFile on the file, or on every file
// of a set (whose heap use is its worst file's). Returns an error text or "".
std::string CheckFirstRun(const CBenchInput& input, CDecodePath* path, const std::string& name) {
  std::vector<const CBenchInput*> files;
  for (const auto& member : input.Members()) files.push_back(member.get());
  if (files.empty()) files.push_back(&input);
  HeapUse worst{-1, 0};
  for (const CBenchInput* file : files) {
    HeapUse heap{-1, 0};
    const std::string error = CheckFile(*file, path, &heap);
    if (!error.empty()) return files.size() > 1 ? file->Name() + ": " + error : error;
    if (heap.peak >= 0 && (worst.peak < 0 || heap.Besides() > worst.Besides())) worst = heap;
  }
  if (worst.peak >= 0) g_State.heap[name] = worst;
  return "";
}

void RunPath(benchmark::State& state, CBenchInput* input, CDecodePath* path) {
  const std::string name = input->Name() + "/" + path->Name();
  if (!input->Prepare(g_State.inputDir)) {
    g_State.failures.insert(name);
    state.SkipWithError(("input not available: " + input->Error()).c_str());
    return;
  }
  if (g_State.checked.insert(name).second) {
    std::string error;
    try {
      error = CheckFirstRun(*input, path, name);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (!error.empty()) {
      if (path->MustSucceed()) g_State.failures.insert(name);
      g_State.checked.erase(name);  // fail every repetition the same way
      state.SkipWithError(error.c_str());
      return;
    }
  }
  for (auto _ : state) RunAndRelease(path, *input);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * input->OutputBytes());
}

// The fastest repetition: on a loaded machine the lower envelope moves less
// than the median, so the table shows the targets both ways.
double Fastest(const std::vector<double>& times) {
  return times.empty() ? 0 : *std::min_element(times.begin(), times.end());
}

std::string MakeInputFolder(const Options& options) {
  std::error_code error;
  if (!options.inputDir.empty()) {
    std::filesystem::create_directories(options.inputDir, error);
    return error ? "" : options.inputDir;
  }
  std::string pattern = (std::filesystem::temp_directory_path(error) / "vxbench-XXXXXX").string();
  if (error) return "";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return "";
  return buffer.data();
}

void RemoveInputFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) std::cerr << "could not remove " << folder << ": " << error.message() << "\n";
}

std::vector<std::string> Notes(const Options& options, const std::string& moduleError,
                               const std::string& corpusNote) {
  std::vector<std::string> notes;
  notes.push_back(std::string("libpng ") + png_get_libpng_ver(nullptr) + ", zlib " + zlibVersion() +
#if VX_HAVE_SPNG
                  ", libspng " + std::to_string(SPNG_VERSION_MAJOR) + "." +
                  std::to_string(SPNG_VERSION_MINOR) + "." + std::to_string(SPNG_VERSION_PATCH) +
#else
                  ", libspng not built (libspng-dev missing)" +
#endif
#if VX_HAVE_STB
                  ", stb_image (Debian libstb-dev, built with this program's flags)"
#else
                  ", stb_image not built (libstb-dev missing)"
#endif
  );
  notes.push_back("build: " VX_BUILD_TYPE "; module: " + options.modulePath);
  if (!moduleError.empty()) notes.push_back("filter path unavailable: " + moduleError);
  if (!corpusNote.empty()) notes.push_back(corpusNote);
  notes.push_back(
      "glibc malloc pinned to recycle freed memory (M_MMAP_THRESHOLD 32 MiB, M_TRIM_THRESHOLD "
      "1 GiB): every path gets warm heap memory for its output");
  if (options.smoke)
    notes.push_back("smoke run: every path once on small inputs; the timings mean nothing");
  if (!CHeapCounter::Exact())
    notes.push_back(
        "heap not measured: the allocation counter is off under the sanitizers and valgrind");
  return notes;
}

}  // namespace

// Keeps glibc's malloc in one steady state: blocks up to 32 MiB come from the
// heap and freed memory stays there. Otherwise glibc decides from the history
// of earlier calls whether a large block is recycled (zeroing 8 MiB costs
// about 0.2 ms) or fresh pages (several ms of page faults on a virtual
// machine), and that cost would land on whichever path happened to run next.
void PinAllocator() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

int main(int argc, char** argv) {
  Options options = ParseOptions(&argc, argv);
  PinAllocator();

  // --smoke: the small inputs once each, unless the caller chose otherwise.
  std::vector<std::string> extra;
  if (options.smoke) {
    if (!HasFlag(argc, argv, "--benchmark_filter"))
      extra.push_back("--benchmark_filter=(/icon-32|/basn3p04.png|/gray-gradient.png)");
    if (!HasFlag(argc, argv, "--benchmark_min_time")) extra.push_back("--benchmark_min_time=0.001");
    if (!HasFlag(argc, argv, "--benchmark_repetitions")) extra.push_back("--benchmark_repetitions=1");
  }
  std::vector<char*> args(argv, argv + argc);
  for (std::string& e : extra) args.push_back(&e[0]);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

  g_State.inputDir = MakeInputFolder(options);
  if (g_State.inputDir.empty()) {
    std::cerr << "cannot make a folder for the inputs\n";
    return 2;
  }
  CModuleHost host(0);  // stops and unloads the module at the end
  const FilterModule module = LoadFilterModule(&host, options.modulePath, "");
  const std::string& moduleError = module.error;

  std::string corpusNote;
  std::vector<std::unique_ptr<CBenchInput>> inputs = MakeBenchInputs(options.corpusDir, &corpusNote);
  std::vector<std::unique_ptr<CDecodePath>> paths = MakeDecodePaths({module}, MakePosixMapPath());
  std::vector<CBenchInput*> inputList;
  for (auto& input : inputs) {
    inputList.push_back(input.get());
    for (auto& path : paths) {
      if (!path->AppliesTo(*input)) continue;
      CBenchInput* in = input.get();
      CDecodePath* p = path.get();
      benchmark::RegisterBenchmark((input->Name() + "/" + path->Name()).c_str(),
                                   [in, p](benchmark::State& state) { RunPath(state, in, p); })
          ->UseRealTime()
          ->Unit(benchmark::kMicrosecond)
          ->ComputeStatistics("min", Fastest);
    }
  }

  std::vector<std::string> pathNames;
  for (auto& path : paths) pathNames.push_back(path->Name());
  CResultTable table(inputList, pathNames, &g_State.heap, Notes(options, moduleError, corpusNote));
  table.SetTableFile(options.tableFile);
  // The running commentary goes to standard error; standard output gets the
  // table alone.
  table.SetOutputStream(&std::cerr);
  const size_t ran = benchmark::RunSpecifiedBenchmarks(&table);
  benchmark::Shutdown();
  if (!options.keepInputs) RemoveInputFolder(g_State.inputDir);

  if (ran == 0) {
    std::cerr << "no benchmark matched the filter\n";
    return 1;
  }
  if (!g_State.failures.empty()) {
    std::cerr << "\n" << g_State.failures.size() << " benchmark(s) failed:\n";
    for (const std::string& name : g_State.failures) std::cerr << "  " << name << "\n";
    return 1;
  }
  return 0;
}
