// The report page in a real browser: headless Chromium opens index.html from
// disk. A page of the test's own (the report has no script) holds the report
// in a frame and writes down what the browser made of it: which pictures it
// loaded, from where and at what size, the names it shows, the checkerboard
// behind the pictures. A screenshot shows the grid; one of the bundled
// samples' report is what the README shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "ShellRun.h"
#include "ThemeFolder.h"

namespace {

using fixtures::Bytes;

// Runs headless Chromium with a fresh profile in dir, within two minutes.
ShellRun RunBrowser(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> command = {"120",
                                      VX_CHROMIUM_FILE,
                                      "--headless",
                                      "--disable-gpu",
                                      "--disable-quic",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + dir.File("profile")};
  if (geteuid() == 0) command.push_back("--no-sandbox");  // Chromium's sandbox refuses root
  command.insert(command.end(), args.begin(), args.end());
  return RunCaptured(dir, VX_TIMEOUT_FILE, command);
}

bool HaveBrowser() { return std::string(VX_CHROMIUM_FILE).find("NOTFOUND") == std::string::npos; }

std::string FileUrl(const std::string& path) { return "file://" + path; }

// The test's page: the report in a frame, and what the browser loaded and
// shows there written into #result, one record a line, its words
// percent-encoded.
const char kProbePage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
<pre id="result">the report's document was not reachable</pre>
<iframe id="report" src="report/index.html" width="1000" height="800"></iframe>
<script>
const frame = document.getElementById('report');
frame.addEventListener('load', () => {
  const page = frame.contentDocument;
  if (!page) return;
  const lines = [];
  const add = (...words) => lines.push(words.map(w => encodeURIComponent(String(w))).join(' '));
  for (const img of page.images)
    add('picture', img.src, img.complete, img.naturalWidth, img.naturalHeight);
  for (const name of page.querySelectorAll('figure .name')) add('name', name.textContent);
  for (const box of page.querySelectorAll('.picture'))
    add('checkerboard', getComputedStyle(box).backgroundImage.includes('conic-gradient'));
  for (const cell of page.querySelectorAll('td.file')) add('failure', cell.textContent);
  add('scripts', page.scripts.length);
  document.getElementById('result').textContent = lines.join('\n');
});
</script></body></html>
)";

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The records of #result in the dumped document: each line's words.
std::vector<std::vector<std::string>> Records(const std::string& dom) {
  std::vector<std::vector<std::string>> records;
  const size_t start = dom.find("<pre id=\"result\">");
  const size_t end = dom.find("</pre>", start);
  if (start == std::string::npos || end == std::string::npos) return records;
  std::istringstream lines(dom.substr(start + 17, end - start - 17));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> record;
    for (std::string word; words >> word;) record.push_back(PercentDecoded(word));
    records.push_back(record);
  }
  return records;
}

struct Decoded {
  std::string path;
  std::string width;
  std::string height;
};

// The decoded files and the failed ones, from check's lines.
void ParseLines(const std::string& out, std::vector<Decoded>* decoded,
                std::vector<std::string>* failed) {
  const std::regex picture("^(.*): ([0-9]+) x ([0-9]+), 32 bpp, (opaque|alpha)$");
  const std::regex failure("^(.*): error( [0-9]+)?: .*$");
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_match(line, match, picture)) {
      decoded->push_back({match[1], match[2], match[3]});
    } else if (std::regex_match(line, match, failure)) {
      failed->push_back(match[1]);
    }
  }
}

// How many pixels of the RGBA screenshot are within 3 of the colour.
size_t PixelsOf(const Bytes& rgba, uint8_t red, uint8_t green, uint8_t blue) {
  size_t count = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (std::abs(rgba[i] - red) <= 3 && std::abs(rgba[i + 1] - green) <= 3 &&
        std::abs(rgba[i + 2] - blue) <= 3) {
      ++count;
    }
  }
  return count;
}

// The checkerboard's darker squares.
constexpr uint8_t kCheckerGrey = 0xD4;

