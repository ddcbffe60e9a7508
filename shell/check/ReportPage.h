// CReportPage: the pages of a check run's report, which a theme author opens
// from disk, written from its records (CReportRecords, which holds the
// pictures/ folder) into a folder (the scratch folder of CReportFolder):
//   index.html     the summary (its failure codes link to their rows), the
//                  first page of the failures and of the skipped entries, a
//                  table of contents of the folders with their counts, then
//                  every folder's pictures and failures as cards; beyond
//                  1,000 cards the rest go on index-2.html, index-3.html...
//                  (a browser opens a page of 50,000 lazy pictures slowly)
//   failures.html  the failures alone, by code, 1,000 rows a page
//                  (failures-2.html...)
//   skipped.html   the entries not handed to a filter, with why (the
//                  summary's "skipped"), 1,000 rows a page (skipped-2.html...)
//   alpha.html     only the pictures with alpha, by folder (alpha-2.html...)
//   opaque.html    only the opaque pictures, by folder (opaque-2.html...)
// A card shows its picture over a checkerboard, light or dark, at the
// largest whole zoom that fits its box with crisp pixels (or scaled down to
// fit), loaded lazily with its size given, with its name within its folder,
// its size and whether it has alpha; a failure's card its code and text.
// Plain HTML and CSS: no script, nothing from elsewhere, every name
// escaped. The dark view is a fragment, "#dark" or "#dark-ID" for a place
// "#ID" on the page, and every link has a light and a dark form, of which
// the page shows the one of its view: a link followed keeps the view. The
// pages are written straight to their files, so that memory holds nothing
// of them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "CheckTally.h"
#include "ReportRecords.h"

class CReportPage {
 public:
  // The pages of records, written into folder.
  CReportPage(const std::string& folder, const CReportRecords& records)
      : m_Folder(folder), m_Records(records) {}

  // Writes the pages, naming the paths that were checked. Returns false with
  // the reason in error.
  bool Write(const std::vector<std::string>& checked, const CCheckTally& tally,
             std::string* error) const;

  // The report's own names below its folder, by which an earlier report is
  // told from other files: the pages (index.html, failures.html, ... and
  // their further sheets), the picture folder and the marker file
  // (CReportFolder); and the index page's title.
  static const char kMarkerFile[];
  static const char kIndexTitle[];
  static bool IsReportName(const std::string& name);

  // The page's text for any bytes: markup characters as entities, a UTF-8
  // sequence as a character reference, control characters and bytes that
  // are not UTF-8 as "\xNN", so that the page is ASCII whatever a name holds.
  static std::string HtmlText(const std::string& bytes);

 private:
  using Record = CReportRecords::Record;
  using Extra = CReportRecords::Extra;
  using Kind = CReportRecords::Kind;
  using Show = CReportRecords::Show;
  class PageFile;

  // A folder's run of cards on one sheet (page) of a view.
  struct Part {
    size_t group;       // the folder's number in the view
    size_t begin, end;  // its cards, in the view's order
    size_t sheet;       // the sheet it is on
    bool first;         // the folder's first part
  };
  // The rows of the two tables (failures by code, skipped entries in check
  // order), each cut into sheets of the same size.
  struct Tables {
    std::vector<uint32_t> failures;
    std::vector<uint32_t> skipped;
    std::vector<size_t> failureSheet;         // by failure number - 1
    std::map<std::string, size_t> codeSheet;  // by code anchor: where its rows begin
  };

  std::vector<Part> Parts(const std::vector<uint32_t>& order) const;
  static std::string SheetFile(const char* view, size_t sheet);
  static size_t Sheets(size_t items);
  // Where a table's sheet is on the page being written: the page itself
  // when it holds that sheet (the index holds each table's first), else the
  // table's own page.
  static std::string TableFile(const PageFile& page, const char* view, size_t sheet);
  bool WriteCards(const char* view, const std::string& title, Show show, const Tables& tables,
                  const std::vector<std::string>& checked, const CCheckTally& tally,
                  std::string* error) const;
  bool WriteTable(const char* view, const std::string& title, const Tables& tables,
                  const std::vector<std::string>& checked, const CCheckTally& tally,
                  std::string* error) const;
  void Header(PageFile& page, const std::string& title, const std::vector<std::string>& checked,
              const CCheckTally& tally, const Tables& tables) const;
  void TableSheet(PageFile& page, const char* view, const Tables& tables, size_t sheet) const;
  void FailureRows(PageFile& page, const std::vector<uint32_t>& failures, size_t sheet) const;
  void SkippedRows(PageFile& page, const std::vector<uint32_t>& skipped, size_t sheet) const;
  std::string Counts(const std::vector<uint32_t>& order, const std::vector<Part>& parts,
                     size_t first) const;
  void Contents(PageFile& page, const char* view, const std::vector<uint32_t>& order,
                const std::vector<Part>& parts) const;
  static void SheetLinks(PageFile& page, const char* view, size_t sheet, size_t sheets);
  void Section(PageFile& page, const std::vector<uint32_t>& order, const std::vector<Part>& parts,
               size_t p, const Tables& tables) const;
  void Card(PageFile& page, const Record& record, const Tables& tables) const;
  // The notes beside an entry's result: the failure's note, where a link
  // leads, the warning about its name.
  static std::string NotesHtml(const Extra& extra);

  std::string m_Folder;
  const CReportRecords& m_Records;
};
