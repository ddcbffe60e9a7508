// vxshell: a stand-in for the desktop shell. Loads image modules through
// their entry points, decodes files with the filters they register and writes
// the bitmaps it is handed to BMP or PNG files.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FilterCall.h"
#include "ModuleHost.h"
#include "ModuleLoader.h"
#include "SectionWriter.h"
#include "vxapi.h"
#include "win32.h"

namespace {

const char kUsage[] =
    "usage: vxshell [--module FILE]... decode INPUT OUTPUT [INPUT OUTPUT]...\n"
    "\n"
    "Loads the image modules (by default " VXSHELL_MODULE_NAME " from beside this program),\n"
    "decodes each INPUT with the filter registered for its extension and writes\n"
    "the bitmap to OUTPUT: a 32-bit BMP holding the bitmap's bytes when OUTPUT\n"
    "ends in .bmp, an RGBA PNG when it ends in .png. Prints\n"
    "\"INPUT: W x H, BPP bpp\" for each decoded file.\n"
    "\n"
    "Exit status: 0 when every file was decoded and written, 1 when a module,\n"
    "a file or a filter failed, 2 on a usage error.\n";

// The value the shell stores in its record for modules to pass on: its API
// version, 1.0.
constexpr uint32_t kShellRecordValue = 0x00010000;

const char kModuleName[] = VXSHELL_MODULE_NAME;

enum class OutputKind { Bmp, Png };

struct Job {
  std::string input;
  std::string output;
  OutputKind kind;
};

struct Options {
  std::vector<std::string> modules;
  std::vector<Job> jobs;
};

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t length = std::strlen(suffix);
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char a = static_cast<unsigned char>(text[text.size() - length + i]);
    const unsigned char b = static_cast<unsigned char>(suffix[i]);
    if (std::tolower(a) != std::tolower(b)) return false;
  }
  return true;
}

// Parses the command line. Returns -1 to go on, or the exit status.
int ParseArguments(int argc, char** argv, Options* options) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg != "--module") break;
    if (++i == argc) break;
    options->modules.push_back(argv[i]);
  }
  const int rest = argc - i - 1;
  if (i >= argc || std::strcmp(argv[i], "decode") != 0 || rest < 2 || rest % 2 != 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (++i; i + 1 < argc; i += 2) {
    const std::string output = argv[i + 1];
    OutputKind kind;
    if (EndsWith(output, ".bmp")) {
      kind = OutputKind::Bmp;
    } else if (EndsWith(output, ".png")) {
      kind = OutputKind::Png;
    } else {
      std::fprintf(stderr, "vxshell: %s: the output name must end in .bmp or .png\n",
                   output.c_str());
      return 2;
    }
    options->jobs.push_back({argv[i], output, kind});
  }
  return -1;
}

// The module built or installed with this program: beside it, or in the
// module folder of an installed tree.
std::string DefaultModule() {
  const std::string dir = ProgramFolder();
  if (dir.empty()) return kModuleName;
  const std::string beside = dir + kModuleName;
  const std::string installed = dir + VXSHELL_INSTALLED_MODULE_DIR "/" + kModuleName;
  if (!IsReadableFile(beside) && IsReadableFile(installed)) return installed;
  return beside;
}

// Drops the final line feed of the exception texts.
std::string WithoutFinalLineFeed(const char* text) {
  std::string line(text);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// Writes the section behind bitmap to the job's output. Returns false with a
// message printed.
bool WriteOutput(const Job& job, HBITMAP bitmap) {
  DIBSECTION section;
  if (GetObjectA(bitmap, sizeof section, &section) != static_cast<int>(sizeof section) ||
      section.dsBm.bmBits == nullptr) {
    std::fprintf(stderr, "%s: the filter returned no DIB section\n", job.input.c_str());
    return false;
  }
  if (section.dsBmih.biBitCount != 32) {
    std::fprintf(stderr, "%s: the filter returned a %d-bit section; only 32 bits are written\n",
                 job.input.c_str(), section.dsBmih.biBitCount);
    return false;
  }
  std::string error;
  const bool written = job.kind == OutputKind::Bmp
                           ? WriteSectionAsBmp(section, job.output, &error)
                           : WriteSectionAsPng(section, job.output, &error);
  if (!written) {
    std::fprintf(stderr, "%s: cannot write: %s\n", job.output.c_str(), error.c_str());
    return false;
  }
  const int width = static_cast<int>(section.dsBmih.biWidth);
  const int height = static_cast<int>(section.dsBmih.biHeight);
  std::printf("%s: %d x %d, %d bpp\n", job.input.c_str(), width, height < 0 ? -height : height,
              section.dsBmih.biBitCount);
  return true;
}

// Decodes one file with its filter and writes it out. The shell owns the
// bitmap it is handed and deletes it.
bool RunJob(const Job& job) {
  const VX_IMAGE_FILTER filter = FindImageFilterForFile(job.input.c_str());
  if (filter == nullptr) {
    std::fprintf(stderr, "%s: no image filter is registered for this file's extension\n",
                 job.input.c_str());
    return false;
  }
  const FilterResult result = CallImageFilter(filter, job.input.c_str());
  if (result.outcome == VX_FILTER_FAILED) {
    std::fprintf(stderr, "%s: error %d: %s\n", job.input.c_str(), result.code,
                 WithoutFinalLineFeed(result.text.c_str()).c_str());
    return false;
  }
  if (result.outcome != VX_FILTER_DECODED) {
    std::fprintf(stderr, "%s: the filter raised an exception of an unknown type\n",
                 job.input.c_str());
    return false;
  }
  HBITMAP bitmap = result.bitmap;
  if (bitmap == nullptr) {
    std::fprintf(stderr, "%s: the filter returned no bitmap\n", job.input.c_str());
    return false;
  }
  const bool written = WriteOutput(job, bitmap);
  DeleteObject(bitmap);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int status = ParseArguments(argc, argv, &options);
  if (status >= 0) return status;
  if (options.modules.empty()) options.modules.push_back(DefaultModule());

  bool ok = true;
  {
    CModuleHost host(kShellRecordValue);
    for (const std::string& module : options.modules) {
      std::string error;
      if (!host.Load(module, &error)) {
        std::fprintf(stderr, "vxshell: %s: %s\n", module.c_str(), error.c_str());
        return 1;
      }
    }
    for (const Job& job : options.jobs) ok = RunJob(job) && ok;
  }

  // Every bitmap handed over was deleted and every module is unloaded: the
  // process should hold no GDI object any more.
  const DWORD alive = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (alive != 0) {
    std::fprintf(stderr, "vxshell: %u GDI objects still alive\n", static_cast<unsigned>(alive));
    ok = false;
  }
  std::fflush(stdout);
  return ok ? 0 : 1;
}