TEST(ReportBrowser, LoadsEveryPictureOverTheCheckerboard) {
  if (!HaveBrowser()) GTEST_SKIP() << "no chromium (scripts/setup-deps.sh installs it)";
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  const Bytes png =
      fixtures::PngBytes(fixtures::kPngWidth, fixtures::kPngHeight, fixtures::PngRgba());
  dir.Write("theme/a <b> & c.png", png);
  dir.Write("theme/caf\xC3\xA9 \xE2\x82\xAC.png", png);
  dir.Write("theme/magenta.png",
            fixtures::PngBytes(40, 40, fixtures::SolidRgba(40, 40, 255, 0, 255, 255)));
  const ShellRun check = RunShell(dir, {"check", "--report", dir.File("report"), root});
  ASSERT_EQ(check.status, 1) << check.err;
  std::vector<Decoded> decoded;
  std::vector<std::string> failed;
  ParseLines(check.out, &decoded, &failed);
  ASSERT_EQ(decoded.size(), 7u) << check.out;

  dir.Write("probe.html", std::string(kProbePage));
  const ShellRun browser = RunBrowser(
      dir, {"--allow-file-access-from-files", "--dump-dom", FileUrl(dir.File("probe.html"))});
  ASSERT_EQ(browser.status, 0) << browser.err;
  std::vector<std::vector<std::string>> pictures, names, boxes, failures;
  std::string scripts;
  for (const std::vector<std::string>& record : Records(browser.out)) {
    const std::string& kind = record[0];
    if (kind == "picture") pictures.push_back(record);
    if (kind == "name") names.push_back(record);
    if (kind == "checkerboard") boxes.push_back(record);
    if (kind == "failure") failures.push_back(record);
    if (kind == "scripts") scripts = record[1];
  }
  ASSERT_EQ(pictures.size(), decoded.size()) << browser.out;
  ASSERT_EQ(names.size(), decoded.size());
  const std::string beside = FileUrl(dir.File("report/pictures/"));
  for (size_t i = 0; i < decoded.size(); ++i) {
    SCOPED_TRACE(decoded[i].path);
    EXPECT_EQ(pictures[i][2], "true");            // loaded ...
    EXPECT_EQ(pictures[i][3], decoded[i].width);  // ... at the size check printed
    EXPECT_EQ(pictures[i][4], decoded[i].height);
    EXPECT_EQ(names[i][1], decoded[i].path);
    EXPECT_EQ(boxes[i][1], "true");
    EXPECT_EQ(pictures[i][1].rfind(beside, 0), 0u) << pictures[i][1];  // beside the page
  }
  ASSERT_EQ(failures.size(), failed.size());
  for (size_t i = 0; i < failed.size(); ++i) EXPECT_EQ(failures[i][1], failed[i]);
  EXPECT_EQ(scripts, "0");

  const std::string shot = dir.File("shot.png");
  const ShellRun screenshot = RunBrowser(dir, {"--screenshot=" + shot, "--window-size=1000,1400",
                                               FileUrl(dir.File("report/index.html"))});
  ASSERT_EQ(screenshot.status, 0) << screenshot.err;
  int width = 0, height = 0;
  const Bytes pixels = fixtures::ReadPngRgba(shot, &width, &height);
  EXPECT_EQ(width, 1000);
  EXPECT_GE(PixelsOf(pixels, 255, 0, 255), 40u * 40u) << "the magenta picture is not on screen";
  EXPECT_GE(PixelsOf(pixels, kCheckerGrey, kCheckerGrey, kCheckerGrey), 7u * 1000u)
      << "no checkerboard behind the pictures";
}

// The README's picture: the bundled samples' report, written to docs/ of the
// build tree (docs/check-report.png of the sources is a copy of it).
TEST(ReportBrowser, ScreenshotOfTheSamplesReport) {
  if (!HaveBrowser()) GTEST_SKIP() << "no chromium (scripts/setup-deps.sh installs it)";
  TempDir dir;
  const std::string docs = VX_DOCS_DIR;
  std::filesystem::create_directories(docs);
  const std::string report = docs + "/check-report";
  std::filesystem::remove_all(report);
  // From the sources, so that the page names the samples as the README does.
  const ShellRun check = RunCaptured(
      dir, "/usr/bin/env",
      {"-C", VX_SOURCE_DIR, VX_SHELL_FILE, "check", "--report", report, "samples/theme"});
  ASSERT_EQ(check.status, 1) << check.err;
  EXPECT_NE(check.out.find("samples/theme/icons/folder.png: 32 x 32, 32 bpp, alpha\n"),
            std::string::npos)
      << check.out;
  const std::string shot = docs + "/check-report.png";
  std::filesystem::remove(shot);
  const ShellRun screenshot = RunBrowser(
      dir, {"--screenshot=" + shot, "--window-size=1000,580", FileUrl(report + "/index.html")});
  ASSERT_EQ(screenshot.status, 0) << screenshot.err;
  int width = 0, height = 0;
  const Bytes pixels = fixtures::ReadPngRgba(shot, &width, &height);
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(height, 580);
  EXPECT_GE(PixelsOf(pixels, kCheckerGrey, kCheckerGrey, kCheckerGrey), 5u * 1000u);
}

}  // namespace
