// The check command with the built module: its lines, summary and exit
// status over a theme folder, its progress on a terminal, and the report
// page's text and pictures (ReportBrowserTest.cpp shows the page in a
// browser).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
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

// Every match of pattern's first group in text, in order.
std::vector<std::string> Matches(const std::string& text, const char* pattern) {
  std::vector<std::string> found;
  const std::regex expression(pattern);
  for (std::sregex_iterator it(text.begin(), text.end(), expression), end; it != end; ++it) {
    found.push_back((*it)[1]);
  }
  return found;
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
       "7 files, 4 decoded, 3 failed (code 2: 1, code 6: 1, code 8: 1), 1 skipped\n"},
      {{"check", "--all", root},
       true,
       "8 files, 4 decoded, 4 failed (code 2: 1, code 6: 1, code 8: 2), 0 skipped\n"},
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
                         "2 files, 2 decoded, 0 failed, 0 skipped\n");
  EXPECT_EQ(run.err, "");
}

TEST(Check, UsageErrorsExitWithTwo) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  const std::vector<std::string> bad[] = {
      {"check"},
      {"check", "--all"},
      {"check", "--report"},
      {"check", "--report", dir.File("report")},
      {"check", "--quiet", root},
      {"check", dir.File("none")},  // names nothing
      {"check", root, dir.File("none.png")},
  };
  for (const std::vector<std::string>& args : bad) {
    SCOPED_TRACE(args.back());
    const ShellRun run = RunShell(dir, args);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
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
  // Counted over every file found, the skipped one too; cleared at the end.
  EXPECT_NE(shown.find("checked 1/8 files"), std::string::npos) << shown;
  EXPECT_NE(shown.find("checked 8/8 files"), std::string::npos) << shown;
  EXPECT_EQ(shown.back(), '\r');
  EXPECT_EQ(shown.find(root), std::string::npos) << "a file's line went to the terminal";
  EXPECT_EQ(ReadText(dir.File("out.txt")),
            ExpectedLines(root, files, false) +
                "7 files, 4 decoded, 3 failed (code 2: 1, code 6: 1, code 8: 1), 1 skipped\n");
  EXPECT_EQ(ReadText(dir.File("report/index.html")).find("/8 files"), std::string::npos);
}

TEST(Report, HoldsEveryPictureAsTheFilterReturnedItAndEveryFailure) {
  TempDir dir;
  const std::vector<ThemeFile> files = fixtures::ThemeFiles();
  const std::string root = fixtures::WriteTheme(dir, files);
  const std::string report = dir.File("reports/theme");  // made with the folder on the way
  const std::string plain = RunShell(dir, {"check", root}).out;
  const ShellRun run = RunShell(dir, {"check", "--report", report, root});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, plain);
  EXPECT_EQ(run.err, "");

  const std::string page = ReadText(report + "/index.html");
  const std::vector<std::string> pictures = Matches(page, "<img src=\"([^\"]*)\"");
  const std::vector<std::string> names = Matches(page, "<span class=\"name\">([^<]*)</span>");
  const std::vector<std::string> kinds = Matches(page, "<span class=\"kind [a-z]+\">([a-z]+)<");
  const std::vector<std::string> rows = Matches(page, "<tr><td class=\"file\">(.*)</td></tr>");
  size_t picture = 0, row = 0;
  for (const ThemeFile& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = root + "/" + file.name;
    if (!file.rgba.empty()) {
      ASSERT_LT(picture, pictures.size());
      EXPECT_EQ(names[picture], path);
      EXPECT_EQ(kinds[picture], file.line.substr(file.line.rfind(' ') + 1));
      int width = 0, height = 0;
      EXPECT_EQ(fixtures::ReadPngRgba(report + "/" + pictures[picture], &width, &height),
                file.rgba);
      EXPECT_EQ(width, file.width);
      EXPECT_EQ(height, file.height);
      ++picture;
    } else if (!file.line.empty()) {
      ASSERT_LT(row, rows.size());
      const std::string code = file.line.substr(6, file.line.find(':') - 6);
      const std::string text = file.line.substr(file.line.find(": ") + 2);
      EXPECT_EQ(rows[row], path + "</td><td>" + code + "</td><td>" + text);
      ++row;
    }
  }
  EXPECT_EQ(picture, pictures.size());
  EXPECT_EQ(row, rows.size());
  EXPECT_NE(page.find("<p class=\"summary\">7 files, 4 decoded, 3 failed (code 2: 1, code 6: 1, "
                      "code 8: 1), 1 skipped</p>"),
            std::string::npos);
  // Nothing runs and nothing comes from elsewhere.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("://"), std::string::npos);
  EXPECT_EQ(page.find("url("), std::string::npos);
  EXPECT_EQ(page.find("@import"), std::string::npos);
}

// Names with the page's markup characters and bytes beyond ASCII, valid
// UTF-8 or not: printed unchanged, shown escaped.
TEST(Report, EscapesNames) {
  TempDir dir;
  const Bytes png =
      fixtures::PngBytes(fixtures::kPngWidth, fixtures::kPngHeight, fixtures::PngRgba());
  struct Name {
    std::string raw;
    std::string shown;
  };
  const Name cases[] = {
      {"a <b> & c.png", "a &lt;b&gt; &amp; c.png"},
      {"say \"hi\".png", "say &quot;hi&quot;.png"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA8.png", "caf&#xE9; &#x20AC; &#x1F3A8;.png"},
      {"caf\xE9.png", "caf\\xE9.png"},                                // a Latin-1 byte, not UTF-8
      {"\xC0\xAF\xED\xA0\x80.png", "\\xC0\\xAF\\xED\\xA0\\x80.png"},  // overlong, surrogate
      {"line\nbreak.png", "line\\x0Abreak.png"},
  };
  std::filesystem::create_directories(dir.File("names"));
  for (const Name& name : cases) dir.Write("names/" + name.raw, png);
  dir.Write("names/<refused> & \xE9.png", fixtures::Text());
  const std::string report = dir.File("report");
  const ShellRun run = RunShell(dir, {"check", "--report", report, dir.File("names")});
  EXPECT_EQ(run.status, 1) << run.err;
  const std::string page = ReadText(report + "/index.html");
  for (const Name& name : cases) {
    SCOPED_TRACE(name.shown);
    const std::string path = dir.File("names/" + name.raw);
    EXPECT_NE(run.out.find(path + ": 3 x 2, 32 bpp, alpha\n"), std::string::npos);
    const std::string shown = dir.File("names/" + name.shown);
    EXPECT_NE(page.find("<span class=\"name\">" + shown + "</span>"), std::string::npos);
    EXPECT_NE(page.find("alt=\"" + shown + "\""), std::string::npos);
  }
  EXPECT_NE(page.find("<td class=\"file\">" + dir.File("names/&lt;refused&gt; &amp; \\xE9.png")),
            std::string::npos);
  for (const char c : page) EXPECT_LT(static_cast<uint8_t>(c), 0x80) << "a raw byte in the page";
  for (const char* raw : {"<b>", "& c", "\"hi\"", "<refused>"}) {
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
}

TEST(Report, FailsClearlyWhenItCannotBeWritten) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  const std::string occupied = dir.Write("occupied", std::string("a file"));
  const ShellRun run = RunShell(dir, {"check", "--report", occupied, root + "/alpha.png"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find(occupied + ": cannot make the folder"), std::string::npos) << run.err;
}

}  // namespace
