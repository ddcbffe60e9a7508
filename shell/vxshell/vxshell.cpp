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

#include "CheckOutput.h"
#include "FileList.h"
#include "FileSystem.h"
#include "FilteredBitmap.h"
#include "ModuleHost.h"
#include "ReportFolder.h"
#include "ReportPage.h"
#include "ReportRecords.h"
#include "SectionWriter.h"
#include "StopRequest.h"
#include "ThemeCheck.h"
#include "Win32Api.h"
#include "vxapi.h"

namespace {

const char kUsage[] =
    "usage: vxshell [--module FILE]... decode INPUT OUTPUT [INPUT OUTPUT]...\n"
    "       vxshell [--module FILE]... check [--all] [--quiet] [--json]\n"
    "                                  [--report DIR [--force]] PATH...\n"
    "\n"
    "Loads the image modules (by default " VXSHELL_MODULE_NAME
    ", the first found beside this program,\n"
    "in " VXSHELL_INSTALLED_MODULE_DIR
    " or one folder up; here %s)\n"
    "and hands files to the filters they register for the files' extensions.\n"
    "\n"
    "decode writes the bitmap of each INPUT to OUTPUT: a 32-bit BMP holding the\n"
    "bitmap's bytes when OUTPUT ends in .bmp, an RGBA PNG when it ends in .png.\n"
    "Prints \"INPUT: W x H, BPP bpp\" for each decoded file.\n"
    "\n"
    "check goes through each PATH, a file or a folder with every entry below it\n"
    "(names in byte order; a PATH that is a link to a folder is followed, links\n"
    "below it are not), and prints one line per entry a filter is registered\n"
    "for by its name as Windows reads it (with --all, per entry):\n"
    "  PATH: W x H, 32 bpp, opaque     (every pixel's alpha byte is 255)\n"
    "  PATH: W x H, 32 bpp, alpha      (some pixel's is not)\n"
    "  PATH: error CODE: TEXT          (the filter raised CTextException)\n"
    "  PATH: error: TEXT               (it failed another way, or the name is one\n"
    "                                   Windows refuses, the path is too long for\n"
    "                                   Windows, or the entry, its folder or PATH\n"
    "                                   cannot be read)\n"
    "  PATH: skipped: WHAT, not opened (a FIFO, socket, device, link to a folder,\n"
    "                                   a folder holding a report of this checker)\n"
    "with notes after \"; \" (what the file is or where it ends, links, names\n"
    "beyond ASCII or too long, sizes over the limit), then\n"
    "\"N files, D decoded, F failed (code C: n, ..., other: n), S skipped\".\n"
    "--all hands every entry to the \"png\" filter, which goes by content.\n"
    "--quiet prints only the failures and the summary.\n"
    "--json prints one JSON object per line instead: one per entry, the summary\n"
    "last (README.md lists their fields).\n"
    "--report DIR writes DIR/index.html, pages showing every decoded picture\n"
    "(written beside them as PNG, alpha kept) by folder, the failures and the\n"
    "summary; it replaces an earlier report there only once it is complete.\n"
    "--force: DIR may hold other files, which are kept under another name.\n"
    "Options may come anywhere (--report=DIR too); \"--\" ends them. On a\n"
    "terminal, standard error shows how many files are done.\n"
    "\n"
    "Exit status: 0 when every file was decoded (and the report written), 1 when\n"
    "a module, a file, a folder, a PATH, a filter or the report failed or nothing\n"
    "was checked, 2 on a usage error, 128 + the signal's number when a signal\n"
    "stopped the run (130 for Ctrl-C).\n";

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
  bool force = false;
  bool quiet = false;
  bool json = false;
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

// The module built or installed with this program: beside it, in the
// module folder of an installed tree, or one folder up (the Windows
// package keeps this program in tools/, below the module).
std::string DefaultModule() {
  const std::string dir = ProgramFolder();
  if (dir.empty()) return kModuleName;
  const std::string beside = dir + kModuleName;
  if (IsReadableFile(beside)) return beside;
  for (const std::string& other :
       {dir + VXSHELL_INSTALLED_MODULE_DIR "/" + kModuleName, dir + "../" + kModuleName}) {
    if (IsReadableFile(other)) return other;
  }
  return beside;
}

void PrintUsage(std::FILE* stream) { std::fprintf(stream, kUsage, DefaultModule().c_str()); }

// A usage error: what is wrong on one line, then the usage.
int UsageError(const std::string& problem) {
  std::fprintf(stderr, "vxshell: %s\n", problem.c_str());
  PrintUsage(stderr);
  return 2;
}

int Help() {
  PrintUsage(stdout);
  return 0;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// decode's INPUT OUTPUT pairs, from argv[i] on. Returns -1 to go on, or the
// exit status.
int ParseDecode(int i, int argc, char** argv, Options* options) {
  if (i < argc && IsHelp(argv[i])) return Help();
  const int rest = argc - i;
  if (rest < 2 || rest % 2 != 0) return UsageError("decode takes pairs of INPUT and OUTPUT");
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

// --report and --module, with their value as the next argument or after
// "=". Returns 0 when arg was one of them, 2 on a usage error, -1 when arg
// is another option.
int ParseValue(const std::string& arg, int* i, int argc, char** argv, Options* options) {
  const size_t equals = arg.find('=');
  const std::string option = arg.substr(0, equals);
  if (option != "--report" && option != "--module") return -1;
  std::string value;
  if (equals != std::string::npos) {
    value = arg.substr(equals + 1);
  } else if (*i + 1 == argc) {
    return UsageError(option + " needs a value");
  } else {
    value = argv[++*i];
  }
  if (value.empty())
    return UsageError(option + (option == "--report" ? " needs a folder" : " needs a file"));
  (option == "--report" ? options->reportFolder : options->modules.emplace_back()) = value;
  return 0;
}

// check's options and PATHs, from argv[i] on, in any order ("--" ends the
// options).
int ParseCheck(int i, int argc, char** argv, Options* options) {
  options->check = true;
  bool optionsEnded = false;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      options->paths.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (IsHelp(arg)) {
      return Help();
    } else if (arg == "--all") {
      options->allFiles = true;
    } else if (arg == "--force") {
      options->force = true;
    } else if (arg == "--quiet" || arg == "-q") {
      options->quiet = true;
    } else if (arg == "--json") {
      options->json = true;
    } else if (const int status = ParseValue(arg, &i, argc, argv, options); status >= 0) {
      if (status > 0) return status;
    } else {
      return UsageError("unknown option " + arg);
    }
  }
  if (options->paths.empty()) return UsageError("check needs a PATH");
  if (options->force && options->reportFolder.empty())
    return UsageError("--force goes with --report");
  return -1;
}

// Parses the command line. Returns -1 to go on, or the exit status.
int ParseArguments(int argc, char** argv, Options* options) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (IsHelp(arg)) return Help();
    if (arg != "--module" && arg.rfind("--module=", 0) != 0) break;
    const int status = ParseValue(arg, &i, argc, argv, options);
    if (status > 0) return status;
  }
  if (i == argc) return UsageError("no command given");
  if (std::strcmp(argv[i], "decode") == 0) return ParseDecode(i + 1, argc, argv, options);
  if (std::strcmp(argv[i], "check") == 0) return ParseCheck(i + 1, argc, argv, options);
  return UsageError(std::string(argv[i]).rfind('-', 0) == 0
                        ? "unknown option " + std::string(argv[i])
                        : "unknown command " + std::string(argv[i]));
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

// "checked N/TOTAL files" on standard error's line while the check runs, when
// that is a terminal; nothing of it goes to standard output or the report.
class CTerminalProgress : public CThemeCheck::CProgress {
 public:
  void Show(size_t done, size_t total) override {
    Clear();
    const std::string text = "checked " + std::to_string(done) + "/" + CCheckTally::Files(total);
    const int width = std::fprintf(stderr, "%s", text.c_str());
    m_Width = width > 0 ? static_cast<size_t>(width) : 0;
    std::fflush(stderr);
  }
  void Clear() override {
    if (m_Width == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(m_Width), "");
    std::fflush(stderr);
    m_Width = 0;
  }

