// The check report: its pages' text and pictures, how it takes the place of
// an earlier one (never a mix of two runs, nothing of anyone else's
// removed), a write failure and an interrupt, and the notes beside a
// picture too large (ReportBrowserTest.cpp shows the pages in a browser).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "ReportOutline.h"
#include "ShellRun.h"
#include "ThemeFolder.h"
#include "module/Fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::ThemeFile;

// Every file below folder with its bytes, by path relative to it.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      contents[std::filesystem::relative(entry.path(), folder).string()] =
          ReadText(entry.path().string());
  }
  return contents;
}

// The names in folder that a run left behind beside its report.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".partial") != std::string::npos) found.push_back(name);
  }
  return found;
}

// The last line of text, without its line end: check's summary.
std::string LastLine(const std::string& text) {
  const size_t end = text.size() - (!text.empty() && text.back() == '\n' ? 1 : 0);
  const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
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

  const outline::Outline pages(dir, report);
  const std::vector<outline::Record> cards = pages.Of("card", "index.html");
  const std::vector<outline::Record> rows = pages.Of("row", "failures.html");
  // The cards by folder, each folder's in check order; the failures by
  // code, which is check order here.
  std::vector<ThemeFile> checked;
  std::copy_if(files.begin(), files.end(), std::back_inserter(checked),
               [](const ThemeFile& file) { return !file.line.empty(); });
  const auto folder = [](const ThemeFile& file) {
    return file.name.substr(0, file.name.rfind('/') + 1);
  };
  std::stable_sort(
      checked.begin(), checked.end(),
      [&folder](const ThemeFile& a, const ThemeFile& b) { return folder(a) < folder(b); });
  size_t card = 0, row = 0;
  for (const ThemeFile& file : checked) {
    SCOPED_TRACE(file.name);
    const std::string path = root + "/" + file.name;
    const size_t slash = path.rfind('/');
    ASSERT_LT(card, cards.size());
    // FOLDER NAME KIND SRC HREF TEXT, as check prints them here.
    const outline::Record& shown = cards[card++];
    EXPECT_EQ(shown[0], path.substr(0, slash));
    EXPECT_EQ(shown[1], path.substr(slash + 1));
    if (!file.rgba.empty()) {
      EXPECT_EQ(shown[2], file.line.substr(file.line.rfind(' ') + 1));
      EXPECT_EQ(shown[5], std::to_string(file.width) + " x " + std::to_string(file.height));
      int width = 0, height = 0;
      EXPECT_EQ(fixtures::ReadPngRgba(report + "/" + shown[3], &width, &height), file.rgba);
      EXPECT_EQ(width, file.width);
      EXPECT_EQ(height, file.height);
    } else {
      EXPECT_EQ(shown[2], "failed");
      EXPECT_EQ(shown[5], file.line + (file.note.empty() ? "" : "; " + file.note));  // as printed
      ASSERT_LT(row, rows.size());
      const std::string code = file.line.substr(6, file.line.find(':') - 6);
      const std::string text = file.line.substr(file.line.find(": ") + 2);
      const std::string note = file.note.empty() ? "" : "; " + file.note;
      EXPECT_EQ(rows[row], (outline::Record{"failures", "r" + std::to_string(row + 1), path, code,
                                            text + note}));
      ++row;
    }
  }
  EXPECT_EQ(card, cards.size());
  EXPECT_EQ(row, rows.size());
  // The views of pictures with alpha and of opaque ones: the same cards.
  for (const char* kind : {"alpha", "opaque"}) {
    SCOPED_TRACE(kind);
    std::vector<outline::Record> expected;
    std::copy_if(cards.begin(), cards.end(), std::back_inserter(expected),
                 [kind](const outline::Record& shown) { return shown[2] == kind; });
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(pages.Of("card", std::string(kind) + ".html"), expected);
  }
  // The summary is check's own line; its codes lead to their rows.
  EXPECT_EQ(pages.Of("summary", "index.html"), (std::vector<outline::Record>{{LastLine(run.out)}}));
  std::vector<std::string> codes;
  for (const outline::Record& link : pages.Of("link", "index.html")) {
    if (link[0] == "lt" && link[1].rfind("#code-", 0) == 0) codes.push_back(link[1]);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"#code-2", "#code-6", "#code-8"}));
  pages.ExpectLinksLead();
  // Nothing runs and nothing comes from elsewhere.
  for (const std::string& name : pages.Pages()) {
    SCOPED_TRACE(name);
    const std::string page = ReadText(report + "/" + name);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("://"), std::string::npos);
    EXPECT_EQ(page.find("url("), std::string::npos);
    EXPECT_EQ(page.find("@import"), std::string::npos);
  }
}

