// vxwinebench: times the Windows DLL on its own platform (under Wine, or on
// Windows). In one process, with the paths interleaved at random in every
// round, each input is decoded by the filter of each module given, through
// vxapi as the shell calls it, by the module's decoder linked into this
// program from memory, and by bare libpng of this program's static build with
// the same transformations: from the file opened and mapped, from the file
// read into a heap block (into a heap block, or into a section as the
// filter's output), and from memory; and the system's share of a decode is
// timed alone (opening and mapping the file, opening and reading it, making
// the output section or a block from malloc). An input is one file, or a
// theme's worth of icons decoded one after the other. Prints a table of
// medians and ratios.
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
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "AutoDecoder.h"
#include "BenchInput.h"
#include "DibSectionImage.h"
#include "FilterCall.h"
#include "ImageFiles.h"
#include "InputSource.h"
#include "ModuleHost.h"
#include "Pictures.h"
#include "TextException.h"
#include "support/BareLibpng.h"
#include "support/WholeFile.h"
#include "vxapi.h"

namespace {

struct InputFile {
  std::string path;
  Bytes bytes;
  int32_t width;
  int32_t height;
};

struct Input {
  std::string name;
  std::vector<InputFile> files;  // one, or a theme's icons
  size_t Bytes() const {
    size_t total = 0;
    for (const InputFile& file : files) total += file.bytes.size();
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

// A module started as the shell starts it, with the filter it registered.
struct Module {
  std::string label;
  VX_IMAGE_FILTER filter = nullptr;
};

// Loads and starts the module of argument (PATH[=LABEL]) through host, which
// keeps it loaded; the filter it registers is the latest for "png".
Module LoadModule(CModuleHost* host, const std::string& argument) {
  const size_t equals = argument.find('=');
  Module module;
  const std::string path = argument.substr(0, equals);
  module.label = equals == std::string::npos ? path : argument.substr(equals + 1);
  std::string error;
  if (!host->Load(path, &error)) Fail(path + ": " + error);
  module.filter = FindImageFilter("png");
  if (module.filter == nullptr) Fail(path + " registered no filter");
  return module;
}

InputFile WriteFile(const std::string& path, Bytes bytes) {
  const LibpngBlock block = DecodeWithBareLibpng(bytes.data(), bytes.size());
  std::free(block.bits);
  InputFile file{path, std::move(bytes), block.width, block.height};
  std::ofstream out(file.path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.bytes.data()),
            static_cast<std::streamsize>(file.bytes.size()));
  if (!out) Fail("cannot write " + file.path);
  return file;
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
std::vector<Input> MakeInputs(const std::string& folder) {
  std::vector<Input> inputs;
  std::string corpusNote;
  const std::string group = "png/";
  for (const auto& input : MakeBenchInputs("", &corpusNote)) {
    if (input->Name().compare(0, group.size(), group) != 0) continue;
    if (!input->Prepare(folder)) Fail(input->Name() + ": " + input->Error());
    inputs.push_back({input->Name().substr(group.size()),
                      {{input->Path(), input->FileBytes(), input->Width(), input->Height()}}});
  }
  Input theme{"theme-300-icons", {}};
  for (const auto& icons : kThemeIcons) {
    const Bytes bytes = EncodePng(MakeIcon(icons.size), PngKind::kRgba, false);
    for (int n = 0; n < icons.count; ++n) {
      theme.files.push_back(WriteFile(folder + "\\theme-" + std::to_string(icons.size) + "-" +
                                          std::to_string(n) + ".png",
                                      bytes));
    }
  }
  inputs.push_back(std::move(theme));
  return inputs;
}

// One way of decoding a file; returns the bottom-up BGRA pixels when asked
// to keep them (for the check against bare libpng), nothing otherwise. A
// floor does only a part of the filter's work and returns no pixels. An
// input of several files runs it on each in turn.
struct Path {
  std::string name;
  std::function<Bytes(const InputFile&, bool keep)> run;
  bool floor = false;
};

Bytes RunOnInput(const Path& path, const Input& input, bool keep) {
  Bytes pixels;
  for (const InputFile& file : input.files) {
    const Bytes some = path.run(file, keep);
    pixels.insert(pixels.end(), some.begin(), some.end());
  }
  return pixels;
}

// memset, called through a pointer the compiler cannot see through: it
// would drop the filling of a block that is freed right after.
void* (*volatile g_Fill)(void*, int, size_t) = std::memset;

size_t PixelBytes(const InputFile& file) { return static_cast<size_t>(file.width) * file.height * 4; }

// Section bytes of a bitmap handle, when asked to keep them; deletes it.
Bytes TakeSection(HBITMAP bitmap, bool keep) {
  Bytes pixels;
  if (keep) {
    DIBSECTION section = {};
    GetObjectA(bitmap, sizeof section, &section);
    const auto* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
    pixels.assign(bits, bits + section.dsBm.bmWidthBytes * section.dsBm.bmHeight);
  }
  DeleteObject(bitmap);
  return pixels;
}

// A 32-bit bottom-up section of width × height pixels, or null.
HBITMAP CreateSection(int32_t width, int32_t height, void** bits) {
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  return CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, bits,
                          nullptr, 0);
}

Bytes RunFilter(VX_IMAGE_FILTER filter, const InputFile& file, bool keep) {
  const FilterResult result = CallImageFilter(filter, file.path.c_str());
  if (result.outcome != VX_FILTER_DECODED) Fail(file.path + ": the filter failed: " + result.text);
  return TakeSection(result.bitmap, keep);
}

// The filter's work without the file: the module's decoder, linked into this
// program, on the bytes in memory.
Bytes RunDecoder(const InputFile& file, bool keep) {
  CAutoDecoder decoder;
  CInputSource source;
  source.Attach(file.path.c_str(), file.bytes.data(), static_cast<int32_t>(file.bytes.size()));
  std::unique_ptr<CDibSectionImage> image(new CDibSectionImage);
  try {
    decoder.Decode(&source, image.get(), 32);
  } catch (const CTextException& e) {
    Fail(file.path + ": the decoder failed: " + e.GetText());
  }
  source.Close();
  return TakeSection(image->DetachBitmap(), keep);
}

Bytes RunLibpng(const uint8_t* data, size_t size, bool keep) {
  const LibpngBlock block = DecodeWithBareLibpng(data, size);
  Bytes pixels;
  if (keep) pixels.assign(block.bits, block.bits + block.bytes);
  std::free(block.bits);
  return pixels;
}

// Bare libpng writing into a section, as the filter's output.
Bytes RunLibpngIntoSection(const uint8_t* data, size_t size, bool keep) {
  HBITMAP section = nullptr;
  const LibpngDestination destination{
      [](int32_t width, int32_t height, void* context) -> uint8_t* {
        void* bits = nullptr;
        *static_cast<HBITMAP*>(context) = CreateSection(width, height, &bits);
        return static_cast<uint8_t*>(bits);
      },
      [](uint8_t*, void* context) { DeleteObject(*static_cast<HBITMAP*>(context)); }, &section};
  DecodeWithBareLibpng(data, size, destination);
  return TakeSection(section, keep);
}

std::vector<Path> MakePaths(const std::vector<Module>& modules) {
  std::vector<Path> paths;
  for (const Module& module : modules) {
    const VX_IMAGE_FILTER filter = module.filter;
    paths.push_back({"filter " + module.label, [filter](const InputFile& file, bool keep) {
                       return RunFilter(filter, file, keep);
                     }});
  }
  paths.push_back({"decoder-mem", RunDecoder});
  paths.push_back({"libpng", [](const InputFile& file, bool keep) {
                     WholeFile mapped(file.path, WholeFile::Way::kMapped);
                     return RunLibpng(mapped.Data(), mapped.Size(), keep);
                   }});
  paths.push_back({"libpng-read", [](const InputFile& file, bool keep) {
                     WholeFile block(file.path, WholeFile::Way::kRead);
                     return RunLibpng(block.Data(), block.Size(), keep);
                   }});
  paths.push_back({"libpng-read-section", [](const InputFile& file, bool keep) {
                     WholeFile block(file.path, WholeFile::Way::kRead);
                     return RunLibpngIntoSection(block.Data(), block.Size(), keep);
                   }});
  paths.push_back({"libpng-mem", [](const InputFile& file, bool keep) {
                     return RunLibpng(file.bytes.data(), file.bytes.size(), keep);
                   }});
  // The system's share of the work: opening and mapping the file; opening it
  // and reading it into a heap block; creating a 32-bit section of the
  // picture's size, writing every pixel once and deleting it (the filter's
  // output); the same for a block from malloc (bare libpng's output).
  paths.push_back({"open-map",
                   [](const InputFile& file, bool) {
                     WholeFile mapped(file.path, WholeFile::Way::kMapped);
                     return Bytes();
                   },
                   true});
  paths.push_back({"open-read",
                   [](const InputFile& file, bool) {
                     WholeFile block(file.path, WholeFile::Way::kRead);
                     return Bytes();
                   },
                   true});
  paths.push_back({"section",
                   [](const InputFile& file, bool) {
                     void* bits = nullptr;
                     HBITMAP section = CreateSection(file.width, file.height, &bits);
                     if (section == nullptr) Fail("CreateDIBSection failed");
                     std::memset(bits, 0xFF, PixelBytes(file));
                     DeleteObject(section);
                     return Bytes();
                   },
                   true});
  paths.push_back({"malloc",
                   [](const InputFile& file, bool) {
                     void* block = std::malloc(PixelBytes(file));
                     if (block == nullptr) Fail("out of memory");
                     g_Fill(block, 0xFF, PixelBytes(file));
                     std::free(block);
                     return Bytes();
                   },
                   true});
  return paths;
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
size_t PathIndex(const std::vector<Path>& paths, const std::string& name) {
  for (size_t p = 0; p < paths.size(); ++p) {
    if (paths[p].name == name) return p;
  }
  Fail("no path " + name);
}

// Median milliseconds per decode, [input][path].
using Medians = std::vector<std::vector<double>>;

Medians Measure(const std::vector<Input>& inputs, const std::vector<Path>& paths, int rounds) {
  // Every path runs once to warm up, and every decoding path must give bare
  // libpng's pixels.
  const Path& reference = paths[PathIndex(paths, "libpng-mem")];
  for (const Input& input : inputs) {
    const Bytes expected = RunOnInput(reference, input, true);
    for (const Path& path : paths) {
      const Bytes pixels = RunOnInput(path, input, true);
      if (!path.floor && pixels != expected)
        Fail(input.name + ": " + path.name + " gives other pixels");
    }
  }
  // Small inputs are decoded several times in one sample, so that a sample
  // lasts about 10 ms whatever the input.
  std::vector<int> batches;
  for (const Input& input : inputs) {
    const double start = Now();
    RunOnInput(reference, input, false);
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
      for (int n = 0; n < batches[i]; ++n) RunOnInput(paths[p], inputs[i], false);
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
std::string Table(const std::vector<Input>& inputs, const std::vector<Path>& paths,
                  const Medians& medians, size_t filters, int rounds) {
  std::string header = "| input | file KB |";
  std::string rule = "|---|---:|";
  for (const Path& path : paths) {
    header += " " + path.name + " ms |";
    rule += "---:|";
  }
  const char* const compared[] = {"libpng", "libpng-read-section", "libpng-mem"};
  for (const char* name : compared) {
    header += std::string(" filter / ") + name + " |";
    rule += "---:|";
  }
  for (size_t f = 1; f < filters; ++f) {
    header += " " + paths[f].name + " / " + paths[0].name + " |";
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
    std::vector<Module> modules;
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

    const std::vector<Input> inputs = MakeInputs(inputFolder);
    const std::vector<Path> paths = MakePaths(modules);
    const std::string table =
        Table(inputs, paths, Measure(inputs, paths, rounds), modules.size(), rounds);
    std::fputs(table.c_str(), stdout);
    if (!outFile.empty()) std::ofstream(outFile, std::ios::binary) << table;
    for (const Input& input : inputs) {
      for (const InputFile& file : input.files) DeleteFileA(file.path.c_str());
    }
    RemoveDirectoryA(inputFolder.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vxwinebench: %s\n", e.what());
    return 1;
  }
}
