// CReportPage: the pages, written piece by piece from the records.
#include "ReportPage.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "FileSystem.h"
#include "Utf8.h"

namespace {

// The pages: views of cards by folder and the two tables, each on further
// sheets VIEW-2.html, ... when it is long.
const char kIndexView[] = "index";
const char kAlphaView[] = "alpha";
const char kOpaqueView[] = "opaque";
const char kFailuresView[] = "failures";
const char kSkippedView[] = "skipped";
// IsReportName knows the pages by this list. A view written but not listed here would make a
// finished report look foreign to CReportFolder, and its files would stay behind on removal.
const char* const kViews[] = {kIndexView, kAlphaView, kOpaqueView, kFailuresView, kSkippedView};
// The side of a card's picture box, in CSS pixels.
constexpr int32_t kBox = 96;
// Cards in a row of a 1000-pixel window, and a row's height: what a folder's
// section is taken to need before it is laid out.
constexpr size_t kCardsPerRow = 7;
constexpr size_t kRowHeight = 158;
// Cards or table rows on one page: a browser lays out and watches a few
// thousand lazy pictures at once quickly, 50,000 not (it took 11 s to parse
// such a page), and 50,000 rows made a first page of 6 MB.
constexpr size_t kSheetItems = 1000;

// The page's look: each folder a section (laid out only when near the
// window, content-visibility) with its cards in a grid; each picture at a
// whole zoom with crisp pixels, or scaled down to fit its box, over a
// checkerboard drawn with a gradient, light, or dark when the page is at
// "#dark" or at a place's dark anchor "#dark-ID" (.dark:target). Every link
// comes twice, .lt for the light view and .dk for the dark one, and only
// the view's own shows, so that a link followed keeps the view.
const char kStyle[] = R"(
body { margin: 24px; font: 14px/1.4 sans-serif; color: #222; background: #f6f6f6; }
h1 { margin: 0; font-size: 22px; }
h2 { margin: 28px 0 10px; font-size: 17px; }
h3 { margin: 18px 0 8px; font: bold 13px/1.4 monospace; overflow-wrap: anywhere; }
.dk { display: none; }
body:has(.dark:target) .lt { display: none; }
body:has(.dark:target) .dk { display: inline; }
.checked { margin: 4px 0; color: #555; }
.checked code { margin-right: 12px; }
.summary { display: inline-block; margin: 8px 0 0; padding: 6px 10px; border-radius: 4px;
  background: #fff; border: 1px solid #ddd; font-weight: bold; }
.views { margin: 10px 0 0; }
.views a { margin-right: 14px; }
.views .switch { padding: 1px 8px; border: 1px solid #999; border-radius: 3px; color: #222;
  text-decoration: none; }
.views .switch.dk { background: #262626; color: #fff; }
.sheets { font-weight: bold; }
.sheets a, .sheets b { margin-left: 8px; }
.about { color: #555; }
.toc { columns: 3 280px; font: 12px/1.6 monospace; padding-left: 22px; }
.toc li { break-inside: avoid; overflow-wrap: anywhere; }
.count { font: 12px sans-serif; color: #555; margin-left: 6px; }
.folder { content-visibility: auto; }
.grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(128px, 1fr)); gap: 10px; }
figure { margin: 0; padding: 6px; background: #fff; border: 1px solid #ddd; border-radius: 6px; }
.picture { display: flex; height: 96px; align-items: center; justify-content: center;
  overflow: hidden; border-radius: 3px; background-color: #fff;
  background-image: conic-gradient(#d4d4d4 25%, transparent 0 50%, #d4d4d4 0 75%, transparent 0);
  background-size: 16px 16px; }
body:has(.dark:target) figure:not(.failed) .picture { background-color: #262626;
  background-image: conic-gradient(#3a3a3a 25%, transparent 0 50%, #3a3a3a 0 75%, transparent 0); }
.picture img { max-width: 100%; max-height: 100%; }
.picture img.zoom { image-rendering: pixelated; }
.failed .picture { flex-direction: column; gap: 4px; padding: 0 6px; background: #fbe3e3;
  color: #a00; text-align: center; }
.failed .picture a { color: #a00; font-weight: bold; }
.failed .text { max-height: 60px; overflow: hidden; font-size: 11px; line-height: 1.35;
  overflow-wrap: anywhere; }
figcaption { margin-top: 4px; font-size: 12px; }
.name { display: block; font: 12px/1.4 monospace; overflow-wrap: anywhere; }
.size { color: #555; }
.kind { float: right; padding: 0 5px; border-radius: 3px; }
.opaque { background: #e4e4e4; }
.alpha { background: #cfe3ff; }
.failed .kind { background: #f4c4c4; }
.link, .warning, .note { display: block; clear: both; color: #555; font-size: 12px;
  overflow-wrap: anywhere; }
.warning { color: #8a5a00; }
table { border-collapse: collapse; background: #fff; }
th, td { padding: 5px 10px; border: 1px solid #ddd; text-align: left; vertical-align: top; }
th { background: #eee; }
th.code { background: #f4e0e0; }
td.file { font: 12px/1.6 monospace; overflow-wrap: anywhere; }
.none { color: #555; }
)";

// The entity of a character that means something in markup, or null.
const char* Entity(uint8_t byte) {
  // The apostrophe is not replaced, so attribute values that hold escaped text need double quotes,
  // as they have throughout these pages.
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

// The format has to take exactly one unsigned value. The longest result of those used here,
// "&#xFFFFFFFF;", is 12 characters and fits with its null.
std::string Hex(uint32_t value, const char* format) {
  char text[16];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  return text;
}

// A part of a page: its heading with the number of things in it, or a word
// that there are none.
std::string Heading(const std::string& title, size_t count, const char* id) {
  // The title goes in unescaped, so it has to be markup already. The id is the plain one; no dark
  // anchor is made for a heading.
  return "<h2 id=\"" + std::string(id) + "\">" + title + " (" + std::to_string(count) + ")</h2>\n" +
         (count == 0 ? "<p class=\"none\">None.</p>\n" : "");
}

std::string Counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A link to the place id (empty: the top) of file (empty: the page itself),
// in its light form and its dark one ("#dark", "#dark-ID").
std::string Link(const std::string& file, const std::string& id, const std::string& html) {
  // For "failures.html" and "r5" the targets are "failures.html#r5" and "failures.html#dark-r5";
  // with both empty they are "" and "#dark". The html is used as it stands, so text from a path
  // has to go through HtmlText first.
  const std::string light = id.empty() ? file : file + "#" + id;
  const std::string dark = file + "#dark" + (id.empty() ? "" : "-" + id);
  return "<a class=\"lt\" href=\"" + light + "\">" + html + "</a><a class=\"dk\" href=\"" + dark +
         "\">" + html + "</a>";
}

// The dark view's anchor of the place id, inside the element that has id.
std::string DarkAnchor(const std::string& id) {
  // The class matters as much as the id: the style turns the page dark when an element of class
  // "dark" is the target. As the span sits inside the place it stands for, the browser also
  // scrolls there.
  return "<span class=\"dark\" id=\"dark-" + id + "\"></span>";
}

// The size a picture is shown at in its box: the largest whole zoom that
// fits, or scaled down to fit; zoomed says whether it was scaled up.
void ShownSize(int32_t width, int32_t height, int32_t* shownWidth, int32_t* shownHeight,
               bool* zoomed) {
  // The larger side decides, and it has to be at least 1 because it is a divisor. 40 x 20 gets
  // zoom 96 / 40 = 2 and is shown at 80 x 40; 60 x 10 gets zoom 1 and is not marked as zoomed. 300
  // x 2 is scaled down to 96 wide, and its height, 2 * 96 / 300 = 0, is raised to 1 so that the
  // picture does not vanish. The products are 64-bit, so a large side does not overflow.
  const int32_t largest = std::max(width, height);
  if (largest <= kBox) {
    const int32_t zoom = kBox / largest;
    *shownWidth = width * zoom;
    *shownHeight = height * zoom;
    *zoomed = zoom > 1;
    return;
  }
  *shownWidth = std::max<int32_t>(1, static_cast<int32_t>(int64_t{width} * kBox / largest));
  *shownHeight = std::max<int32_t>(1, static_cast<int32_t>(int64_t{height} * kBox / largest));
  *zoomed = false;
}

}  // namespace

// A page being written: text goes straight to the file; the first failure
// is kept and the rest is not written.
class CReportPage::PageFile {
 public:
  PageFile(const std::string& folder, const std::string& name)
      : m_Name(name),
        m_Path(PathInFolder(folder, name)),
        m_pFile(std::fopen(m_Path.c_str(), "wb")) {
    // A page that cannot be opened is not told here: the error waits for Close, so callers write
    // the whole page without checking and test once at the end.
    if (m_pFile == nullptr) m_Error = std::strerror(errno);
  }
  // This serves a page left without Close; a failure to write the last bytes would go unnoticed
  // here, so a page counts as written only after Close returned true.
  ~PageFile() {
    if (m_pFile != nullptr) std::fclose(m_pFile);
  }
  // Two copies would close the same file twice.
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // The page's file name in the report's folder.
  const std::string& Name() const { return m_Name; }
  PageFile& operator<<(const std::string& text) {
    // An empty m_Error also vouches for m_pFile, since a failed open sets it. After Close the
    // pointer is null while m_Error may be empty, so nothing may be written from then on.
    if (m_Error.empty() && std::fwrite(text.data(), 1, text.size(), m_pFile) != text.size())
      m_Error = std::strerror(errno);
    return *this;
  }
  // Closes the file. Returns false with the reason in error.
  bool Close(std::string* error) {
    // fclose comes before the test of m_Error, so the file is closed even after an earlier
    // failure, whose reason is then kept. Its own result counts because it writes out what is
    // still buffered.
    if (m_pFile != nullptr && std::fclose(m_pFile) != 0 && m_Error.empty())
      m_Error = std::strerror(errno);
    // The destructor would otherwise close the file again.
    m_pFile = nullptr;
    if (m_Error.empty()) return true;
    *error = m_Path + ": cannot write: " + m_Error;
    return false;
  }

 private:
  std::string m_Name;
  // Members are initialized in the order of declaration, and m_pFile is opened by m_Path, so
  // m_Path has to stand before it.
  std::string m_Path;
  std::FILE* m_pFile;
  std::string m_Error;
};

// The result is pure ASCII whatever the bytes were, so a path in an unknown encoding cannot spoil
// the page. The bytes C3 A9 become "&#xE9;", a lone E9 becomes "\xE9" and a line feed "\x0A".
std::string CReportPage::HtmlText(const std::string& bytes) {
  std::string text;
  for (size_t at = 0; at < bytes.size();) {
    const uint8_t byte = static_cast<uint8_t>(bytes[at]);
    uint32_t point = 0;
    // A result of 0 means that no sequence could be read at this place; the byte is then shown by
    // itself below, and the loop goes on with the next one.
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
      text += Hex(byte, "\\x%02X");
    }
    ++at;
  }
  return text;
}

// The parts come ready escaped, and absent ones add nothing, so callers can append the result
// without a test.
std::string CReportPage::NotesHtml(const Extra& extra) {
  const CReportRecords::Notes& notes = extra.notes;
  std::string html;
  if (!extra.note.empty()) html += "<span class=\"note\">" + HtmlText(extra.note) + "</span>";
  if (!notes.link.empty())
    html += "<span class=\"link\">" + HtmlText(DisplayName(notes.link)) + "</span>";
  if (!notes.warning.empty())
    html += "<span class=\"warning\">" + HtmlText(notes.warning) + "</span>";
  return html;
}

const char CReportPage::kMarkerFile[] = ".vxshell-report";
const char CReportPage::kIndexTitle[] = "Theme check";

// CReportFolder uses this both to recognize an earlier report and to choose the files it deletes,
// so a looser pattern would put other files at risk. It has to accept whatever SheetFile makes.
bool CReportPage::IsReportName(const std::string& name) {
  if (name == CReportRecords::kPictureFolder || name == kMarkerFile) return true;
  for (const std::string view : kViews) {
    // The length is tested here so that size() - 5 below cannot wrap around. A mismatch moves on
    // to the next view, as another may still fit.
    if (name.compare(0, view.size(), view) != 0 || name.size() < view.size() + 5) continue;
    const size_t end = name.size() - 5;
    if (name.compare(end, 5, ".html") != 0) continue;
    if (end == view.size()) return true;
    // What stands between the view and ".html" has to be '-' and at least one digit:
    // "alpha-12.html" passes, "alpha-.html" and "alphabet.html" do not.
    if (name[view.size()] != '-' || end == view.size() + 1) continue;
    bool digits = true;
    for (size_t i = view.size() + 1; i < end; ++i)
      digits = digits && std::isdigit(static_cast<unsigned char>(name[i]));
    if (digits) return true;
  }
  return false;
}

bool CReportPage::Write(const std::vector<std::string>& checked, const CCheckTally& tally,
                        std::string* error) const {
  // The tables are worked out before the first page, because the headers and failure cards of the
  // pages link to rows by the sheet they will be on.
  Tables tables;
  tables.failures = m_Records.FailuresByCode();
  tables.skipped = m_Records.SkippedInOrder();
  // Indexed by a failure's number less 1, so Card finds the sheet of a row without searching the
  // table.
  tables.failureSheet.resize(m_Records.Failures());
  for (size_t i = 0; i < tables.failures.size(); ++i) {
    const Record& record = m_Records[tables.failures[i]];
    tables.failureSheet[record.number - 1] = i / kSheetItems;
    // emplace keeps the entry already there, so a code that runs over several sheets is linked to
    // the one where it begins, the only one with its anchor.
    tables.codeSheet.emplace(CCheckTally::CodeAnchor(record.hasCode, record.code), i / kSheetItems);
  }
  const std::string title = kIndexTitle;
  // The && chain stops at the first page that fails. The index comes last, so index.html is not
  // begun until the other views are complete.
  return WriteTable(kFailuresView, title + ": failures", tables, checked, tally, error) &&
         WriteTable(kSkippedView, title + ": skipped", tables, checked, tally, error) &&
         WriteCards(kAlphaView, title + ": pictures with alpha", Show::Alpha, tables, checked,
                    tally, error) &&
         WriteCards(kOpaqueView, title + ": opaque pictures", Show::Opaque, tables, checked, tally,
                    error) &&
         WriteCards(kIndexView, title, Show::Everything, tables, checked, tally, error);
}

// Sheet 0 of "alpha" is "alpha.html" and sheet 1 is "alpha-2.html". Pages link to one another by
// these bare names, so the links still hold after the scratch folder is renamed.
std::string CReportPage::SheetFile(const char* view, size_t sheet) {
  return std::string(view) + (sheet == 0 ? "" : "-" + std::to_string(sheet + 1)) + ".html";
}

size_t CReportPage::Sheets(size_t items) {
  // An empty table still gets one sheet, since the header of each page links to it. Otherwise the
  // division rounds up: 1000 items take one sheet, 1001 take two.
  return items == 0 ? 1 : (items + kSheetItems - 1) / kSheetItems;
}

std::string CReportPage::TableFile(const PageFile& page, const char* view, size_t sheet) {
  const std::string file = SheetFile(view, sheet);
  // The first sheet of both tables also stands on index.html, so a link from there stays on the
  // page, as does one from the table's own sheet. From index.html failure sheet 0 gives an empty
  // name and sheet 1 "failures-2.html"; from alpha.html sheet 0 gives "failures.html".
  const bool here = page.Name() == file || (sheet == 0 && page.Name() == SheetFile(kIndexView, 0));
  return here ? std::string() : file;
}

// The records of a view in folder order, cut into the folders' runs and the
// runs into sheets of at most kSheetItems cards: a folder starts a new sheet
// unless it fits in what is left of the current one, and a folder larger
// than a sheet fills several.
std::vector<CReportPage::Part> CReportPage::Parts(const std::vector<uint32_t>& order) const {
  std::vector<Part> parts;
  // Folders of 600, 500 and 2300 cards make five parts: 600 on sheet 0, 500 on sheet 1 because
  // only 400 places were left, then 1000, 1000 and 300 on sheets 2 to 4. Their groups are 0, 1, 2,
  // 2, 2.
  size_t sheet = 0, onSheet = 0, group = 0;
  for (size_t begin = 0; begin < order.size();) {
    // A run ends where the folder changes, so the order has to keep a folder's records together; a
    // folder that came up again later would become a second group.
    size_t end = begin + 1;
    const std::string folder = m_Records[order[begin]].Folder();
    while (end < order.size() && m_Records[order[end]].Folder() == folder) ++end;
    for (size_t at = begin; at < end;) {
      // The test of onSheet keeps a folder larger than a sheet from leaving an empty sheet before
      // it. When the sheet is full, whatever is left exceeds the limit, so a new one starts and
      // take below is at least 1.
      if (onSheet > 0 && onSheet + (end - at) > kSheetItems) {
        ++sheet;
        onSheet = 0;
      }
      const size_t take = std::min(end - at, kSheetItems - onSheet);
      // begin and end are positions in order, not record numbers, with end left out. The last
      // value marks the part that opens its folder; Contents and Section rely on each group having
      // one.
      parts.push_back({group, at, at + take, sheet, at == begin});
      onSheet += take;
      at += take;
    }
    ++group;
    begin = end;
  }
  return parts;
}

bool CReportPage::WriteCards(const char* view, const std::string& title, Show show,
                             const Tables& tables, const std::vector<std::string>& checked,
                             const CCheckTally& tally, std::string* error) const {
  const std::vector<uint32_t> order = m_Records.ByFolder(show);
  const std::vector<Part> parts = Parts(order);
  // A view without cards still gets its first sheet, because the headers link to it.
  const size_t sheets = parts.empty() ? 1 : parts.back().sheet + 1;
  // It is kept across the sheets: the parts lie in the order of their sheets, so each is written
  // once without searching from the start.
  size_t next = 0;  // the first part not written yet
  for (size_t sheet = 0; sheet < sheets; ++sheet) {
    PageFile page(m_Folder, SheetFile(view, sheet));
    Header(page, title, checked, tally, tables);
    page << "<main>\n";
    if (sheet == 0) {
      // TableFile counts on these two sheets being here when it leaves out the file name.
      if (show == Show::Everything) {
        TableSheet(page, kFailuresView, tables, 0);
        TableSheet(page, kSkippedView, tables, 0);
      }
      Contents(page, view, order, parts);
    }
    SheetLinks(page, view, sheet, sheets);
    for (; next < parts.size() && parts[next].sheet == sheet; ++next)
      Section(page, order, parts, next, tables);
    if (sheets > 1) SheetLinks(page, view, sheet, sheets);
    page << "</main>\n</body>\n</html>\n";
    // The file is closed before the next sheet is opened, and a failure ends the view with the
    // reason in error.
    if (!page.Close(error)) return false;
  }
  return true;
}

bool CReportPage::WriteTable(const char* view, const std::string& title, const Tables& tables,
                             const std::vector<std::string>& checked, const CCheckTally& tally,
                             std::string* error) const {
  // A view other than kFailuresView is treated as the skipped table.
  const bool failures = std::strcmp(view, kFailuresView) == 0;
  const size_t sheets = Sheets(failures ? tables.failures.size() : tables.skipped.size());
  for (size_t sheet = 0; sheet < sheets; ++sheet) {
    PageFile page(m_Folder, SheetFile(view, sheet));
    Header(page, title, checked, tally, tables);
    page << "<main>\n";
    TableSheet(page, view, tables, sheet);
    // TableSheet has put the links above the rows; these repeat them below.
    if (sheets > 1) SheetLinks(page, view, sheet, sheets);
    page << "</main>\n</body>\n</html>\n";
    if (!page.Close(error)) return false;
  }
  return true;
}

void CReportPage::Header(PageFile& page, const std::string& title,
                         const std::vector<std::string>& checked, const CCheckTally& tally,
                         const Tables& tables) const {
  // The body is left open for the caller to fill and close. The title stands before the long style
  // because IsReportPage looks for it only in the first 511 bytes of index.html. The span with id
  // "dark" is the target that switches the whole page.
  page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
              "</title>\n<style>" + kStyle +
              "</style>\n</head>\n<body>\n<span class=\"dark\" id=\"dark\"></span>\n<h1>" + title +
              "</h1>\n<p class=\"checked\">";
  for (const std::string& path : checked)
    page << "<code>" + HtmlText(DisplayName(path)) + "</code>";
  // The callback makes a link of a part whose anchor has a sheet in codeSheet, and gives other
  // parts back unchanged.
  const std::string summary =
      tally.Summary([&](const std::string& anchor, const std::string& part) {
        const auto sheet = tables.codeSheet.find(anchor);
        return sheet == tables.codeSheet.end()
                   ? part
                   : Link(TableFile(page, kFailuresView, sheet->second), anchor, part);
      });
  // These links lead to the first sheet of a view. The two switches carry the classes lt and dk,
  // so just the one for the other background shows; "#" drops the dark target and so brings the
  // light view back.
  page << "</p>\n<p class=\"summary\">" + summary + "</p>\n<p class=\"views\">" +
              Link(SheetFile(kIndexView, 0), "", "Everything") +
              Link(SheetFile(kFailuresView, 0), "",
                   "Failures only (" + std::to_string(m_Records.Failures()) + ")") +
              Link(SheetFile(kSkippedView, 0), "",
                   "Skipped (" + std::to_string(m_Records.Skipped()) + ")") +
              Link(SheetFile(kAlphaView, 0), "",
                   "Pictures with alpha (" + std::to_string(m_Records.AlphaPictures()) + ")") +
              Link(SheetFile(kOpaqueView, 0), "",
                   "Opaque pictures (" +
                       std::to_string(m_Records.Pictures() - m_Records.AlphaPictures()) + ")") +
              "<a class=\"lt switch\" href=\"#dark\">Dark background</a>"
              "<a class=\"dk switch\" href=\"#\">Light background</a></p>\n";
}

// One sheet of a table: its heading, the links to its other sheets, and
// the sheet's rows.
void CReportPage::TableSheet(PageFile& page, const char* view, const Tables& tables,
                             size_t sheet) const {
  const bool failures = std::strcmp(view, kFailuresView) == 0;
  const std::vector<uint32_t>& rows = failures ? tables.failures : tables.skipped;
  // The count is that of the whole table, not of this sheet.
  page << Heading(failures ? "Failures" : "Skipped", rows.size(), view);
  // Heading has already written "None.", and FailureRows needs at least one row to close its table
  // properly.
  if (rows.empty()) return;
  if (!failures)
    page << "<p class=\"about\">Entries no filter was asked about: none is registered for their "
            "extension, they are not files to open, or they hold a report of this checker.</p>\n";
  // On index.html the sheet is 0, so page 1 shows as the current one and the other numbers lead to
  // the table's own files.
  SheetLinks(page, view, sheet, Sheets(rows.size()));
  if (failures) {
    FailureRows(page, rows, sheet);
  } else {
    SkippedRows(page, rows, sheet);
  }
}

void CReportPage::FailureRows(PageFile& page, const std::vector<uint32_t>& failures,
                              size_t sheet) const {
  page << "<table>\n<tr><th>File</th><th>Code</th><th>Text</th></tr>\n";
  // Sheet 1 of 1500 failures takes rows 1000 to 1499; the last sheet stops at the size.
  const size_t begin = sheet * kSheetItems, end = std::min(failures.size(), begin + kSheetItems);
  for (size_t i = begin; i < end; ++i) {
    const Record& record = m_Records[failures[i]];
    // hasCode is compared as well, so that failures without a code are not mixed with those whose
    // code has the same stored value.
    const auto sameCode = [&record](const Record& other) {
      return other.hasCode == record.hasCode && other.code == record.code;
    };
    // A group begins at the top of a sheet and wherever the code changes. Testing i == begin first
    // keeps failures[i - 1] from being read at 0.
    if (i == begin || !sameCode(m_Records[failures[i - 1]])) {
      // This closes the group before; the first on a sheet has none before it, and the last is
      // closed after the loop.
      if (i > begin) page << "</tbody>\n";
      const std::string label = record.hasCode ? "code " + std::to_string(record.code) : "no code";
      const std::string anchor = CCheckTally::CodeAnchor(record.hasCode, record.code);
      // If one code fills rows 990 to 1010, sheet 0 holds its anchor and sheet 1 opens with
      // "(continued)". The continued heading gets no id, as codeSheet sends links to the earlier
      // sheet.
      if (i > 0 && sameCode(m_Records[failures[i - 1]])) {  // begun on an earlier sheet
        page << "<tbody><tr><th class=\"code\" colspan=\"3\">" + label + " (continued)</th></tr>\n";
      } else {
        page << "<tbody id=\"" + anchor + "\"><tr><th class=\"code\" colspan=\"3\">" +
                    DarkAnchor(anchor) + label + "</th></tr>\n";
      }
    }
    const Extra& extra = m_Records.ExtraOf(record);
    // Card builds the same "r" and number for its link to this row, so the two have to change
    // together.
    const std::string id = "r" + std::to_string(record.number);
    page << "<tr id=\"" + id + "\"><td class=\"file\">" + DarkAnchor(id) +
                HtmlText(DisplayName(record.path)) + "</td><td>" +
                (record.hasCode ? std::to_string(record.code) : std::string("&ndash;")) +
                "</td><td>" + HtmlText(extra.text) + NotesHtml(extra) + "</td></tr>\n";
  }
  page << "</tbody>\n</table>\n";
}

void CReportPage::SkippedRows(PageFile& page, const std::vector<uint32_t>& skipped,
                              size_t sheet) const {
  page << "<table>\n<tr><th>File</th><th>Why</th></tr>\n";
  const size_t begin = sheet * kSheetItems, end = std::min(skipped.size(), begin + kSheetItems);
  for (size_t i = begin; i < end; ++i) {
    const Record& record = m_Records[skipped[i]];
    const Extra& extra = m_Records.ExtraOf(record);
    // An empty text stands for the common reason, kNoFilter. The rows carry no ids, as no link
    // here leads to one.
    page << "<tr><td class=\"file\">" + HtmlText(DisplayName(record.path)) + "</td><td>" +
                HtmlText(extra.text.empty() ? CReportRecords::kNoFilter : extra.text) +
                NotesHtml(extra) + "</td></tr>\n";
  }
  page << "</table>\n";
}

// A folder's counts over all its parts.
std::string CReportPage::Counts(const std::vector<uint32_t>& order, const std::vector<Part>& parts,
                                size_t first) const {
  size_t pictures = 0, failures = 0;
  // The count runs from first to the end of the group, so first has to be the part that opens the
  // folder, or the cards before it are missed.
  for (size_t p = first; p < parts.size() && parts[p].group == parts[first].group; ++p) {
    for (size_t i = parts[p].begin; i < parts[p].end; ++i)
      ++(m_Records[order[i]].kind == Kind::Picture ? pictures : failures);
  }
  std::string text = Counted(pictures, "picture", "pictures");
  if (failures > 0) text += ", " + std::to_string(failures) + " failed";
  return text;
}

void CReportPage::Contents(PageFile& page, const char* view, const std::vector<uint32_t>& order,
                           const std::vector<Part>& parts) const {
  // Groups are numbered from 0 without gaps, so the last one gives the number of folders.
  const size_t folders = parts.empty() ? 0 : parts.back().group + 1;
  page << Heading("Folders", folders, "folders");
  if (folders == 0) return;
  page << "<ol class=\"toc\">\n";
  for (size_t p = 0; p < parts.size(); ++p) {
    // A folder cut over several sheets is listed once, at its first part, with the counts of all
    // its parts.
    if (!parts[p].first) continue;
    // The list stands on sheet 0, so folders on that sheet are linked within the page. The id "f"
    // and group + 1 has to match the one Section writes.
    const std::string file = parts[p].sheet == 0 ? std::string() : SheetFile(view, parts[p].sheet);
    page << "<li>" +
                Link(file, "f" + std::to_string(parts[p].group + 1),
                     HtmlText(DisplayName(m_Records[order[parts[p].begin]].Folder()))) +
                "<span class=\"count\">" + Counts(order, parts, p) + "</span></li>\n";
  }
  page << "</ol>\n";
}

void CReportPage::SheetLinks(PageFile& page, const char* view, size_t sheet, size_t sheets) {
  // The test lets callers ask for links without knowing whether there is more than one sheet.
  if (sheets < 2) return;
  page << "<p class=\"sheets\">Pages:";
  for (size_t s = 0; s < sheets; ++s) {
    const std::string number = std::to_string(s + 1);
    page << (s == sheet ? " <b>" + number + "</b>" : " " + Link(SheetFile(view, s), "", number));
  }
  page << "</p>\n";
}

void CReportPage::Section(PageFile& page, const std::vector<uint32_t>& order,
                          const std::vector<Part>& parts, size_t p, const Tables& tables) const {
  const Part& part = parts[p];
  // Counts needs the opening part. The walk ends because Parts marks one in each group, at the
  // latest part 0.
  size_t first = p;
  while (!parts[first].first) --first;
  // The division rounds up, so 15 cards make 3 rows, and the section is announced as 3 * 158 + 40
  // = 514 pixels high. The browser uses this height until it lays the section out, so a poor
  // estimate makes the scroll bar jump.
  const size_t rows = (part.end - part.begin + kCardsPerRow - 1) / kCardsPerRow;
  const std::string id = "f" + std::to_string(part.group + 1);
  // Only the opening part carries the ids, so a link from the contents leads to where the folder
  // begins.
  page << "<section class=\"folder\"" + (part.first ? " id=\"" + id + "\"" : std::string()) +
              " style=\"contain-intrinsic-size: auto " + std::to_string(rows * kRowHeight + 40) +
              "px\">\n<h3>" + (part.first ? DarkAnchor(id) : std::string()) +
              HtmlText(DisplayName(m_Records[order[part.begin]].Folder())) +
              (part.first ? "" : " <span class=\"continued\">(continued)</span>") +
              "<span class=\"count\">" + Counts(order, parts, first) +
              "</span></h3>\n<div class=\"grid\">\n";
  for (size_t i = part.begin; i < part.end; ++i) Card(page, m_Records[order[i]], tables);
  page << "</div>\n</section>\n";
}

void CReportPage::Card(PageFile& page, const Record& record, const Tables& tables) const {
  // nameStart cuts the folder off, which the section's heading already shows.
  const std::string name = HtmlText(DisplayName(record.path.substr(record.nameStart)));
  const Extra& extra = m_Records.ExtraOf(record);
  if (record.kind == Kind::Failure) {
    const std::string code = record.hasCode ? "error " + std::to_string(record.code) : "error";
    // An empty file name comes back when the row is on this very page, and the link is then just
    // its anchor. The index less 1 matches how Write filled failureSheet.
    const std::string rows = TableFile(page, kFailuresView, tables.failureSheet[record.number - 1]);
    page << "<figure class=\"failed\"><div class=\"picture\">" +
                Link(rows, "r" + std::to_string(record.number), code) + "<span class=\"text\">" +
                HtmlText(extra.text) + "</span></div><figcaption><span class=\"name\">" + name +
                "</span><span class=\"kind\">failed</span>" + NotesHtml(extra) +
                "</figcaption></figure>\n";
    return;
  }
  int32_t width = 0, height = 0;
  bool zoomed = false;
  ShownSize(record.width, record.height, &width, &height, &zoomed);
  // The same file serves as the link's target and as the image, so a click opens the picture at
  // its own size.
  const std::string picture = CReportRecords::PictureFile(record.number);
  // The word is both the label shown and the style class that colours it, so renaming it means
  // changing kStyle too.
  const char* kind = record.alpha ? "alpha" : "opaque";
  // The fixed width and height keep the box steady until the lazy picture has loaded. The caption
  // gives the picture's real size, not the shown one.
  page << "<figure><a class=\"picture\" href=\"" + picture + "\"><img" +
              (zoomed ? " class=\"zoom\"" : "") + " src=\"" + picture + "\" width=\"" +
              std::to_string(width) + "\" height=\"" + std::to_string(height) +
              "\" loading=\"lazy\" alt=\"\"></a><figcaption><span class=\"name\">" + name +
              "</span><span class=\"size\">" + std::to_string(record.width) + " x " +
              std::to_string(record.height) + "</span><span class=\"kind " + kind + "\">" + kind +
              "</span>" + NotesHtml(extra) + "</figcaption></figure>\n";
}