// Names with the page's markup characters and bytes beyond ASCII, valid
// UTF-8 or not: printed unchanged, escaped in an ASCII page so that a reader
// of it sees the name (those Windows refuses in the failures' table), bytes
// that are not UTF-8 and control characters as "\xNN".
TEST(Report, EscapesNames) {
  TempDir dir;
  const Bytes png =
      fixtures::PngBytes(fixtures::kPngWidth, fixtures::kPngHeight, fixtures::PngRgba());
  struct Name {
    std::string raw;
    std::string shown;  // what a reader of the page sees
    bool refused;
  };
  const Name cases[] = {
      {"a <b> & c.png", "a <b> & c.png", true},
      {"say \"hi\".png", "say \"hi\".png", true},
      {"line\nbreak.png", "line\\x0Abreak.png", true},
      {"this & that.png", "this & that.png", false},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA8.png",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA8.png", false},
      {"caf\xE9.png", "caf\\xE9.png", false},  // a Latin-1 byte, not UTF-8
      {"\xC0\xAF\xED\xA0\x80.png", "\\xC0\\xAF\\xED\\xA0\\x80.png", false},  // overlong, surrogate
  };
  std::filesystem::create_directories(dir.File("names"));
  for (const Name& name : cases) dir.Write("names/" + name.raw, png);
  const std::string report = dir.File("report");
  const ShellRun run = RunShell(dir, {"check", "--report", report, dir.File("names")});
  EXPECT_EQ(run.status, 1) << run.err;
  const outline::Outline pages(dir, report);
  const std::vector<outline::Record> cards = pages.Of("card", "index.html");
  const std::vector<outline::Record> rows = pages.Of("row", "index.html");
  // FOLDER NAME KIND SRC HREF TEXT; TABLE ID FILE CODE TEXT.
  const auto card = [&cards](const std::string& name) {
    return std::find_if(cards.begin(), cards.end(),
                        [&name](const outline::Record& c) { return c[1] == name; });
  };
  for (const Name& name : cases) {
    SCOPED_TRACE(name.shown);
    const std::string path = dir.File("names/" + name.raw);
    if (name.refused) {
      EXPECT_NE(run.out.find(path + ": error: Windows refuses this name"), std::string::npos);
      const std::string shown = dir.File("names/" + name.shown);
      EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                             [&shown](const outline::Record& row) {
                               return row[0] == "failures" && row[2] == shown;
                             }),
                rows.end());
    } else {
      EXPECT_NE(run.out.find(path + ": 3 x 2, 32 bpp, alpha"), std::string::npos);
      EXPECT_NE(card(name.shown), cards.end());
    }
  }
  // Beyond ASCII: warned about on the card.
  const auto beyondAscii = card(cases[4].shown);
  ASSERT_NE(beyondAscii, cards.end());
  EXPECT_NE((*beyondAscii)[5].find("; warning: the name has characters beyond ASCII"),
            std::string::npos)
      << (*beyondAscii)[5];
  const std::string page = ReadText(report + "/index.html");
  for (const char c : page) EXPECT_LT(static_cast<uint8_t>(c), 0x80) << "a raw byte in the page";
  for (const char* raw : {"<b>", "& c", "& t", "\"hi\""}) {
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
}

