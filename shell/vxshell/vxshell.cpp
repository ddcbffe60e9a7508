// vxshell: a stand-in for the desktop shell. Loads image modules through
// their entry points and hands files to the filters they register: decode
// writes the bitmaps it is handed to BMP or PNG files, check goes through a
// theme's folders and reports what each file gives (ThemeCheck.h).
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FileList.h"
#include "FilteredBitmap.h"
#include "ModuleHost.h"
#include "ModuleLoader.h"
#include "ReportPage.h"
#include "SectionWriter.h"
#include "ThemeCheck.h"
#include "vxapi.h"
#include "win32.h"

namespace {

const char kUsage[] =
    "usage: vxshell [--module FILE]... decode INPUT OUTPUT [INPUT OUTPUT]...\n"
    "       vxshell [--module FILE]... check [--all] [--report DIR] [--module FILE]... PATH...\n"
    "\n"
    "Loads the image modules (by default " VXSHELL_MODULE_NAME " from beside this program)\n"
    "and hands files to the filters they register for the files' extensions.\n"
    "\n"
    "decode writes the bitmap of each INPUT to OUTPUT: a 32-bit BMP holding the\n"
    "bitmap's bytes when OUTPUT ends in .bmp, an RGBA PNG when it ends in .png.\n"
    "Prints \"INPUT: W x H, BPP bpp\" for each decoded file.\n"
    "\n"
    "check goes through each PATH, a file or a folder with every file below it\n"
    "(entries in byte order of their names), and prints one line per file:\n"
    "  PATH: W x H, 32 bpp, opaque     (every pixel's alpha byte is 255)\n"
    "  PATH: W x H, 32 bpp, alpha      (some pixel's is not)\n"
    "  PATH: error CODE: TEXT          (the filter raised CTextException)\n"
    "  PATH: error: TEXT               (it failed another way)\n"
    "then \"N files, D decoded, F failed (code C: n, ..., other: n), S skipped\":\n"
    "N files were handed to a filter, S had no filter for their extension and\n"
    "were skipped. --all hands every file to the \"png\" filter, which goes by\n"
    "content. --report DIR writes DIR/index.html, a page showing every decoded\n"
    "picture (written beside it as PNG, alpha kept), the failures and the summary.\n"
    "On a terminal, standard error shows how many files are done.\n"
    "\n"
    "Exit status: 0 when every file was decoded (and written), 1 when a module,\n"
    "a file, a folder or a filter failed, 2 on a usage error (for check, also a\n"
    "PATH that names nothing).\n";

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
  bool check = false;  // the check command, else decode
  std::vector<Job> jobs;
  bool allFiles = false;
  std::string reportFolder;  // empty: no report
  std::vector<std::string> paths;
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

int UsageError() {
  std::fputs(kUsage, stderr);
  return 2;
}

// decode's INPUT OUTPUT pairs, from argv[i] on. Returns -1 to go on, or the
// exit status.
int ParseDecode(int i, int argc, char** argv, Options* options) {
  const int rest = argc - i;
  if (rest < 2 || rest % 2 != 0) return UsageError();
  for (; i + 1 < argc; i += 2) {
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

// check's options and PATHs, from argv[i] on ("--" ends the options).
int ParseCheck(int i, int argc, char** argv, Options* options) {
  options->check = true;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--all") {
      options->allFiles = true;
    } else if ((arg == "--report" || arg == "--module") && i + 1 < argc) {
      if (arg == "--report") options->reportFolder = argv[++i];
      if (arg == "--module") options->modules.push_back(argv[++i]);
    } else if (arg.rfind("-", 0) == 0) {
      return UsageError();
    } else {
      break;
    }
  }
  if (i == argc) return UsageError();
  options->paths.assign(argv + i, argv + argc);
  return -1;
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
    if (arg != "--module" || i + 1 == argc) break;
    options->modules.push_back(argv[++i]);
  }
  if (i < argc && std::strcmp(argv[i], "decode") == 0)
    return ParseDecode(i + 1, argc, argv, options);
  if (i < argc && std::strcmp(argv[i], "check") == 0) return ParseCheck(i + 1, argc, argv, options);
  return UsageError();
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

// Decodes one file with its filter and writes it out; the bitmap is deleted
// afterwards, as the shell deletes the bitmaps it is handed.
bool RunJob(const Job& job) {
  const VX_IMAGE_FILTER filter = FindImageFilterForFile(job.input.c_str());
  if (filter == nullptr) {
    std::fprintf(stderr, "%s: no image filter is registered for this file's extension\n",
                 job.input.c_str());
    return false;
  }
  const CFilteredBitmap bitmap(filter, job.input);
  if (!bitmap.IsDecoded()) {
    std::fprintf(stderr, "%s: %s\n", job.input.c_str(), bitmap.Failure().c_str());
    return false;
  }
  std::string error;
  const bool written = job.kind == OutputKind::Bmp
                           ? WriteSectionAsBmp(bitmap.Section(), job.output, &error)
                           : WriteSectionAsPng(bitmap.Section(), job.output, &error);
  if (!written) {
    std::fprintf(stderr, "%s: cannot write: %s\n", job.output.c_str(), error.c_str());
    return false;
  }
  std::printf("%s: %s\n", job.input.c_str(), bitmap.Description().c_str());
  return true;
}

bool RunDecode(const Options& options) {
  bool ok = true;
  for (const Job& job : options.jobs) ok = RunJob(job) && ok;
  return ok;
}

// Checks the files, writes the report when asked for, and prints the
// summary last.
bool RunCheck(const Options& options, const CFileList& files) {
  for (const std::string& error : files.Errors())
    std::fprintf(stderr, "vxshell: %s\n", error.c_str());
  bool ok = files.Errors().empty();
  std::unique_ptr<CReportPage> report;
  std::string error;
  if (!options.reportFolder.empty()) {
    report = std::make_unique<CReportPage>(options.reportFolder);
    if (!report->Open(&error)) {
      std::fprintf(stderr, "vxshell: %s\n", error.c_str());
      return false;
    }
  }
  CThemeCheck check(options.allFiles, report.get());
  ok = check.Run(files.Files()) && ok;
  const std::string summary = check.Tally().Summary();
  if (report && !report->Write(options.paths, summary, &error)) {
    std::fprintf(stderr, "vxshell: %s\n", error.c_str());
    ok = false;
  }
  std::printf("%s\n", summary.c_str());
  return ok && check.Tally().Failed() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int status = ParseArguments(argc, argv, &options);
  if (status >= 0) return status;
  if (options.modules.empty()) options.modules.push_back(DefaultModule());
  CFileList files;
  for (const std::string& path : options.paths) {
    if (!files.Add(path)) {
      std::fprintf(stderr, "vxshell: %s: no such file or folder\n", path.c_str());
      return 2;
    }
  }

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
    ok = options.check ? RunCheck(options, files) : RunDecode(options);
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
