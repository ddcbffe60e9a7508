// The check command with the built module: its lines, summary and exit
// status over a theme folder and over entries that are not plain files
// (links, loops, FIFOs, folders it cannot read, names Windows refuses), its
// usage, and its progress on a terminal (ReportTest.cpp: the report;
// ReportBrowserTest.cpp: the page in a browser).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ReportOutline.h"
#include "ShellRun.h"
#include "ThemeFolder.h"
#include "module/Fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::ThemeFile;

// What check prints for the theme's files below root, in their order.
std::string ExpectedLines(const std::string& root, const std::vector<ThemeFile>& files,
                          bool allFiles) {
  std::string lines;
  for (const ThemeFile& file : files) {
    const std::string& line = allFiles ? file.lineAll : file.line;
    if (!line.empty())
      lines +=
          root + "/" + file.name + ": " + line + (file.note.empty() ? "" : "; " + file.note) + "\n";
  }
  return lines;
}

// The RGBA picture of the fixtures as a PNG file's bytes.
Bytes Picture() {
  return fixtures::PngBytes(fixtures::kPngWidth, fixtures::kPngHeight, fixtures::PngRgba());
}

TEST(Check, PrintsALinePerFileInByteOrderAndTheSummary) {
  TempDir dir;
  const std::vector<ThemeFile> files = fixtures::ThemeFiles();
  const std::string root = fixtures::WriteTheme(dir, files);
  struct Case {
    std::vector<std::string> args;
    bool allFiles;
    const char* summary;
  };
  const Case cases[] = {
      {{"check", root},
       false,
       "7 files, 4 decoded, 3 failed (code 2: 1, code 6: 1, code 8: 1), 2 skipped\n"},
      {{"check", "--all", root},
       true,
       "8 files, 4 decoded, 4 failed (code 2: 1, code 6: 1, code 8: 2), 1 skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allFiles ? "--all" : "by extension");
    const ShellRun run = RunShell(dir, c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, ExpectedLines(root, files, c.allFiles) + c.summary);
    // Not a terminal: no progress; and every bitmap was deleted.
    EXPECT_EQ(run.err, "");
  }
}

TEST(Check, ExitsWithZeroWhenEveryFileDecodes) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  // A file and a folder named with its separator: paths are built without a
  // second one.
  const ShellRun run = RunShell(dir, {"check", root + "/alpha.png", root + "/icons/"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, root + "/alpha.png: 3 x 2, 32 bpp, alpha\n" + root +
                         "/icons/nearly.png: 2 x 2, 32 bpp, alpha\n"
                         "2 files, 2 decoded, 0 failed, 1 skipped\n");
  EXPECT_EQ(run.err, "");
}

// A usage error names the problem on its first line, then the usage.
TEST(Check, UsageErrorsSayWhatIsWrongAndExitWithTwo) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  struct Case {
    const char* problem;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"check needs a PATH", {"check"}},
      {"check needs a PATH", {"check", "--all"}},
      {"--report needs a value", {"check", root, "--report"}},
      {"check needs a PATH", {"check", "--report", dir.File("report")}},
      {"unknown option --verbose", {"check", "--verbose", root}},
      {"unknown option --verbose", {"check", root, "--verbose"}},
      {"--report needs a folder", {"check", "--report=", root}},
      {"--force goes with --report", {"check", "--force", root}},
      {"--module needs a value", {"--module"}},
      {"no command given", {}},
      {"unknown command show", {"show", root}},
      {"decode takes pairs of INPUT and OUTPUT", {"decode", root}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    const ShellRun run = RunShell(dir, c.args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), std::string("vxshell: ") + c.problem);
    EXPECT_NE(run.err.find("\nusage: vxshell"), std::string::npos);
  }
  for (const std::vector<std::string>& help :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"check", "--help"},
        std::vector<std::string>{"check", root, "-h"}}) {
    const ShellRun run = RunShell(dir, help);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("usage: vxshell", 0), 0u);
    // The module it would load, found beside it in the build.
    const std::string shell = VX_SHELL_FILE;
    EXPECT_NE(run.out.find("; here " + shell.substr(0, shell.rfind('/') + 1) + "vximppng.so)"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");
  }
}