TEST(Report, FailsClearlyWhenItCannotBeWritten) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  const std::string occupied = dir.Write("occupied", std::string("a file"));
  // A file is no folder to keep under another name, even with --force.
  for (const std::vector<std::string>& force : {std::vector<std::string>{}, {"--force"}}) {
    std::vector<std::string> args = {"check", "--report", occupied, root + "/alpha.png"};
    args.insert(args.end(), force.begin(), force.end());
    const ShellRun run = RunShell(dir, args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "vxshell: the report cannot be made: " + occupied + ": not a folder but a file\n");
    EXPECT_EQ(run.out, "");
  }
  const ShellRun below =
      RunShell(dir, {"check", "--report", occupied + "/report", root + "/alpha.png"});
  EXPECT_EQ(below.status, 1);
  EXPECT_NE(below.err.find(occupied + ": cannot make the folder"), std::string::npos) << below.err;
  EXPECT_EQ(ReadText(occupied), "a file");
}

// A second run replaces the first one's report whole: no old picture stays.
// A folder that is not a report is refused, and with --force kept whole
// under another name.
TEST(Report, ReplacesOnlyAnEarlierReport) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  const std::string report = dir.File("report");
  ASSERT_EQ(RunShell(dir, {"check", "--report", report, root}).status, 1);
  ASSERT_EQ(Contents(report).count("pictures/00004.png"), 1u);
  const ShellRun again = RunShell(dir, {"check", "--report", report, root + "/alpha.png"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : Contents(report)) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{".vxshell-report", "alpha.html", "failures.html",
                                             "index.html", "opaque.html", "pictures/00001.png",
                                             "skipped.html"}));

  // A theme's own page, and an earlier report that someone added a file to.
  const std::string theirs = dir.File("site");
  std::filesystem::create_directories(theirs);
  dir.Write("site/index.html", std::string("<html>their page</html>"));
  ASSERT_EQ(RunShell(dir, {"check", "--report", report, root}).status, 1);
  dir.Write("report/notes.txt", std::string("mine"));
  for (const std::string& folder : {theirs, report}) {
    SCOPED_TRACE(folder);
    const std::map<std::string, std::string> before = Contents(folder);
    const ShellRun refused = RunShell(dir, {"check", "--report", folder, root});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find(folder + ": holds files that are not an earlier report"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(Contents(folder), before);
    const ShellRun forced = RunShell(dir, {"check", "--report", folder, "--force", root});
    EXPECT_EQ(forced.status, 1);
    EXPECT_EQ(forced.err, "vxshell: " + folder + ": what it held is kept in " + folder + ".old\n");
    EXPECT_EQ(Contents(folder + ".old"), before);
    EXPECT_EQ(Contents(folder).count("index.html"), 1u);
  }
  EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>());
}

