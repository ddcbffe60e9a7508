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

#include "ReportOutline.h"
#include "ShellRun.h"
#include "ThemeFolder.h"
#include "module/Fixtures.h"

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

// Writes the test's page to name in dir and opens it in a fresh browser
// (chromium_page.py), within two minutes; prints the value of expression.
ShellRun Evaluate(const TempDir& dir, const std::string& name, const char* page,
                  const std::string& expression) {
  dir.Write(name, std::string(page));
  return RunCaptured(dir, VX_TIMEOUT_FILE,
                     {"120", VX_PYTHON_FILE, VX_CHROMIUM_PAGE_SCRIPT, VX_CHROMIUM_FILE,
                      dir.File("profile"), FileUrl(dir.File(name)), expression});
}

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
// The folder a card is shown in: its section's heading, without the count.
const folderOf = card => [...card.closest('section').querySelector('h3').childNodes]
  .filter(node => node.nodeType === Node.TEXT_NODE).map(node => node.textContent).join('');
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
    add('name', folderOf(name), name.textContent);
  for (const link of page.querySelectorAll('.toc a.lt, .summary a.lt')) {
    const id = link.getAttribute('href').replace(/^#/, '');
    add('link', link.textContent, id, page.getElementById(id) ? page.getElementById(id).tagName : 'none');
  }
  const box = page.querySelector('.picture');
  add('checkerboard', getComputedStyle(box).backgroundImage.includes('conic-gradient'),
      getComputedStyle(box).backgroundColor);
  frame.contentWindow.location.hash = 'dark';
  add('dark', getComputedStyle(box).backgroundColor);
  for (const cell of page.querySelectorAll('tr[id] td.file')) add('failure', cell.textContent);
  add('scripts', page.scripts.length);
  return lines.join('\n');
};
</script>
<iframe src="report/index.html" width="1000" height="800" onload="probing = probe(this)"></iframe>
</body></html>
)PAGE";

// The test's page for following links: the report in a frame, opened at
// index.html#dark; follow() clicks the link the page shows (of the two
// forms of each), and each "state" record says which page and place the
// frame is at and whether its view is dark (the checkerboard behind the
// first picture, or none; the dark anchor that is the target). "toc"
// records whether each entry of the table of contents keeps within its own
// box, "overlap" whether two entries overlap; "failure" a failure card's
// shown text and whether it fits in the card's box.
const char kFollowPage[] = R"PAGE(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
<script>
const lines = [];
const add = (...words) => lines.push(words.map(w => encodeURIComponent(String(w)) || '-').join(' '));
const frame = () => document.querySelector('iframe');
const page = () => frame().contentDocument;
const shown = element => getComputedStyle(element).display !== 'none';
const state = label => {
  const box = page().querySelector('figure:not(.failed) .picture');
  add('state', label, page().location.pathname.split('/').pop() + page().location.hash,
      box ? getComputedStyle(box).backgroundColor : 'none',
      page().querySelector('.dark:target') ? 'dark' : 'light');
};
// Clicks the link shown among those that pass test; resolves once the
// frame is at its target (a new page loaded, or a place on this one).
const follow = test => new Promise((done, fail) => {
  const link = [...page().querySelectorAll('a')].find(a => shown(a) && test(a));
  if (!link) return fail(new Error('no such link shown'));
  const sameDocument = link.getAttribute('href').startsWith('#');
  if (sameDocument) frame().contentWindow.addEventListener('hashchange', done, {once: true});
  else frame().addEventListener('load', done, {once: true});
  link.click();
});
const run = async () => {
  await new Promise(done => {
    frame().addEventListener('load', done, {once: true});
    frame().src = 'report/index.html#dark';
  });
  state('opened');
  const entries = [...page().querySelectorAll('.toc li')].map(li => li.getBoundingClientRect());
  for (const li of page().querySelectorAll('.toc li')) {
    const box = li.getBoundingClientRect();
    add('toc', [...li.querySelectorAll('a, .count')].filter(shown).every(part => {
      const at = part.getBoundingClientRect();
      return at.left >= box.left - 1 && at.right <= box.right + 1;
    }));
  }
  add('overlap', entries.some((a, i) => entries.some((b, j) => i < j &&
      a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)));
  const card = page().querySelector('figure.failed .picture');
  card.scrollIntoView();  // its section is laid out once near the window
  await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)));
  const text = card.querySelector('.text');
  add('failure', text.innerText,
      text.getBoundingClientRect().bottom <= card.getBoundingClientRect().bottom);
  await follow(a => a.closest('figure.failed')); state('card');
  await follow(a => a.closest('.toc') && a.getAttribute('href').startsWith('index-2.html'));
  state('contents');
  await follow(a => a.textContent.startsWith('Failures only')); state('view');
  await follow(a => a.classList.contains('switch')); state('switch');
  return lines.join('\n');
};
</script>
<iframe width="1000" height="800"></iframe>
</body></html>
)PAGE";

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
  // Enough pictures below the window that lazy loading shows, each its own
  // (pictures of the same pixels share one file).
  std::filesystem::create_directories(dir.File("theme/many"));
  for (int i = 0; i < 400; ++i) {
    const uint8_t shade = static_cast<uint8_t>(i);
    dir.Write("theme/many/" + std::to_string(1000 + i) + ".png",
              fixtures::PngBytes(16, 16, fixtures::SolidRgba(16, 16, 250, 250, shade, 255)));
  }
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

  const ShellRun browser = Evaluate(dir, "probe.html", kProbePage, "probing");
  ASSERT_EQ(browser.status, 0) << browser.err;
  std::map<std::string, std::vector<outline::Record>> records = outline::Records(browser.out);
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