 private:
  size_t m_Width = 0;  // characters of progress on the line
};

// How a run ended, beyond its tally: its exit status and why (empty: the
// tally says it all).
struct Ending {
  int status;
  std::string message;
};

// The ending of a run that checked every entry and wrote its report.
Ending Finished(const CCheckTally& tally) {
  if (tally.Checked() == 0)
    return {1,
            "nothing was checked: no entry under the PATHs has an extension a filter is "
            "registered for (--all hands every file to the \"png\" filter)"};
  return {tally.Failed() == 0 ? 0 : 1, ""};
}

// Checks the entries and writes the report when asked for; prints the
// summary last. Returns the exit status. A report that cannot be written
// ends the run, and the earlier report (if any) stays as it was.
int RunCheck(const Options& options) {
  CStopRequest::Catch();
  CFileList files;
  for (const std::string& path : options.paths) files.Add(path);
  std::unique_ptr<CReportFolder> folder;
  std::unique_ptr<CReportRecords> report;
  std::string error;
  if (!options.reportFolder.empty()) {
    folder = std::make_unique<CReportFolder>(options.reportFolder, options.force);
    if (!folder->Open(&error)) {
      std::fprintf(stderr, "vxshell: the report cannot be made: %s\n", error.c_str());
      return 1;
    }
    report = std::make_unique<CReportRecords>(folder->Scratch());
  }
  CTerminalProgress progress;
  const CCheckOutput output(options.json ? CCheckOutput::Format::Json : CCheckOutput::Format::Lines,
                            options.quiet);
  CThemeCheck check(options.allFiles, output, report.get(),
                    StandardErrorIsTerminal() ? &progress : nullptr);
  std::string note;
  bool ran = check.Run(files.Entries(), &error);
  int signal = CStopRequest::Signal();
  if (ran && report && signal == 0) {
    ran = report->Finish(&error) &&
          CReportPage(folder->Scratch(), *report).Write(options.paths, check.Tally(), &error);
    // A stop asked for after the report took its place comes too late.
    signal = CStopRequest::Signal();
    if (ran && signal == 0) ran = folder->Commit(&note, &error);
  }
  Ending ending = Finished(check.Tally());
  if (signal != 0) {
    ending = {128 + signal, std::string("interrupted by ") + CStopRequest::Name(signal) +
                                (report ? "; the report was not written" : "")};
  } else if (!ran && std::ferror(stdout)) {
    ending = {1, error + (report ? "; the report was not written" : "")};
  } else if (!ran) {
    ending = {1, "the report was not written: " + error};
  } else if (!note.empty()) {
    std::fprintf(stderr, "vxshell: %s\n", note.c_str());
  }
  if (!ending.message.empty()) std::fprintf(stderr, "vxshell: %s\n", ending.message.c_str());
  // With standard output gone (its reader or terminal), the summary goes
  // where it may still be read.
  const bool outputLost = CStopRequest::OutputLost() || std::ferror(stdout);
  output.Summary(outputLost ? stderr : stdout, check.Tally(), ending.status, ending.message);
  return ending.status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int parsed = ParseArguments(argc, argv, &options);
  if (parsed >= 0) return parsed;
  if (options.modules.empty()) options.modules.push_back(DefaultModule());

  int status = 0;
  {
    CModuleHost host(kShellRecordValue);
    for (const std::string& module : options.modules) {
      std::string error;
      if (!host.Load(module, &error)) {
        std::fprintf(stderr, "vxshell: %s: %s\n", module.c_str(), error.c_str());
        return 1;
      }
    }
    status = options.check ? RunCheck(options) : (RunDecode(options) ? 0 : 1);
  }

  // Every bitmap handed over was deleted and every module is unloaded: the
  // process should hold no GDI object any more.
  const DWORD alive = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (alive != 0) {
    std::fprintf(stderr, "vxshell: %u GDI objects still alive\n", static_cast<unsigned>(alive));
    if (status == 0) status = 1;
  }
  std::fflush(stdout);
  return status;
}