// A write that fails ends the run with one message and exit status 1; the
// earlier report stays as it was and nothing of the new one is left.
TEST(Report, AWriteFailureEndsTheRunAndKeepsTheEarlierReport) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  const std::string report = dir.File("report");
  ASSERT_EQ(RunShell(dir, {"check", "--report", report, root + "/icons"}).status, 0);
  const std::map<std::string, std::string> before = Contents(report);
  struct Case {
    const char* name;
    std::string folder;   // what is checked
    const char* failing;  // the file that cannot be written
    size_t least, most;   // lines printed before the run ended
  };
  // A picture larger than the limit the run is given, in a folder of its
  // own with large pictures that compress to little after it; the theme's
  // pictures are smaller, its pages larger. The pictures are written a few
  // batches behind the check (CPictureWriter): the run ends once the
  // failure is known, before the folder is done.
  std::vector<uint8_t> noise(64 * 64 * 4);
  uint32_t state = 2463534242u;
  for (uint8_t& byte : noise) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    byte = static_cast<uint8_t>(state);
  }
  std::filesystem::create_directories(dir.File("noisy"));
  dir.Write("noisy/0.png", fixtures::PngBytes(64, 64, noise));
  constexpr size_t kLarge = 40;  // a batch holds four
  for (size_t i = 0; i < kLarge; ++i) {
    dir.Write("noisy/" + std::to_string(10 + i) + ".png",
              fixtures::PngBytes(256, 512, fixtures::SolidRgba(256, 512, 1, 2, i, 255)));
  }
  const Case cases[] = {
      {"a picture", dir.File("noisy"), "pictures/00001.png", 1, kLarge},
      {"a page", root, "failures.html", 7, 7},
  };
  // The file size limit makes a write fail with EFBIG instead of ending the
  // process.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShellRun run =
        RunCaptured(dir, VX_PRLIMIT_FILE,
                    {"--fsize=4000", "--", VX_SHELL_FILE, "check", "--report", report, c.folder});
    EXPECT_EQ(run.status, 1);
    // The lines of what was checked, then their summary.
    const size_t lines = static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n'));
    EXPECT_GE(lines, c.least + 1) << run.out;
    EXPECT_LE(lines, c.most + 1) << run.out;
    EXPECT_NE(run.out.find(" skipped\n"), std::string::npos) << run.out;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("vxshell: the report was not written: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(std::string(c.failing) + ": cannot write: "), std::string::npos)
        << run.err;
    EXPECT_EQ(Contents(report), before);
    EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>());
  }
  std::signal(SIGXFSZ, previous);
}

