// CReportRecords: what a check report holds of each entry, in check order,
// as the check adds them: a decoded picture's size, whether it has alpha and
// its file, a failure's code, text and note, a skipped entry's reason, and
// the notes beside each (where a link leads, a warning about its name). The
// pictures are written a few batches behind the check (CPictureWriter), once
// per set of pixels, into the report's folder:
//   pictures/NNNNN.png  every decoded picture exactly as the filter returned
//                  it (an RGBA PNG, alpha kept), numbered in check order;
//                  entries that decode to the same pixels share one file
// Memory holds one small record per entry and nothing of the pictures
// beyond the batches waiting to be written. The pages (CReportPage) read
// the records in the orders they show them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "FilteredBitmap.h"
#include "PictureWriter.h"

class CReportRecords {
 public:
  explicit CReportRecords(const std::string& folder) : m_Folder(folder) {}

  // What the report says of an entry besides its result: where a link
  // leads, a warning about its name.
  struct Notes {
    std::string link;     // "link to TARGET", or what is wrong with the link; empty: none
    std::string warning;  // empty: none
  };

  // Writes the picture of the file at path (unless an earlier entry's
  // picture has the same pixels; CPictureWriter, a batch behind) and adds
  // its record. Returns false with the reason in error when a picture could
  // not be written.
  bool AddPicture(const std::string& path, const Notes& notes, const CFilteredBitmap& bitmap,
                  std::string* error);
  // Adds a failure: code (hasCode false: none) and text, and a note beside
  // the text (may be empty).
  void AddFailure(const std::string& path, const Notes& notes, bool hasCode, int32_t code,
                  const std::string& text, const std::string& note);
  // Adds an entry that was not opened, with the reason.
  void AddSkipped(const std::string& path, const Notes& notes, const std::string& reason);
  // Adds an entry no filter is registered for (kNoFilter says so; the
  // record keeps no text of its own).
  void AddUnfiltered(const std::string& path, const Notes& notes);
  static const char kNoFilter[];
  // Writes the pictures not written yet. Returns false with the reason in
  // error.
  bool Finish(std::string* error);

  enum class Kind : uint8_t { Picture, Failure, Skipped };
  // Which pictures a view of cards shows.
  enum class Show : uint8_t { Everything, Alpha, Opaque };
  // What few entries have, kept apart so that a picture's record stays small.
  struct Extra {
    Notes notes;
    std::string text;  // a failure's text, or why it was skipped (empty: no filter)
    std::string note;  // beside a failure's text (may be empty)
  };
  struct Record {
    std::string path;
    uint32_t nameStart;  // where the name within its folder begins
    uint32_t number;     // a picture's file number, a failure's row number
    int32_t width;
    int32_t height;
    int32_t code;
    uint32_t extra;  // its Extra, or kNoExtra
    Kind kind;
    bool hasCode;
    bool alpha;

    // The folder its entry is in, as its path names it ("." for none).
    std::string Folder() const;
  };

  // The record of the index-th entry in check order, and its Extra (empty
  // when it has none).
  const Record& operator[](uint32_t index) const { return m_Records[index]; }
  const Extra& ExtraOf(const Record& record) const;
  // The entries' numbers in check order: the pictures and failures that a
  // view shows, by folder; the failures by code (coded ones in rising order,
  // then those without one); the skipped entries.
  std::vector<uint32_t> ByFolder(Show show) const;
  std::vector<uint32_t> FailuresByCode() const;
  std::vector<uint32_t> SkippedInOrder() const;
  uint32_t Pictures() const { return m_Pictures; }
  uint32_t AlphaPictures() const { return m_AlphaPictures; }
  uint32_t Failures() const { return m_Failures; }
  uint32_t Skipped() const { return m_Skipped; }

  // The picture folder below the report's, a picture's file in it by its
  // number ("pictures/NNNNN.png"), and whether a name is one of those
  // files' (NNNNN.png).
  static const char kPictureFolder[];
  static std::string PictureFile(uint32_t number);
  static bool IsPictureName(const std::string& name);

 private:
  static constexpr uint32_t kNoExtra = UINT32_MAX;

  Record& Add(const std::string& path, const Notes& notes, Kind kind, const std::string& text,
              const std::string& note = std::string());

  std::string m_Folder;
  std::vector<Record> m_Records;
  std::vector<Extra> m_Extras;
  // The picture file written for each set of pixels, by their digest.
  std::unordered_map<uint64_t, uint32_t> m_PictureFiles;
  CPictureWriter m_Writer;
  uint32_t m_Pictures = 0;
  uint32_t m_Failures = 0;
  uint32_t m_Skipped = 0;
  uint32_t m_AlphaPictures = 0;
};