// The dark view stays when a link is followed: to a place on the page, to
// another page of cards and to another view; the switch goes back to the
// light one. Long folder names keep to their column in the table of
// contents, and a failure's card shows its text.
TEST(ReportBrowser, KeepsTheDarkViewAlongLinksAndFolderNamesInTheirColumn) {
  if (!HaveBrowser()) GTEST_SKIP() << "no chromium (scripts/setup-deps.sh installs it)";
  TempDir dir;
  const Bytes png =
      fixtures::PngBytes(fixtures::kPngWidth, fixtures::kPngHeight, fixtures::PngRgba());
  const std::string longName(90, 'n');
  for (const char* folder : {"a", "b", "c"}) {
    const std::string name = "theme/" + std::string(folder) + "-" + longName;
    std::filesystem::create_directories(dir.File(name));
    dir.Write(name + "/picture.png", png);
  }
  dir.Write("theme/a-" + longName + "/text.png", fixtures::Text());
  // A folder that does not fit on the first page of cards.
  std::filesystem::create_directories(dir.File("theme/many"));
  for (int i = 0; i < 1000; ++i) dir.Write("theme/many/" + std::to_string(1000 + i) + ".png", png);
  const ShellRun check =
      RunShell(dir, {"check", "--report", dir.File("report"), dir.File("theme")});
  ASSERT_EQ(check.status, 1) << check.err;

  const ShellRun browser = Evaluate(dir, "follow.html", kFollowPage, "run()");
  ASSERT_EQ(browser.status, 0) << browser.err;
  std::map<std::string, std::vector<outline::Record>> records = outline::Records(browser.out);
  const std::string dark = "rgb(38, 38, 38)", light = "rgb(255, 255, 255)";
  const std::vector<outline::Record> states = {
      {"state", "opened", "index.html#dark", dark, "dark"},
      {"state", "card", "index.html#dark-r1", dark, "dark"},
      {"state", "contents", "index-2.html#dark-f4", dark, "dark"},
      {"state", "view", "failures.html#dark", "none", "dark"},
      {"state", "switch", "failures.html", "none", "light"},
  };
  EXPECT_EQ(records["state"], states) << browser.out;
  ASSERT_EQ(records["toc"].size(), 4u) << browser.out;
  for (const outline::Record& entry : records["toc"]) EXPECT_EQ(entry[1], "true");
  EXPECT_EQ(records["overlap"], (std::vector<outline::Record>{{"overlap", "false"}}));
  EXPECT_EQ(records["failure"],
            (std::vector<outline::Record>{
                {"failure", Printed(DecoderErrorText(kUnknownFileTypeText)), "true"}}));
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