// An earlier report whose pictures cannot be removed (its pictures folder
// read-only) still gives way whole; what is left of it is said, not hidden.
TEST(Report, SaysWhatOfAnEarlierReportCouldNotBeRemoved) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  const std::string report = dir.File("report");
  ASSERT_EQ(RunShell(dir, {"check", "--report", report, root}).status, 1);
  std::filesystem::permissions(report + "/pictures", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_exec);
  const ShellRun run =
      RunShellWithPermissions(dir, {"check", "--report", report, root + "/alpha.png"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> left = Leftovers(dir.Path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(run.err, "vxshell: " + report +
                         ": the earlier report could not all be removed; what is "
                         "left of it is in " +
                         dir.File(left[0]) + "\n");
  EXPECT_EQ(Contents(report).size(), 7u);  // the five pages, the marker and the one picture
  EXPECT_EQ(Contents(dir.File(left[0])).count("pictures/00004.png"), 1u);
}

// Ctrl-C during a run over a folder that held a report: the old report
// stays whole, the new one's files go.
TEST(Report, AnInterruptedRunKeepsTheEarlierReport) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  const std::string report = dir.File("report");
  ASSERT_EQ(RunShell(dir, {"check", "--report", report, root}).status, 1);
  const std::map<std::string, std::string> before = Contents(report);
  // More lines than a pipe holds, so that the run waits for the reader.
  const Bytes png = fixtures::PngBytes(4, 4, fixtures::SolidRgba(4, 4, 10, 20, 30, 255));
  std::filesystem::create_directories(dir.File("many"));
  for (int i = 0; i < 1500; ++i) dir.Write("many/picture-" + std::to_string(i) + ".png", png);

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string many = dir.File("many");
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    const int err = open(dir.File("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    close(out[0]);
    execl(VX_SHELL_FILE, VX_SHELL_FILE, "check", "--report", report.c_str(), many.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string shown;
  char buffer[256];
  bool signalled = false;
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<size_t>(n));
    if (!signalled && std::count(shown.begin(), shown.end(), '\n') >= 20) {
      kill(child, SIGINT);
      signalled = true;
    }
  }
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_LT(std::count(shown.begin(), shown.end(), '\n'), 1500);
  // The summary of what was checked, last.
  const size_t lines = std::count(shown.begin(), shown.end(), '\n');
  EXPECT_NE(shown.find("\n" + std::to_string(lines - 1) + " files, " + std::to_string(lines - 1) +
                       " decoded, 0 failed, 0 skipped\n"),
            std::string::npos)
      << shown.substr(shown.size() - 200);
  EXPECT_EQ(ReadText(dir.File("stderr.txt")),
            "vxshell: interrupted by SIGINT; the report was not written\n");
  EXPECT_EQ(Contents(report), before);
  EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>());
}

// What only the header can tell, beside the module's text: the size of a
// picture over the limit, the width of rows over libpng's budget.
TEST(Report, TellsTheSizeOfAPictureTooLarge) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("large"));
  struct Case {
    std::string name;
    Bytes bytes;
    std::string line;
  };
  const std::string tooLarge = ErrorLine(DERR_TOO_LARGE, kBitmapTooLargeText);
  const std::string tooWide = ErrorLine(DERR_TOO_LARGE, DecoderErrorText(kPngRowsTooWideText));
  const Case cases[] = {
      {"bitmap.bmp.png", BmpFile(24, 1920, -1200).Bytes(),
       tooLarge + "; 1920 x 1200 needs 8.8 MiB, the limit is 8 MiB"},
      // One byte over: more than one decimal can show.
      {"over.png", fixtures::PngBytes(2, 1048572, fixtures::SolidRgba(2, 1048572, 1, 2, 3, 255)),
       tooLarge + "; 2 x 1048572 needs 8388616 bytes, the limit is 8 MiB"},
      {"photo.png", fixtures::PngBytes(1920, 1200, fixtures::SolidRgba(1920, 1200, 1, 2, 3, 255)),
       tooLarge + "; 1920 x 1200 needs 8.8 MiB, the limit is 8 MiB"},
      {"wide.png", fixtures::PngBytes(300000, 1, fixtures::SolidRgba(300000, 1, 1, 2, 3, 255)),
       tooWide + "; rows of 300000 pixels need more than the 1 MiB the PNG library may use while "
                 "decoding (the picture, 300000 x 1, needs 1.1 MiB of the 8 MiB limit)"},
  };
  std::string expected;
  for (const Case& c : cases) {
    dir.Write("large/" + c.name, c.bytes);
    expected += dir.File("large/" + c.name) + ": " + c.line + "\n";
  }
  const ShellRun run = RunShell(dir, {"check", "--report", dir.File("report"), dir.File("large")});
  EXPECT_EQ(run.out, expected + "4 files, 0 decoded, 4 failed (code 9: 4), 0 skipped\n");
  // The card and the row say it as the line does.
  const outline::Outline pages(dir, dir.File("report"));
  const std::vector<outline::Record> cards = pages.Of("card", "index.html");
  const std::vector<outline::Record> rows = pages.Of("row", "failures.html");
  ASSERT_EQ(cards.size(), std::size(cases));
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(cards[i][5], cases[i].line);
    EXPECT_EQ("error " + rows[i][3] + ": " + rows[i][4], cases[i].line);
  }
}

