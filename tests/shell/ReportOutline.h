// What a check report's pages hold as a reader finds it, not their markup:
// the records of report_outline.py (pages, summary, headings, table rows,
// cards, links, ids, the table of contents), and the check that every link
// leads to a place that is there, in its own view. The browser probe's
// records (ReportBrowserTest.cpp) are read the same way.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ShellRun.h"

namespace outline {

// A record's words.
using Record = std::vector<std::string>;

inline std::string PercentDecoded(const std::string& text) {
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

// The records of lines of percent-encoded words ("-" an empty one), by
// their first word, the record's kind (which they keep).
inline std::map<std::string, std::vector<Record>> Records(const std::string& lines) {
  std::map<std::string, std::vector<Record>> records;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Record record;
    for (std::string word; words >> word;)
      record.push_back(word == "-" ? "" : PercentDecoded(word));
    if (!record.empty()) records[record[0]].push_back(record);
  }
  return records;
}

// An image record's attributes (its NAME=VALUE words), by name.
inline std::map<std::string, std::string> Attributes(const Record& image) {
  std::map<std::string, std::string> attributes;
  for (const std::string& word : image) {
    const size_t equals = word.find('=');
    attributes[word.substr(0, equals)] =
        equals == std::string::npos ? std::string() : word.substr(equals + 1);
  }
  return attributes;
}

// The outline of the report in folder.
class Outline {
 public:
  Outline(const TempDir& dir, const std::string& folder) : m_Folder(folder) {
    const ShellRun run = RunCaptured(dir, VX_PYTHON_FILE, {VX_REPORT_OUTLINE_SCRIPT, folder});
    EXPECT_EQ(run.status, 0) << run.err;
    m_Records = Records(run.out);
  }

  // The records of a kind, of one page or (file empty) of every page, each
  // without its kind and file: for "row", TABLE ID CELL...
  std::vector<Record> Of(const std::string& kind, const std::string& file = "") const {
    std::vector<Record> found;
    for (const Record& record : All(kind)) {
      if (file.empty() || record[1] == file) found.emplace_back(record.begin() + 2, record.end());
    }
    return found;
  }
  // The pages, by file name.
  std::set<std::string> Pages() const {
    std::set<std::string> pages;
    for (const Record& record : All("page")) pages.insert(record[1]);
    return pages;
  }
  // Every link leads to a page of the report, a place on it or a picture
  // that is there; each light link has a dark twin that leads to the same
  // place in the dark view ("#dark", "#dark-ID"), whose anchor is there.
  void ExpectLinksLead() const {
    std::map<std::string, std::set<std::string>> ids;  // by page
    for (const std::string& page : Pages()) ids[page];
    for (const Record& record : All("id")) ids[record[1]].insert(record[2]);
    const std::vector<Record>& links = All("link");  // link FILE CLASS HREF TEXT
    for (size_t i = 0; i < links.size(); ++i) {
      const std::string& href = links[i][3];
      SCOPED_TRACE(links[i][1] + ": " + href);
      const size_t hash = href.find('#');
      const std::string file = hash == 0 ? links[i][1] : href.substr(0, hash);
      const std::string id = hash == std::string::npos ? "" : href.substr(hash + 1);
      if (file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0) {
        EXPECT_TRUE(std::filesystem::is_regular_file(m_Folder + "/" + file));
        continue;
      }
      ASSERT_EQ(ids.count(file), 1u) << "no such page";
      if (!id.empty()) {
        EXPECT_EQ(ids[file].count(id), 1u) << "no such place";
      }
      if (links[i][2] != "lt") continue;
      ASSERT_LT(i + 1, links.size());
      const Record& dark = links[i + 1];
      EXPECT_EQ(dark[2], "dk");
      EXPECT_EQ(dark[4], links[i][4]);
      EXPECT_EQ(dark[3], href.substr(0, hash) + "#dark" + (id.empty() ? "" : "-" + id));
    }
  }

 private:
  const std::vector<Record>& All(const std::string& kind) const {
    static const std::vector<Record> kNone;
    const auto all = m_Records.find(kind);
    return all == m_Records.end() ? kNone : all->second;
  }

  std::string m_Folder;
  std::map<std::string, std::vector<Record>> m_Records;
};

}  // namespace outline
