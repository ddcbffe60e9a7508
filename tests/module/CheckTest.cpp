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
#include <filesystem>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "ShellRun.h"
#include "ThemeFolder.h"

namespace {

using fixtures::Bytes;
using fixtures::ThemeFile;

// What check prints for the theme's files below root, in their order.
std::string ExpectedLines(const std::string& root, const std::vector<ThemeFile>& files,
                          bool allFiles) {
  std::string lines;
  for (const ThemeFile& file : files) {
    const std::string& line = allFiles ? file.lineAll : file.line;
    if (!line.empty()) lines += root + "/" + file.name + ": " + line + "\n";
  }
  return lines;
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
      {"unknown option --quiet", {"check", "--quiet", root}},
      {"unknown option --quiet", {"check", root, "--quiet"}},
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
      RunShell(dir, {"check", none, root + "/alpha.png", "--report", dir.File("a/b/c")});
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
  const std::string dangling = root + "/dangling.png: error 4: Decoder error: Opening " + root +
                               "/dangling.png failed; a link to nothing: gone.png\n";
  const std::string loop = ": error 3: Decoder error: Opening " + root;
  const std::string lines =
      root + "/alias.png: 3 x 2, 32 bpp, alpha; link to icons/real.png\n" + dangling + root +
      "/folder.png: skipped: a link to a folder, not opened\n" + root +
      "/icons/real.png: 3 x 2, 32 bpp, alpha\n" + root + "/loop-a.png" + loop +
      "/loop-a.png failed; a link in a loop: loop-b.png\n" + root + "/loop-b.png" + loop +
      "/loop-b.png failed; a link in a loop: loop-a.png\n";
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
  const std::string page = ReadText(dir.File("report/index.html"));
  EXPECT_NE(page.find("<td class=\"file\">" + root +
                      "/icons</td><td>&ndash;</td><td>cannot "
                      "read the folder: Permission denied</td>"),
            std::string::npos);
  EXPECT_NE(page.find("other: 1"), std::string::npos);
}

// A name Windows refuses fails on every system, with the reason; a name
// beyond ASCII is checked and warned about.
TEST(Check, FailsNamesWindowsRefuses) {
  struct Case {
    std::string name;  // below the theme folder
    std::string line;  // after "PATH: "
  };
  const std::string refuses = "error: Windows refuses this name: ";
  const std::string decoded = "3 x 2, 32 bpp, alpha";
  const Case cases[] = {
      {"lt<gt>.png", refuses + "it holds the character <"},
      {"a:b.png", refuses + "it holds the character :"},
      {"what?.png", refuses + "it holds the character ?"},
      {"star*.png", refuses + "it holds the character *"},
      {"pipe|.png", refuses + "it holds the character |"},
      {"say \"hi\".png", refuses + "it holds the character \""},
      {"tab\t.png", refuses + "it holds the control character 0x09"},
      {"con.png", refuses + "\"con\" is the name of a device"},
      {"Com1.icon.png", refuses + "\"Com1\" is the name of a device"},
      {"LPT9.png", refuses + "\"LPT9\" is the name of a device"},
      {"nul/inside.png", refuses + "\"nul\" is the name of a device"},
      {"dots./inside.png", refuses + "\"dots.\" ends in a dot"},
      {"space /inside.png", refuses + "\"space \" ends in a space"},
      // Names that only look like a device's.
      {"com0.png", decoded},
      {"console.png", decoded},
      {"lpt10.png", decoded},
      {"caf\xC3\xA9.png",
       decoded + "; warning: the name has characters beyond ASCII; the shell opens it only on "
                 "a Windows system whose code page holds them"},
  };
  TempDir dir;
  const Bytes png =
      fixtures::PngBytes(fixtures::kPngWidth, fixtures::kPngHeight, fixtures::PngRgba());
  std::vector<const Case*> order;
  for (const Case& c : cases) {
    const std::string path = dir.File("theme/" + c.name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    dir.Write("theme/" + c.name, png);
    order.push_back(&c);
  }
  std::sort(order.begin(), order.end(),
            [](const Case* a, const Case* b) { return a->name < b->name; });
  std::string expected;
  for (const Case* c : order) expected += dir.File("theme/" + c->name) + ": " + c->line + "\n";
  const ShellRun run = RunShell(dir, {"check", dir.File("theme")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, expected + "17 files, 4 decoded, 13 failed (other: 13), 0 skipped\n");
  // A command-line file by its own name only: the folders above it are the
  // user's, not the theme's.
  const ShellRun named =
      RunShell(dir, {"check", dir.File("theme/nul/inside.png"), dir.File("theme/con.png")});
  EXPECT_EQ(named.out, dir.File("theme/nul/inside.png") + ": " + decoded + "\n" +
                           dir.File("theme/con.png") + ": " + refuses +
                           "\"con\" is the name of a device\n"
                           "2 files, 1 decoded, 1 failed (other: 1), 0 skipped\n");
}

}  // namespace