// Options may follow the PATHs; a PATH that names nothing is a failure line
// and the other PATHs are still checked; one file is "1 file".
TEST(Check, GoesOnPastAPathThatNamesNothing) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  const std::string none = dir.File("none");
  const ShellRun run =
      RunShell(dir, {"check", none, root + "/alpha.png", "--report=" + dir.File("a/b/c")});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, none + ": error: no such file or folder\n" + root +
                         "/alpha.png: 3 x 2, 32 bpp, alpha\n"
                         "2 files, 1 decoded, 1 failed (other: 1), 0 skipped\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.File("a/b/c/index.html")));
  const ShellRun one = RunShell(dir, {"check", root + "/alpha.png"});
  EXPECT_EQ(one.status, 0);
  EXPECT_NE(one.out.find("\n1 file, 1 decoded, 0 failed, 0 skipped\n"), std::string::npos);
}

// --quiet leaves out all but the failures and the summary.
TEST(Check, QuietPrintsOnlyTheFailuresAndTheSummary) {
  TempDir dir;
  const std::vector<ThemeFile> files = fixtures::ThemeFiles();
  const std::string root = fixtures::WriteTheme(dir, files);
  std::string failures;
  std::istringstream lines(ExpectedLines(root, files, false));
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": error") != std::string::npos) failures += line + "\n";
  }
  for (const char* quiet : {"--quiet", "-q"}) {
    const ShellRun run = RunShell(dir, {"check", quiet, root});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, failures +
                           "7 files, 4 decoded, 3 failed (code 2: 1, code 6: 1, code 8: 1), 2 "
                           "skipped\n");
  }
}

// The JSON output against README's list of its fields (check_json.py), and
// a few objects exactly.
TEST(Check, JsonLinesHoldTheDocumentedFields) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  std::filesystem::create_symlink("gone.png", root + "/dangling.png");
  std::filesystem::create_symlink("alpha.png", root + "/alias.png");
  ASSERT_EQ(mkfifo((root + "/pipe.png").c_str(), 0600), 0);
  dir.Write("theme/caf\xE9 \"x\".png", Picture());  // not UTF-8, and a quote
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--quiet"}}) {
    std::vector<std::string> args = {"check", "--json", root};
    args.insert(args.end(), options.begin(), options.end());
    const ShellRun run = RunShell(dir, args);
    SCOPED_TRACE(run.out);
    EXPECT_EQ(run.status, 1);
    dir.Write("json.txt", run.out);
    std::vector<std::string> check = {"-B", VX_SOURCE_DIR "/tests/shell/check_json.py",
                                      VX_SOURCE_DIR "/README.md", dir.File("json.txt"), "1"};
    check.insert(check.end(), options.begin(), options.end());
    const ShellRun valid = RunCaptured(dir, VX_PYTHON_FILE, check);
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
  }
  const std::string out = RunShell(dir, {"check", "--json", root}).out;
  const std::string lines[] = {
      "{\"path\": \"" + root +
          "/alias.png\", \"result\": \"decoded\", \"code\": null, \"text\": null, \"note\": "
          "null, \"size\": {\"width\": 3, \"height\": 2}, \"alpha\": true, \"link\": "
          "\"alpha.png\", \"warning\": null}\n",
      "{\"path\": \"" + root +
          "/caf\\\\xE9 \\\"x\\\".png\", \"result\": \"failed\", \"code\": null, \"text\": "
          "\"Windows refuses this name: it holds the character \\\"\", \"note\": null, "
          "\"size\": null, \"alpha\": null, \"link\": null, \"warning\": \"warning: the name "
          "has characters beyond ASCII; the shell opens it only on a Windows system whose code "
          "page holds them\"}\n",
      "{\"path\": \"" + root + "/dangling.png\", \"result\": \"failed\", \"code\": 4, " +
          "\"text\": \"" + Printed(OpeningFailedText(root + "/dangling.png")) +
          "\", \"note\": \"a link to nothing\", \"size\": null, \"alpha\": "
          "null, \"link\": \"gone.png\", \"warning\": null}\n",
      "{\"path\": \"" + root +
          "/pipe.png\", \"result\": \"skipped\", \"code\": null, \"text\": \"a FIFO, not "
          "opened\", \"note\": null, \"size\": null, \"alpha\": null, \"link\": null, "
          "\"warning\": null}\n",
      "{\"files\": 10, \"decoded\": 5, \"failed\": 5, \"failed_by_code\": {\"2\": 1, \"4\": 1, "
      "\"6\": 1, \"8\": 1}, \"failed_other\": 1, \"skipped\": 3, \"exit\": 1, \"message\": "
      "null}\n",
  };
  for (const std::string& line : lines) EXPECT_NE(out.find(line), std::string::npos) << line << out;
}