// The structure a report of 10,000 pictures needs to open quickly in a
// browser (bench/report/page-load.sh times it): pages of at most 1,000
// cards, folder sections laid out only when near the window, every picture
// lazy with its size given, and every page reachable.
TEST(Report, ALargeReportIsCutIntoPagesOfLazyPictures) {
  TempDir dir;
  const Bytes png = fixtures::PngBytes(2, 2, fixtures::NearlyOpaqueRgba());
  for (int folder = 0; folder < 40; ++folder) {
    const std::string name = "theme/" + std::to_string(100 + folder);
    std::filesystem::create_directories(dir.File(name));
    for (int i = 0; i < 250; ++i) dir.Write(name + "/" + std::to_string(1000 + i) + ".png", png);
  }
  const ShellRun check =
      RunShell(dir, {"check", "--report", dir.File("report"), dir.File("theme")});
  ASSERT_EQ(check.status, 0) << check.err;
  const outline::Outline pages(dir, dir.File("report"));
  const std::regex file("pictures/[0-9]{5}\\.png");
  const std::regex number("[1-9][0-9]*");
  size_t pictures = 0, sections = 0;
  for (int sheet = 1; sheet <= 10; ++sheet) {
    SCOPED_TRACE(sheet);
    const std::string name = sheet == 1 ? "index.html" : "index-" + std::to_string(sheet) + ".html";
    const std::vector<outline::Record> images = pages.Of("image", name);
    for (const outline::Record& image : images) {
      std::map<std::string, std::string> attributes = outline::Attributes(image);
      EXPECT_TRUE(std::regex_match(attributes["src"], file)) << attributes["src"];
      EXPECT_TRUE(std::regex_match(attributes["width"], number)) << attributes["width"];
      EXPECT_TRUE(std::regex_match(attributes["height"], number)) << attributes["height"];
      EXPECT_EQ(attributes["loading"], "lazy");
      EXPECT_EQ(attributes.count("alt"), 1u);
      EXPECT_EQ(attributes["alt"], "");
    }
    EXPECT_LE(images.size(), 1000u);
    pictures += images.size();
    // Each folder's section is laid out only when near the window.
    for (const outline::Record& section : pages.Of("section", name)) {
      const std::vector<outline::Record> rules = pages.Of("rule", name);
      EXPECT_NE(std::find_if(rules.begin(), rules.end(),
                             [&section](const outline::Record& rule) {
                               return rule[0] == "." + section[1] &&
                                      std::count(rule.begin(), rule.end(),
                                                 "content-visibility: auto") == 1;
                             }),
                rules.end())
          << section[0];
      ++sections;
    }
    if (sheet < 10) {
      const std::vector<outline::Record> links = pages.Of("link", name);
      EXPECT_NE(std::find_if(links.begin(), links.end(),
                             [](const outline::Record& link) {
                               return link[0] == "lt" && link[1] == "index-10.html";
                             }),
                links.end())
          << "the last page is not linked";
    }
  }
  EXPECT_EQ(pictures, 10000u);
  EXPECT_EQ(sections, 40u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("report/index-11.html")));
  const std::vector<outline::Record> links = pages.Of("link", "index.html");
  EXPECT_NE(std::find(links.begin(), links.end(),
                      outline::Record{"lt", "index-10.html#f40", dir.File("theme/139")}),
            links.end());
  pages.ExpectLinksLead();
}

// A folder of the report's, found inside the theme on a later run, is
// skipped with a line: known by the marker file the report writes, not by
// its name or its pages, so that a folder of the theme's own with a
// report's names is checked like any other.
TEST(Report, ItsOwnFolderInsideTheThemeIsSkippedWithALine) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  const std::string report = root + "/report";
  const ShellRun first = RunShell(dir, {"check", "--report", report, root});
  ASSERT_EQ(first.status, 1) << first.err;
  std::filesystem::create_directories(root + "/site/pictures");
  dir.Write("theme/site/index.html", std::string("<title>Theme check</title>"));
  dir.Write("theme/site/.vxshell-report", std::string("vxshell check"));
  std::filesystem::copy_file(root + "/alpha.png", root + "/site/pictures/00001.png");
  const ShellRun again = RunShell(dir, {"check", "--report", report, root});
  EXPECT_EQ(again.status, 1) << again.err;
  EXPECT_EQ(again.out, first.out.substr(0, first.out.size() - LastLine(first.out).size() - 1) +
                           report + ": skipped: a report of vxshell check, not opened\n" + root +
                           "/site/pictures/00001.png: 3 x 2, 32 bpp, alpha\n"
                           "8 files, 5 decoded, 3 failed (code 2: 1, code 6: 1, code 8: 1), "
                           "5 skipped\n");
  const std::vector<outline::Record> skipped =
      outline::Outline(dir, report).Of("row", "skipped.html");
  EXPECT_NE(
      std::find(skipped.begin(), skipped.end(),
                outline::Record{"skipped", "", report, "a report of vxshell check, not opened"}),
      skipped.end());
}

