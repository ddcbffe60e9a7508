// CReportPage: the pictures, and the page written in one piece at the end.
#include "ReportPage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FileSystem.h"
#include "SectionWriter.h"

namespace {

// Collects the pictures and failures of a check run and writes them as an HTML page beside a
// folder of PNG files. Open makes the folders that AddPicture needs, and AddPicture writes its PNG
// at once but keeps only a card in memory, as AddFailure keeps a row. Write builds the page from
// those records, so it belongs after the last of them. Paths, failure texts and the summary pass
// through HtmlText on their way into the markup. This folder name serves both the files on disk
// and the links in the page.
const char kPictureFolder[] = "pictures";

// The page's look: cards in a grid that fits the window, each picture at its
// own size (scaled down only to fit its box) over a checkerboard drawn with a
// gradient, so that what is transparent in it shows.
const char kStyle[] = R"(
body { margin: 24px; font: 14px/1.4 sans-serif; color: #222; background: #f6f6f6; }
h1 { margin: 0; font-size: 22px; }
h2 { margin: 28px 0 10px; font-size: 17px; }
.checked { margin: 4px 0; color: #555; }
.checked code { margin-right: 12px; }
.summary { display: inline-block; margin: 8px 0 0; padding: 6px 10px; border-radius: 4px;
  background: #fff; border: 1px solid #ddd; font-weight: bold; }
.grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(170px, 1fr)); gap: 12px; }
figure { margin: 0; padding: 8px; background: #fff; border: 1px solid #ddd; border-radius: 6px; }
.picture { display: flex; height: 130px; align-items: center; justify-content: center;
  overflow: hidden; border-radius: 3px; background-color: #fff;
  background-image: conic-gradient(#d4d4d4 25%, transparent 0 50%, #d4d4d4 0 75%, transparent 0);
  background-size: 16px 16px; }
.picture img { max-width: 100%; max-height: 100%; }
figcaption { margin-top: 6px; }
.name { display: block; font: 12px/1.4 monospace; overflow-wrap: anywhere; }
.size { color: #555; }
.kind { float: right; padding: 0 6px; border-radius: 3px; font-size: 12px; }
.opaque { background: #e4e4e4; }
.alpha { background: #cfe3ff; }
table { border-collapse: collapse; background: #fff; }
th, td { padding: 5px 10px; border: 1px solid #ddd; text-align: left; vertical-align: top; }
th { background: #eee; }
td.file { font: 12px/1.6 monospace; overflow-wrap: anywhere; }
.none { color: #555; }
)";

// The length of the UTF-8 sequence at bytes[at] and its code point, or 0
// when no well-formed sequence starts there.
size_t Utf8Sequence(const std::string& bytes, size_t at, uint32_t* point) {
  // Does no bounds check: the caller passes an at inside bytes, and the length test below covers
  // the bytes after it.
  const auto byte = [&bytes](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  uint32_t low = 0x80, high = 0xBF;  // the second byte's range
  // Leads left out keep length 0: 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only
  // begin overlong forms, and 0xF5 and up lie beyond Unicode.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  }
  // Must come before the following bytes are read; a sequence cut off by the end of the text
  // counts as malformed.
  if (length == 0 || at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  *point = lead & (0xFF >> (length + 1));
  // Each further byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC. The second byte has
  // passed its narrower range test already. A bad later byte returns 0 with point half built, so
  // point means something only when the result is not 0.
  for (size_t i = 1; i < length; ++i) {
    if (i > 1 && (byte(at + i) & 0xC0) != 0x80) return 0;
    *point = *point << 6 | (byte(at + i) & 0x3F);
  }
  return length;
}

// The entity of a character that means something in markup, or null.
const char* Entity(uint8_t byte) {
  // The single quote has no entity here, so attribute values holding such text must stand in
  // double quotes.
  switch (byte) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return nullptr;
  }
}

// format must take exactly one unsigned value and its result fit 15 characters; the longest from
// HtmlText, "&#x10FFFF;", has 10.
std::string Hex(uint32_t value, const char* format) {
  char text[16];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  return text;
}

bool WriteFile(const std::string& path, const std::string& text, std::string* error) {
  // Binary mode keeps Windows from turning each newline into two bytes.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose stands first in the test so that it runs even after a short write. It also flushes the
  // buffer, so a full disk may show only here.
  if (std::fclose(file) != 0 || !written) {
    *error = std::strerror(errno);
    std::remove(path.c_str());
    return false;
  }
  return true;
}

// A part of the page: its heading with the number of things in it, then
// body, or a word that there are none.
std::string Section(const char* title, size_t count, const std::string& body) {
  // The body is built by the caller in either case and dropped when count is 0, so an empty table
  // or grid never reaches the page.
  const std::string heading =
      "<h2>" + std::string(title) + " (" + std::to_string(count) + ")</h2>\n";
  return heading + (count == 0 ? "<p class=\"none\">None.</p>\n" : body);
}

}  // namespace

// The result is plain ASCII whatever the bytes are. Well-formed UTF-8 becomes numeric references,
// markup characters become entities, and other bytes outside printable ASCII are spelled out, so a
// name in another encoding stays readable and cannot break the page.
std::string CReportPage::HtmlText(const std::string& bytes) {
  std::string text;
  for (size_t at = 0; at < bytes.size();) {
    const uint8_t byte = static_cast<uint8_t>(bytes[at]);
    uint32_t point = 0;
    // Sequences are tried only from 0x80 up, so 0 means either an ASCII byte or a malformed one,
    // and both go on to the single-byte cases below.
    const size_t sequence = byte >= 0x80 ? Utf8Sequence(bytes, at, &point) : 0;
    if (sequence > 0) {
      text += Hex(point, "&#x%X;");
      at += sequence;
      continue;
    }
    if (const char* entity = Entity(byte)) {
      text += entity;
    } else if (byte >= 0x20 && byte < 0x7F) {
      text += static_cast<char>(byte);
    } else {
      // Takes control characters, DEL and stray high bytes: a lone E9 shows as \xE9. Only one byte
      // is consumed, so a valid sequence right after it is still recognized.
      text += Hex(byte, "\\x%02X");
    }
    ++at;
  }
  return text;
}

bool CReportPage::Open(std::string* error) {
  std::string reason;
  // The folders on the way first; the last one's failure is the one told.
  for (size_t at = m_Folder.find_first_of("/\\", 1); at != std::string::npos;
       at = m_Folder.find_first_of("/\\", at + 1)) {
    // The result is ignored, since a parent may exist and still refuse to be made. For "out/a/b"
    // this tries "out" and "out/a"; starting the search at 1 passes over a leading separator.
    MakeFolder(m_Folder.substr(0, at), &reason);
  }
  // The order matters: the picture folder lies inside the first one.
  for (const std::string& folder : {m_Folder, PathInFolder(m_Folder, kPictureFolder)}) {
    if (!MakeFolder(folder, &reason)) {
      *error = folder + ": cannot make the folder: " + reason;
      return false;
    }
  }
  return true;
}

bool CReportPage::AddPicture(const std::string& path, const CFilteredBitmap& bitmap,
                             std::string* error) {
  char name[32];
  // Numbers come from the cards kept so far, so the first picture is 0001 and one that fails to be
  // written leaves its number to the next. Four digits are the least, not the most: the 10000th
  // takes five. The '/' is fixed because the name is also the link in the page.
  std::snprintf(name, sizeof name, "%s/%04lu.png", kPictureFolder,
                static_cast<unsigned long>(m_Cards.size() + 1));
  const std::string file = PathInFolder(m_Folder, name);
  std::string reason;
  if (!WriteSectionAsPng(bitmap.Section(), file, &reason)) {
    *error = file + ": cannot write: " + reason;
    return false;
  }
  // The card is added only once its PNG is written, so the page shows no picture that failed to
  // save.
  m_Cards.push_back({path, name, bitmap.Width(), bitmap.Height(), bitmap.HasAlpha()});
  return true;
}

void CReportPage::AddFailure(const std::string& path, const CFilteredBitmap& bitmap) {
  // An empty code stands for a failure without one, which keeps it apart from code 0.
  m_Failures.push_back(
      {path, bitmap.HasCode() ? std::to_string(bitmap.Code()) : std::string(), bitmap.Text()});
}

bool CReportPage::Write(const std::vector<std::string>& checked, const std::string& summary,
                        std::string* error) const {
  const std::string file = PathInFolder(m_Folder, "index.html");
  std::string reason;
  // The page is put together in memory first, and an index.html already there is replaced.
  if (!WriteFile(file, Page(checked, summary), &reason)) {
    *error = file + ": cannot write: " + reason;
    return false;
  }
  return true;
}

std::string CReportPage::Page(const std::vector<std::string>& checked,
                              const std::string& summary) const {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Theme check</title>\n<style>";
  page += kStyle;
  page += "</style>\n</head>\n<body>\n<h1>Theme check</h1>\n<p class=\"checked\">";
  for (const std::string& path : checked) page += "<code>" + HtmlText(path) + "</code>";
  page += "</p>\n<p class=\"summary\">" + HtmlText(summary) + "</p>\n";
  page += Section("Failures", m_Failures.size(), FailuresTable());
  page += Section("Decoded pictures", m_Cards.size(), CardsGrid());
  return page + "</body>\n</html>\n";
}

std::string CReportPage::CardsGrid() const {
  std::string grid = "<div class=\"grid\">\n";
  for (const Card& card : m_Cards) {
    // The word is both the label and the CSS class, so it must match the .alpha and .opaque rules
    // in kStyle.
    const char* kind = card.alpha ? "alpha" : "opaque";
    // The picture's name goes in unescaped because AddPicture builds it from the fixed folder name
    // and digits. It is relative to index.html, so the report folder can be moved as a whole.
    grid += "<figure><a class=\"picture\" href=\"" + card.picture + "\"><img src=\"" +
            card.picture + "\" alt=\"" + HtmlText(card.path) + "\"></a><figcaption>" +
            "<span class=\"name\">" + HtmlText(card.path) + "</span><span class=\"size\">" +
            std::to_string(card.width) + " x " + std::to_string(card.height) +
            "</span><span class=\"kind " + kind + "\">" + kind + "</span></figcaption></figure>\n";
  }
  return grid + "</div>\n";
}

std::string CReportPage::FailuresTable() const {
  std::string table = "<table>\n<tr><th>File</th><th>Code</th><th>Text</th></tr>\n";
  for (const Failure& failure : m_Failures) {
    // The dash is markup already and the code is only a number, so neither goes through HtmlText,
    // which would turn the dash's ampersand into visible text.
    table += "<tr><td class=\"file\">" + HtmlText(failure.path) + "</td><td>" +
             (failure.code.empty() ? "&ndash;" : failure.code) + "</td><td>" +
             HtmlText(failure.text) + "</td></tr>\n";
  }
  return table + "</table>\n";
}
