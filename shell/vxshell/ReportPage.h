// CReportPage: the report of a check run, a page a theme author opens from
// disk: FOLDER/index.html with every decoded picture beside it
// (FOLDER/pictures/NNNN.png, numbered in check order, an RGBA PNG of the
// section's pixels exactly, alpha kept), shown over a checkerboard with its
// name, size and whether it has alpha; the summary line first, then a table
// of the failures with code and text, then the pictures. Plain HTML and CSS:
// no script, nothing from elsewhere, every name escaped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FilteredBitmap.h"

class CReportPage {
 public:
  explicit CReportPage(const std::string& folder) : m_Folder(folder) {}

  // Makes the folder (and those on the way to it) and its pictures folder.
  // Returns false with the reason in error.
  bool Open(std::string* error);
  // Writes the picture of the file at path and adds its card. Returns false
  // with the reason in error when the picture cannot be written.
  bool AddPicture(const std::string& path, const CFilteredBitmap& bitmap, std::string* error);
  // Adds the failure of the file at path to the table.
  void AddFailure(const std::string& path, const CFilteredBitmap& bitmap);
  // Writes index.html, naming the paths that were checked. Returns false with
  // the reason in error.
  bool Write(const std::vector<std::string>& checked, const std::string& summary,
             std::string* error) const;

  // The page's text for any bytes: markup characters as entities, a UTF-8
  // sequence as a character reference, control characters and bytes that
  // are not UTF-8 as "\xNN", so that the page is ASCII whatever a name holds.
  static std::string HtmlText(const std::string& bytes);

 private:
  struct Card {
    std::string path;
    std::string picture;  // relative to the folder
    int32_t width;
    int32_t height;
    bool alpha;
  };
  struct Failure {
    std::string path;
    std::string code;  // empty when the failure has none
    std::string text;
  };

  std::string Page(const std::vector<std::string>& checked, const std::string& summary) const;
  std::string CardsGrid() const;
  std::string FailuresTable() const;

  std::string m_Folder;
  std::vector<Card> m_Cards;
  std::vector<Failure> m_Failures;
};