// A run killed outright (SIGKILL, a power cut) leaves its scratch folder
// beside the report; a later run removes each whose process is gone and
// that holds the marker, by the report's own names, and nothing else.
TEST(Report, ALaterRunRemovesTheScratchFoldersOfRunsThatWereKilled) {
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  const std::string report = dir.File("report");
  ASSERT_EQ(RunShell(dir, {"check", "--report", report, root}).status, 1);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = ".report.partial-" + std::to_string(gone);
  const std::string alive = ".report.partial-" + std::to_string(getpid());
  struct Case {
    std::string name;
    bool marked;
    bool removed;
  };
  const Case cases[] = {
      {dead, true, true},
      {dead + "-2", true, true},                                // a second scratch name of that run
      {dead + "-old", true, true},                              // the report it was putting aside
      {dead + "-3", false, false},                              // not ours: no marker
      {alive, true, false},                                     // a run still going
      {".other.partial-" + std::to_string(gone), true, false},  // another report's
  };
  for (const Case& c : cases) {
    std::filesystem::copy(report, dir.File(c.name), std::filesystem::copy_options::recursive);
    if (!c.marked) std::filesystem::remove(dir.File(c.name + "/.vxshell-report"));
  }
  const std::map<std::string, std::string> before = Contents(report);
  const ShellRun run = RunShell(dir, {"check", "--report", report, root + "/alpha.png"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::filesystem::exists(dir.File(c.name)), !c.removed);
    if (!c.removed) {
      std::map<std::string, std::string> kept = before;
      if (!c.marked) kept.erase(".vxshell-report");
      EXPECT_EQ(Contents(dir.File(c.name)), kept);
    }
  }
}

// The summary's skipped entries are the page's, one meaning and one count:
// those no filter is registered for, those not opened, a report of ours.
// Long tables come in pages of 1,000 rows, the index holding the first,
// and every failure's card leads to its row.
TEST(Report, LongTablesArePagedAndEveryEntryHasItsRow) {
  TempDir dir;
  const std::string root = dir.File("theme");
  std::filesystem::create_directories(root);
  std::vector<std::string> failed, skipped;
  for (int i = 0; i < 1500; ++i) {
    failed.push_back(dir.Write("theme/f" + std::to_string(10000 + i) + ".png", fixtures::Text()));
  }
  for (int i = 0; i < 1200; ++i)
    skipped.push_back(dir.Write("theme/n" + std::to_string(10000 + i) + ".txt", fixtures::Text()));
  ASSERT_EQ(mkfifo((root + "/pipe.png").c_str(), 0600), 0);
  std::filesystem::create_directory_symlink("..", root + "/up");
  ASSERT_EQ(RunShell(dir, {"check", "--report", root + "/report", root + "/f10000.png"}).status, 1);
  skipped.insert(skipped.end(), {root + "/pipe.png", root + "/report", root + "/up"});
  dir.Write("theme/picture.png", fixtures::PngBytes(2, 2, fixtures::NearlyOpaqueRgba()));
  const ShellRun run = RunShell(dir, {"check", "--report", dir.File("report"), root});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(LastLine(run.out), "1501 files, 1 decoded, 1500 failed (code 8: 1500), 1203 skipped");

  const outline::Outline pages(dir, dir.File("report"));
  const std::vector<outline::Record> index = pages.Of("row", "index.html");
  struct Table {
    const char* name;
    const std::vector<std::string>& paths;
    std::vector<std::string> sheets;
  };
  const Table tables[] = {
      {"failures", failed, {"failures.html", "failures-2.html"}},
      {"skipped", skipped, {"skipped.html", "skipped-2.html"}},
  };
  std::map<std::string, std::string> rowPaths;  // by page and row id
  for (const Table& table : tables) {
    SCOPED_TRACE(table.name);
    std::vector<std::string> shown;
    for (const std::string& sheet : table.sheets) {
      const std::vector<outline::Record> rows = pages.Of("row", sheet);
      EXPECT_EQ(rows.size(), sheet == table.sheets[0] ? 1000u : table.paths.size() - 1000);
      EXPECT_EQ(pages.Of("heading", sheet)[0][1],
                std::string(table.name[0] == 'f' ? "Failures" : "Skipped") + " (" +
                    std::to_string(table.paths.size()) + ")");
      for (const outline::Record& row : rows) {
        shown.push_back(row[2]);
        rowPaths[sheet + "#" + row[1]] = row[2];
        if (sheet == table.sheets[0]) rowPaths["index.html#" + row[1]] = row[2];
      }
    }
    std::vector<std::string> expected = table.paths;
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(std::count_if(index.begin(), index.end(),
                            [&table](const outline::Record& row) { return row[0] == table.name; }),
              1000);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("report/failures-3.html")));
  size_t cards = 0;
  for (const std::string sheet : {"index.html", "index-2.html"}) {
    for (const outline::Record& card : pages.Of("card", sheet)) {
      if (card[2] != "failed") continue;
      const std::string target = card[4][0] == '#' ? sheet + card[4] : card[4];
      EXPECT_EQ(rowPaths[target], card[0] + "/" + card[1]) << target;
      ++cards;
    }
  }
  EXPECT_EQ(cards, failed.size());
  pages.ExpectLinksLead();
}