// Runs vxshell with standard output to outPath and standard error on a
// terminal of its own; returns what the terminal showed.
std::string RunOnTerminal(const std::vector<std::string>& args, const std::string& outPath,
                          int* status) {
  int terminal = -1, child_side = -1;
  if (openpty(&terminal, &child_side, nullptr, nullptr, nullptr) != 0) return "no terminal";
  std::vector<char*> argv{const_cast<char*>(VX_SHELL_FILE)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
    dup2(child_side, STDERR_FILENO);
    close(terminal);
    execv(VX_SHELL_FILE, argv.data());
    _exit(127);
  }
  close(child_side);
  std::string shown;
  char buffer[512];
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  close(terminal);
  int wait = 0;
  *status =
      child > 0 && waitpid(child, &wait, 0) == child && WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  return shown;
}

TEST(Check, ShowsProgressOnATerminalOnly) {
  TempDir dir;
  const std::vector<ThemeFile> files = fixtures::ThemeFiles();
  const std::string root = fixtures::WriteTheme(dir, files);
  int status = -1;
  const std::string shown =
      RunOnTerminal({"check", "--report", dir.File("report"), root}, dir.File("out.txt"), &status);
  EXPECT_EQ(status, 1) << shown;
  // Counted as the summary counts, the skipped file left out; cleared at the
  // end.
  EXPECT_NE(shown.find("checked 1/7 files"), std::string::npos) << shown;
  EXPECT_NE(shown.find("checked 7/7 files"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("/8 files"), std::string::npos) << shown;
  EXPECT_EQ(shown.back(), '\r');
  EXPECT_EQ(shown.find(root), std::string::npos) << "a file's line went to the terminal";
  EXPECT_EQ(ReadText(dir.File("out.txt")),
            ExpectedLines(root, files, false) +
                "7 files, 4 decoded, 3 failed (code 2: 1, code 6: 1, code 8: 1), 2 skipped\n");
  EXPECT_EQ(ReadText(dir.File("report/index.html")).find("/7 files"), std::string::npos);
}

// How a test stops a run: by closing the pipe its standard output goes to
// (SIGPIPE), by closing its terminal (SIGHUP), or by SIGTERM.
enum class Stop { ClosePipe, CloseTerminal, Terminate };

// Waits (at most 10 s) until the process sleeps in a wait of the kernel, as
// a writer to a full terminal does.
void WaitUntilBlocked(pid_t process) {
  const std::string proc = "/proc/" + std::to_string(process);
  for (int i = 0; i < 1000; ++i) {
    const std::string stat = ReadText(proc + "/stat");
    const size_t state = stat.rfind(") ");
    if (state != std::string::npos && stat[state + 2] == 'S' &&
        ReadText(proc + "/wchan") == "wait_woken")
      return;
    usleep(10000);
  }
}

// Runs vxshell with args, standard error to errPath, standard output to a
// pipe or a terminal of its own that the test reads; stops it once it has
// printed a few lines. Returns its exit status, and what it printed in out.
int RunAndStop(Stop stop, const std::vector<std::string>& args, const std::string& errPath,
               std::string* out) {
  std::vector<char*> argv{const_cast<char*>(VX_SHELL_FILE)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int reader = -1;
  pid_t child = -1;
  if (stop == Stop::CloseTerminal) {
    child = forkpty(&reader, nullptr, nullptr, nullptr);  // the terminal is the child's own
  } else {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    child = fork();
    if (child == 0) dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    reader = ends[0];
  }
  if (child == 0) {
    if (reader >= 0) close(reader);  // else the pipe would never lose its reader
    dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
    execv(VX_SHELL_FILE, argv.data());
    _exit(127);
  }
  char buffer[256];
  bool stopped = false;
  for (ssize_t n; reader >= 0 && (n = read(reader, buffer, sizeof buffer)) > 0;) {
    out->append(buffer, static_cast<size_t>(n));
    if (stopped || std::count(out->begin(), out->end(), '\n') < 20) continue;
    stopped = true;
    // A terminal hung up while the run writes to it may fail that write
    // before the signal comes: closed once the run waits for room on it,
    // it sends SIGHUP first.
    if (stop == Stop::CloseTerminal) WaitUntilBlocked(child);
    if (stop != Stop::Terminate) {
      close(reader);
      reader = -1;
    } else {
      kill(child, SIGTERM);  // and read on to the end
    }
  }
  if (reader >= 0) close(reader);
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                               : -1;
}

// A signal stops the run between two files with 128 + its number; the
// report is not made (nor the folders on the way to it), and the summary of
// what was checked comes last: on standard error when standard output went
// with the signal.
TEST(Check, ASignalEndsTheRunWithItsNumberAndTheSummary) {
  TempDir dir;
  const Bytes png = fixtures::PngBytes(4, 4, fixtures::SolidRgba(4, 4, 10, 20, 30, 255));
  std::filesystem::create_directories(dir.File("many"));
  // More lines than a pipe or a terminal holds, so that the run waits for
  // its reader.
  for (int i = 0; i < 1500; ++i) dir.Write("many/picture-" + std::to_string(i) + ".png", png);
  struct Case {
    Stop stop;
    const char* signal;
    int status;
  };
  const Case cases[] = {
      {Stop::ClosePipe, "SIGPIPE", 141},
      {Stop::CloseTerminal, "SIGHUP", 129},
      {Stop::Terminate, "SIGTERM", 143},
  };
  const std::regex summary("([0-9]+) files, \\1 decoded, 0 failed, 0 skipped\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    std::string out;
    const int status = RunAndStop(
        c.stop, {"check", "--report", dir.File("made/on/the/way/report"), dir.File("many")},
        dir.File("stderr.txt"), &out);
    EXPECT_EQ(status, c.status);
    const std::string err = ReadText(dir.File("stderr.txt"));
    const std::string message =
        "vxshell: interrupted by " + std::string(c.signal) + "; the report was not written\n";
    ASSERT_EQ(err.rfind(message, 0), 0u) << err;
    std::smatch counts;
    const std::string last = c.stop == Stop::Terminate
                                 ? out.substr(out.rfind('\n', out.size() - 2) + 1)
                                 : err.substr(message.size());
    ASSERT_TRUE(std::regex_match(last, counts, summary)) << last;
    EXPECT_LT(std::stoi(counts[1]), 1500);
    EXPECT_FALSE(std::filesystem::exists(dir.File("made"))) << "a folder made on the way is left";
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      EXPECT_EQ(entry.path().filename().string().find(".partial"), std::string::npos);
  }
}

// Entries that are not plain files, each with the line it must get: what
// the module says of a link that leads nowhere (the shell's call fails the
// same way), a link to a file checked under its own name and marked, and
// what is never opened (a FIFO would block the run) skipped with the reason.
TEST(Check, GivesEveryEntryALine) {
  TempDir dir;
  const std::string root = dir.File("theme");
  std::filesystem::create_directories(root + "/icons");
  const Bytes png =
      fixtures::PngBytes(fixtures::kPngWidth, fixtures::kPngHeight, fixtures::PngRgba());
  dir.Write("theme/icons/real.png", png);
  std::filesystem::create_symlink("icons/real.png", root + "/alias.png");
  std::filesystem::create_symlink("gone.png", root + "/dangling.png");
  std::filesystem::create_symlink("loop-b.png", root + "/loop-a.png");
  std::filesystem::create_symlink("loop-a.png", root + "/loop-b.png");
  std::filesystem::create_directory_symlink("icons", root + "/folder.png");
  ASSERT_EQ(mkfifo((root + "/pipe.png").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((root + "/pipe").c_str(), 0600), 0);
  // A link the filter cannot open: its line, with its code and note.
  const auto unopened = [&root](const char* name, int32_t code, const std::string& note) {
    const std::string path = root + "/" + name;
    return path + ": " + ErrorLine(code, OpeningFailedText(path)) + "; " + note + "\n";
  };
  const std::string dangling =
      unopened("dangling.png", DERR_OPEN_FAILED, "a link to nothing: gone.png");
  const std::string lines = root + "/alias.png: 3 x 2, 32 bpp, alpha; link to icons/real.png\n" +
                            dangling + root +
                            "/folder.png: skipped: a link to a folder, not opened\n" + root +
                            "/icons/real.png: 3 x 2, 32 bpp, alpha\n" +
                            unopened("loop-a.png", DERR_NO_PATH, "a link in a loop: loop-b.png") +
                            unopened("loop-b.png", DERR_NO_PATH, "a link in a loop: loop-a.png");
  const std::string fifo = ": skipped: a FIFO, not opened\n";
  const std::string summary = "5 files, 2 decoded, 3 failed (code 3: 2, code 4: 1), 3 skipped\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {"by extension", {"check", root}, lines + root + "/pipe.png" + fifo + summary},
      {"--all",
       {"check", "--all", root},
       lines + root + "/pipe" + fifo + root + "/pipe.png" + fifo + summary},
      // Named on the command line, the same.
      {"named",
       {"check", root + "/dangling.png", root + "/pipe.png"},
       dangling + root + "/pipe.png" + fifo +
           "1 file, 0 decoded, 1 failed (code 4: 1), 1 skipped\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShellRun run = RunShell(dir, c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

TEST(Check, AFolderItCannotReadIsAFailure) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  std::filesystem::permissions(root + "/icons", std::filesystem::perms::none);
  const ShellRun run =
      RunShellWithPermissions(dir, {"check", "--report", dir.File("report"), root});
  std::filesystem::permissions(root + "/icons", std::filesystem::perms::owner_all);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(
      run.out.find("\n" + root + "/icons: error: cannot read the folder: Permission denied\n"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\n7 files, 3 decoded, 4 failed (code 2: 1, code 6: 1, code 8: 1, "
                         "other: 1), 1 skipped\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");
  // The last of the failures: the one without a code.
  const outline::Outline report(dir, dir.File("report"));
  const std::vector<outline::Record> rows = report.Of("row", "failures.html");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(std::vector<std::string>(rows.back().begin() + 2, rows.back().end()),
            (std::vector<std::string>{root + "/icons", "\xE2\x80\x93",
                                      "cannot read the folder: Permission denied"}));
  EXPECT_NE(report.Of("summary", "index.html")[0][0].find("other: 1"), std::string::npos);
}

// A folder that can be listed but not entered: each of its entries, whatever
// its name, is a failure (the shell can open none of them), as is a PATH
// below it.
TEST(Check, AnEntryWhoseStatusCannotBeReadIsAFailure) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  std::filesystem::permissions(root + "/icons", std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
  const ShellRun run = RunShellWithPermissions(dir, {"check", root, root + "/icons/nearly.png"});
  std::filesystem::permissions(root + "/icons", std::filesystem::perms::owner_all);
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string denied = ": error: its status cannot be read: Permission denied\n";
  for (const char* name : {"/icons/nearly.png", "/icons/up"}) {
    EXPECT_NE(run.out.find("\n" + root + name + denied), std::string::npos) << run.out;
  }
  EXPECT_NE(run.out.find("\n9 files, 3 decoded, 6 failed (code 2: 1, code 6: 1, code 8: 1, "
                         "other: 3), 1 skipped\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");
}

// A PATH that is a link to a folder is the user's choice and is followed,
// with or without a separator after it; links below it are still not.
TEST(Check, FollowsALinkToAFolderNamedAsAPath) {
  TempDir dir;
  const std::vector<ThemeFile> files = fixtures::ThemeFiles();
  fixtures::WriteTheme(dir, files);
  const std::string link = dir.File("mytheme");
  std::filesystem::create_directory_symlink("theme", link);
  for (const std::string& path : {link, link + "/"}) {
    SCOPED_TRACE(path);
    const ShellRun run = RunShell(dir, {"check", path});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, ExpectedLines(link, files, false) +
                           "7 files, 4 decoded, 3 failed (code 2: 1, code 6: 1, code 8: 1), 2 "
                           "skipped\n");
  }
}

// A run that checked nothing (no name with a filter's extension) fails and
// says so; a PATH named on the command line gets a line even so.
TEST(Check, ARunThatChecksNothingFails) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("drawings"));
  dir.Write("drawings/close.svg", std::string("<svg/>"));
  dir.Write("drawings/theme.ini", std::string("[theme]"));
  const ShellRun run =
      RunShell(dir, {"check", dir.File("drawings"), dir.File("drawings/close.svg")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, dir.File("drawings/close.svg") +
                         ": skipped: no image filter for its extension\n"
                         "0 files, 0 decoded, 0 failed, 3 skipped\n");
  EXPECT_EQ(run.err,
            "vxshell: nothing was checked: no entry under the PATHs has an extension a filter is "
            "registered for (--all hands every file to the \"png\" filter)\n");
}

// A file a test writes below a folder, and the line check prints for it
// after "PATH: ".
struct NamedFile {
  std::string name;
  Bytes bytes;
  std::string line;
};

// Writes the files below dir/folder; returns check's lines for them, in byte
// order of their names.
std::string WriteFiles(const TempDir& dir, const std::string& folder,
                       const std::vector<NamedFile>& files) {
  std::vector<const NamedFile*> order;
  for (const NamedFile& file : files) {
    const std::string path = dir.File(folder + "/" + file.name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    dir.Write(folder + "/" + file.name, file.bytes);
    order.push_back(&file);
  }
  std::sort(order.begin(), order.end(),
            [](const NamedFile* a, const NamedFile* b) { return a->name < b->name; });
  std::string lines;
  for (const NamedFile* file : order)
    lines += dir.File(folder + "/" + file->name) + ": " + file->line + "\n";
  return lines;
}

// A name Windows refuses fails on every system, with the reason; a name
// beyond ASCII is checked and warned about.
TEST(Check, FailsNamesWindowsRefuses) {
  const std::string refuses = "error: Windows refuses this name: ";
  const std::string decoded = "3 x 2, 32 bpp, alpha";
  const std::string spaces = " is the name of a device, as Windows drops the spaces before the dot";
  const Bytes png = Picture();
  const std::vector<NamedFile> files = {
      {"lt<gt>.png", png, refuses + "it holds the character <"},
      {"a:b.png", png, refuses + "it holds the character :"},
      {"what?.png", png, refuses + "it holds the character ?"},
      {"star*.png", png, refuses + "it holds the character *"},
      {"pipe|.png", png, refuses + "it holds the character |"},
      {"say \"hi\".png", png, refuses + "it holds the character \""},
      {"tab\t.png", png, refuses + "it holds the control character 0x09"},
      {"con.png", png, refuses + "\"con\" is the name of a device"},
      {"Com1.icon.png", png, refuses + "\"Com1\" is the name of a device"},
      {"LPT9.png", png, refuses + "\"LPT9\" is the name of a device"},
      {"nul/inside.png", png, refuses + "\"nul\" is the name of a device"},
      {"dots./inside.png", png, refuses + "\"dots.\" ends in a dot"},
      {"space /inside.png", png, refuses + "\"space \" ends in a space"},
      // Windows drops a final dot or space, so these are .png files there.
      {"trail.png.", png, refuses + "\"trail.png.\" ends in a dot"},
      {"space.png ", png, refuses + "\"space.png \" ends in a space"},
      // A device's name is one with spaces before the dot too.
      {"aux .png", png, refuses + "\"aux \"" + spaces},
      {"COM1 .png", png, refuses + "\"COM1 \"" + spaces},
      {"con  .png", png, refuses + "\"con  \"" + spaces},
      {"prn .backup.png", png, refuses + "\"prn \"" + spaces},
      // Names that only look like a device's.
      {"com0.png", png, decoded},
      {"console.png", png, decoded},
      {"lpt10.png", png, decoded},
      {"aux x.png", png, decoded},
      {"caf\xC3\xA9.png", png,
       decoded + "; warning: the name has characters beyond ASCII; the shell opens it only on "
                 "a Windows system whose code page holds them"},
  };
  TempDir dir;
  const std::string expected = WriteFiles(dir, "theme", files);
  const ShellRun run = RunShell(dir, {"check", dir.File("theme")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, expected + "24 files, 5 decoded, 19 failed (other: 19), 0 skipped\n");
  // A command-line file by its own name only: the folders above it are the
  // user's, not the theme's.
  const ShellRun named =
      RunShell(dir, {"check", dir.File("theme/nul/inside.png"), dir.File("theme/con.png")});
  EXPECT_EQ(named.out, dir.File("theme/nul/inside.png") + ": " + decoded + "\n" +
                           dir.File("theme/con.png") + ": " + refuses +
                           "\"con\" is the name of a device\n"
                           "2 files, 1 decoded, 1 failed (other: 1), 0 skipped\n");
}

// A path below the theme's folder that, after the folder a shell installs
// it in (taken as 100 characters), would pass Windows' 259: counted in the
// characters Windows counts, not in bytes.
TEST(Check, WarnsOfAPathTooLongForTheInstallFolder) {
  const std::string decoded = "3 x 2, 32 bpp, alpha";
  const std::string beyond =
      "; warning: the name has characters beyond ASCII; the shell opens it only on a Windows "
      "system whose code page holds them";
  const std::string warning =
      "; warning: 160 characters below the theme's folder; in an install folder of 100 the path "
      "would be 260, past Windows' limit of 259 for the shell's ANSI paths";
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
  const Bytes png = Picture();
  const std::vector<NamedFile> files = {
      {"long/" + std::string(150, 'x') + ".png", png, decoded},
      {"long/" + std::string(151, 'y') + ".png", png, decoded + warning},
      {accents + "/" + accents.substr(0, 110) + ".png", png, decoded + beyond + warning},
  };
  TempDir dir;
  const std::string expected = WriteFiles(dir, "theme", files);
  const ShellRun run = RunShell(dir, {"check", dir.File("theme")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, expected + "3 files, 3 decoded, 0 failed, 0 skipped\n");
}

// Where the module's text leaves the author guessing, a note from the bytes:
// where a file cut short ends and what was being read, what a file the
// filter cannot decode is. Content nothing tells apart gets none.
TEST(Check, NotesSayWhereAFileEndsAndWhatItIs) {
  TempDir dir;
  Bytes noise(16 * 16 * 4);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
  const Bytes png = fixtures::PngBytes(16, 16, noise);
  const size_t idatEnd = 33 + 12 + GetBe32(&png[33]);
  const auto head = [](const Bytes& bytes, size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
  };
  const auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
  const Bytes bitmap = BmpFile(24, 4, 4).Data(Bytes(48, 0x40)).Bytes();
  const Bytes indexed = BmpFile(8, 2, 2).Palette(256).Data(Bytes(8, 1)).Bytes();
  const std::string readError =
      ErrorLine(DERR_FORMAT, DecoderErrorText(kPngReadErrorText)) + "; the file ends after ";
  const std::string endOfData =
      ErrorLine(DERR_FORMAT, DecoderErrorText(kUnexpectedEndText)) + "; the file ends after ";
  const std::string unsupported =
      ErrorLine(DERR_UNSUPPORTED, DecoderErrorText(kTypeNotCompiledText));
  const std::string unknown = ErrorLine(DERR_UNRECOGNISED, DecoderErrorText(kUnknownFileTypeText));
  const std::string decodes = "; the filter decodes only PNG files and Windows bitmaps";
  const std::vector<NamedFile> files = {
      {"png-signature.png", head(png, 5), readError + "5 bytes, inside the 8-byte PNG signature"},
      {"png-chunk.png", head(png, 36),
       readError + "36 bytes, inside the 8-byte header of a chunk at byte 33"},
      {"png-rows.png", head(png, 100),
       readError + "100 bytes, inside the IDAT chunk (image data) at byte 33, which needs " +
           std::to_string(idatEnd)},
      {"bmp-file-header.png", head(bitmap, 10),
       endOfData + "10 bytes, inside the 14-byte file header"},
      {"bmp-info-header.png", head(bitmap, 30),
       endOfData + "30 bytes, inside the 40-byte info header at byte 14"},
      {"bmp-colours.png", head(indexed, 100),
       endOfData +
           "100 bytes, inside the colour table of 256 entries at byte 54, which needs 1078"},
      {"bmp-rows.png", head(bitmap, 54 + 2 * 12 + 5),
       endOfData + "83 bytes, inside the pixels at byte 54: 2 of 4 rows of 12 bytes are whole, "
                   "and all need 102"},
      {"bmp-gap-rows.png", head(BmpFile(24, 4, 4).Gap(10).Data(Bytes(48, 0x40)).Bytes(), 93),
       endOfData + "93 bytes, inside the pixels at byte 64: 2 of 4 rows of 12 bytes are whole, "
                   "and all need 112"},  // the pixels at bfOffBits, after a gap
      {"bmp-rgb16-rows.png",
       head(BmpFile(16, 4, 4)
                .Compression(3)
                .Masks({0xF800, 0x07E0, 0x001F})
                .Data(Bytes(32, 1))
                .Bytes(),
            77),
       endOfData + "77 bytes, inside the pixels at byte 66: 1 of 4 rows of 8 bytes are whole, "
                   "and all need 98"},  // 5-6-5, its masks after the info header
      {"bmp-run-length.png",
       BmpFile(8, 2, 2).Compression(1).ClrUsed(2).Palette(2).Data({2, 1}).Bytes(),
       endOfData + "64 bytes, inside the run-length pixel data at byte 62, before its "
                   "end-of-picture code"},  // RLE8, a run and no end
      {"jpeg.png", fixtures::Jpeg(), unsupported + "; the file is a JPEG picture" + decodes},
      {"tiff.png", fixtures::Tiff(), unsupported + "; the file is a TIFF picture" + decodes},
      {"tga.png", fixtures::Tga(), unsupported + "; the file is a TGA picture" + decodes},
      {"pict.png", fixtures::Pict(), unsupported + "; the file is a PICT picture" + decodes},
      {"svg.png", text("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n"),
       unknown + "; the file is an SVG drawing (XML text)" + decodes},
      {"xml.png", text("<?xml version=\"1.0\"?><theme/>"),
       unknown + "; the file is an XML document" + decodes},
      {"html.png", text("\xEF\xBB\xBF <!DOCTYPE html><html></html>"),
       unknown + "; the file is an HTML page" + decodes},
      {"notes.png", text("Theme icons are generated: run make icons before packaging.\n"),
       unknown + "; the file is text, beginning \"Theme icons are generated: run make icon...\"" +
           decodes},
      {"gif.png", text("GIF89a\x01\x00\x01\x00"),
       unknown + "; the file is a GIF picture" + decodes},
      {"icon.png", Bytes{0, 0, 1, 0, 1, 0, 16, 16},
       unknown + "; the file is a Windows icon (ICO)" + decodes},
      {"binary.png", Bytes{0x01, 0x02, 0x03, 0x04, 0xFE}, unknown},
      {"empty.png", Bytes(),
       ErrorLine(DERR_FILE_ACCESS, OpeningFailedText(dir.File("theme/empty.png"))) +
           "; the file is empty"},
  };
  const std::string expected = WriteFiles(dir, "theme", files);
  const ShellRun run = RunShell(dir, {"check", dir.File("theme")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, expected +
                         "22 files, 0 decoded, 22 failed (code 2: 10, code 5: 1, code 6: 4, "
                         "code 8: 7), 0 skipped\n");
}

}  // namespace
