// The report page in a real browser: headless Chromium opens index.html from
// disk, with lazy loading on as in the desktop browser (headless Chromium
// otherwise loads every lazy picture at once). A page of the test's own (the
// report has no script) holds the report in a frame and writes down what the
// browser made of it: which pictures it loaded before and after each was
// scrolled into view, the names and folders it shows, where its links lead,
// the checkerboard behind the pictures, light and dark. Screenshots of the
// bundled samples' report are what the README shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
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
// shows there as the value of "probing" (chromium_page.py awaits it), one
// record a line, its words percent-encoded: which pictures had loaded before anything was scrolled,
// then each picture once scrolled into view; the names and folders shown;
// where the table of contents and the summary's links lead; the
// checkerboard behind the pictures, light and then dark.
const char kProbePage[] = R"PAGE(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
<script>
const loaded = img => new Promise(done => {
  if (img.complete && img.naturalWidth) return done();
  img.addEventListener('load', done, {once: true});
  img.addEventListener('error', done, {once: true});
});
// Called by the frame's own onload, so that no load can come before it.
let probing = Promise.resolve("the report's document was not reachable");
const probe = async frame => {
  const page = frame.contentDocument;
  if (!page) return "the report's document was not reachable";
  const lines = [];
  const add = (...words) => lines.push(words.map(w => encodeURIComponent(String(w))).join(' '));
  const images = [...page.images];
  add('loaded-at-first', images.filter(img => img.naturalWidth > 0).length, images.length);
  for (const img of images) {
    img.scrollIntoView();
    await loaded(img);
    add('picture', img.getAttribute('src'), img.complete, img.naturalWidth, img.naturalHeight,
        img.getAttribute('loading'), img.width, img.height);
  }
  for (const name of page.querySelectorAll('figure .name'))
    add('name', name.closest('section').querySelector('h3').firstChild.textContent, name.textContent);
  for (const link of page.querySelectorAll('.toc a, .summary a')) {
    const id = link.getAttribute('href').replace(/^#/, '');
    add('link', link.textContent, id, page.getElementById(id) ? page.getElementById(id).tagName : 'none');
  }
  const box = page.querySelector('.picture');
  add('checkerboard', getComputedStyle(box).backgroundImage.includes('conic-gradient'),
      getComputedStyle(box).backgroundColor);
  page.querySelector('label[for=dark-switch]').click();
  add('dark', getComputedStyle(box).backgroundColor);
  for (const cell of page.querySelectorAll('td.file')) add('failure', cell.textContent);
  add('scripts', page.scripts.length);
  return lines.join('\n');
};
</script>
<iframe src="report/index.html" width="1000" height="800" onload="probing = probe(this)"></iframe>
</body></html>
)PAGE";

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