// Entries that decode to the same pixels (a copy, a link) share one
// picture file. The report's pictures are written fast, decode's small.
TEST(Report, PicturesOfTheSamePixelsShareOneFile) {
  TempDir dir;
  std::filesystem::create_directories(dir.File("theme"));
  Bytes gradient(64 * 64 * 4);
  for (size_t i = 0; i < gradient.size(); ++i)
    gradient[i] = static_cast<uint8_t>(i / 4 % 64 * 3 + i / 1024);
  const Bytes other = fixtures::SolidRgba(64, 64, 1, 2, 3, 255);
  const std::string original = dir.Write("theme/a.png", fixtures::PngBytes(64, 64, gradient));
  dir.Write("theme/b.png", fixtures::PngBytes(64, 64, gradient));
  std::filesystem::create_symlink("a.png", dir.File("theme/c.png"));
  dir.Write("theme/d.png", fixtures::PngBytes(64, 64, other));
  const ShellRun run = RunShell(dir, {"check", "--report", dir.File("report"), dir.File("theme")});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<outline::Record> cards =
      outline::Outline(dir, dir.File("report")).Of("card", "index.html");
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[0][3], cards[1][3]);
  EXPECT_EQ(cards[0][3], cards[2][3]);
  EXPECT_NE(cards[0][3], cards[3][3]);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("report/pictures")))
    files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"00001.png", "00002.png"}));
  int width = 0, height = 0;
  EXPECT_EQ(fixtures::ReadPngRgba(dir.File("report/" + cards[0][3]), &width, &height), gradient);
  EXPECT_EQ(fixtures::ReadPngRgba(dir.File("report/" + cards[3][3]), &width, &height), other);

  const ShellRun decode = RunShell(dir, {"decode", original, dir.File("decoded.png")});
  EXPECT_EQ(decode.status, 0) << decode.err;
  EXPECT_EQ(fixtures::ReadPngRgba(dir.File("decoded.png"), &width, &height), gradient);
  EXPECT_LT(std::filesystem::file_size(dir.File("decoded.png")),
            std::filesystem::file_size(dir.File("report/" + cards[0][3])));
}

}  // namespace