// The records of the probe's value: each line's words.
std::vector<std::vector<std::string>> Records(const std::string& value) {
  std::vector<std::vector<std::string>> records;
  std::istringstream lines(value);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> record;
    for (std::string word; words >> word;) record.push_back(PercentDecoded(word));
    if (!record.empty()) records.push_back(record);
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
  const std::regex picture("^(.*): ([0-9]+) x ([0-9]+), 32 bpp, (opaque|alpha)(; .*)?$");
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

TEST(ReportBrowser, LoadsEveryPictureOnceInViewGroupedByFolder) {
  if (!HaveBrowser()) GTEST_SKIP() << "no chromium (scripts/setup-deps.sh installs it)";
  TempDir dir;
  const std::string root = fixtures::WriteTheme(dir, fixtures::ThemeFiles());
  const Bytes png =
      fixtures::PngBytes(fixtures::kPngWidth, fixtures::kPngHeight, fixtures::PngRgba());
  dir.Write("theme/a & b.png", png);
  dir.Write("theme/caf\xC3\xA9 \xE2\x82\xAC.png", png);
  // Enough pictures below the window that lazy loading shows.
  std::filesystem::create_directories(dir.File("theme/many"));
  const Bytes tiny = fixtures::PngBytes(16, 16, fixtures::SolidRgba(16, 16, 250, 250, 250, 255));
  for (int i = 0; i < 400; ++i) dir.Write("theme/many/" + std::to_string(1000 + i) + ".png", tiny);
  const ShellRun check = RunShell(dir, {"check", "--report", dir.File("report"), root});
  ASSERT_EQ(check.status, 1) << check.err;
  std::vector<Decoded> decoded;
  std::vector<std::string> failed;
  ParseLines(check.out, &decoded, &failed);
  ASSERT_EQ(decoded.size(), 406u) << check.out;
  // The page shows the folders in byte order, each picture within its own.
  std::stable_sort(decoded.begin(), decoded.end(), [](const Decoded& a, const Decoded& b) {
    return a.path.substr(0, a.path.rfind('/')) < b.path.substr(0, b.path.rfind('/'));
  });

  dir.Write("probe.html", std::string(kProbePage));
  const ShellRun browser =
      RunCaptured(dir, VX_TIMEOUT_FILE,
                  {"120", VX_PYTHON_FILE, VX_CHROMIUM_PAGE_SCRIPT, VX_CHROMIUM_FILE,
                   dir.File("profile"), FileUrl(dir.File("probe.html")), "probing"});
  ASSERT_EQ(browser.status, 0) << browser.err;
  std::map<std::string, std::vector<std::vector<std::string>>> records;
  for (const std::vector<std::string>& record : Records(browser.out))
    records[record[0]].push_back(record);
  ASSERT_EQ(records["loaded-at-first"].size(), 1u) << browser.out;
  // Far more than a browser fetches ahead of the window.
  EXPECT_LT(std::stoul(records["loaded-at-first"][0][1]), decoded.size() / 2)
      << "the pictures are not lazy";
  const auto& pictures = records["picture"];
  const auto& names = records["name"];
  ASSERT_EQ(pictures.size(), decoded.size()) << browser.out;
  ASSERT_EQ(names.size(), decoded.size() + failed.size());
  size_t name = 0;
  for (size_t i = 0; i < decoded.size(); ++i) {
    SCOPED_TRACE(decoded[i].path);
    EXPECT_EQ(pictures[i][2], "true");            // loaded ...
    EXPECT_EQ(pictures[i][3], decoded[i].width);  // ... at the size check printed
    EXPECT_EQ(pictures[i][4], decoded[i].height);
    EXPECT_EQ(pictures[i][5], "lazy");
    EXPECT_EQ(pictures[i][1].rfind("pictures/", 0), 0u) << pictures[i][1];  // beside the page
    const size_t slash = decoded[i].path.rfind('/');
    while (name < names.size() && names[name][2] != decoded[i].path.substr(slash + 1)) ++name;
    ASSERT_LT(name, names.size());
    EXPECT_EQ(names[name][1], decoded[i].path.substr(0, slash));
  }
  // A 16 x 16 icon is shown six times its size, as the page gave it.
  EXPECT_EQ(pictures.back()[6], "96");
  for (const auto& link : records["link"])
    EXPECT_NE(link[3], "none") << link[1] << " leads nowhere";
  ASSERT_EQ(records["link"].size(), 3u + 3u);  // three codes, three folders (document order)
  EXPECT_EQ(records["link"][0][1], "code 2: 1");
  EXPECT_EQ(records["link"][0][3], "TBODY");
  ASSERT_EQ(records["checkerboard"].size(), 1u);
  EXPECT_EQ(records["checkerboard"][0][1], "true");
  EXPECT_EQ(records["checkerboard"][0][2], "rgb(255, 255, 255)");
  EXPECT_EQ(records["dark"][0][1], "rgb(38, 38, 38)");
  // Every failure check printed, once; the page orders them by code.
  std::vector<std::string> failures;
  for (const auto& failure : records["failure"]) failures.push_back(failure[1]);
  std::sort(failures.begin(), failures.end());
  std::sort(failed.begin(), failed.end());
  EXPECT_EQ(failures, failed);
  EXPECT_EQ(records["scripts"][0][1], "0");
}

// The README's pictures: the bundled samples' report, grouped by folder with
// its failures, on the light and on the dark checkerboard, written to docs/
// of the build tree (docs/check-report*.png of the sources are copies).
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
  struct Shot {
    const char* file;
    const char* fragment;
    uint8_t grey;  // the checkerboard's darker squares
  };
  for (const Shot& shot :
       {Shot{"check-report.png", "", kCheckerGrey}, Shot{"check-report-dark.png", "#dark", 0x3A}}) {
    SCOPED_TRACE(shot.file);
    const std::string path = docs + "/" + shot.file;
    std::filesystem::remove(path);
    const ShellRun screenshot = RunBrowser(dir, {"--screenshot=" + path, "--window-size=1000,980",
                                                 FileUrl(report + "/index.html") + shot.fragment});
    ASSERT_EQ(screenshot.status, 0) << screenshot.err;
    int width = 0, height = 0;
    const Bytes pixels = fixtures::ReadPngRgba(path, &width, &height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 980);
    EXPECT_GE(PixelsOf(pixels, shot.grey, shot.grey, shot.grey), 5u * 1000u);
  }
}

}  // namespace
