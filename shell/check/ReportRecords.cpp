// CReportRecords: the entries' records, and their pictures written once per
// set of pixels.
#include "ReportRecords.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "FileSystem.h"

namespace {

// The digest of a picture's size and pixels, by which entries that decode
// to the same picture share its file (themes hold the same icon under
// several names, and links to it): xxHash64's rounds over the section's
// rows, which a 32-bit section stores without padding, four lanes at once.
uint64_t PixelDigest(const CFilteredBitmap& bitmap) {
  constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full,
                     kPrime3 = 0x165667B19E3779F9ull, kPrime4 = 0x85EBCA77C2B2AE63ull;
  const auto round = [](uint64_t lane, uint64_t word) {
    lane += word * kPrime2;
    return (lane << 31 | lane >> 33) * kPrime1;
  };
  // Copies the eight bytes instead of casting the pointer, which would break C++ aliasing rules.
  // The value follows the machine's byte order, which does no harm while digests are compared
  // within one run.
  const auto word = [](const uint8_t* at) {
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
  };
  const DIBSECTION& section = bitmap.Section();
  const uint8_t* bytes = static_cast<const uint8_t*>(section.dsBm.bmBits);
  // The width is widened to size_t first, so that the product isn't computed in 32 bits. Height()
  // must not be negative here: it would turn into a huge unsigned size.
  const size_t size = size_t{static_cast<uint32_t>(bitmap.Width())} * 4 * bitmap.Height();
  // The shape: width and the signed height (the rows' order).
  const uint64_t seed = uint64_t{static_cast<uint32_t>(bitmap.Width())} << 32 |
                        static_cast<uint32_t>(section.dsBmih.biHeight);
  // The seed enters through the lanes, which are folded in below even when no 32-byte block was
  // read. So a 2x1 and a 1x2 picture with the same 8 bytes still start from different values.
  uint64_t lanes[4] = {seed + kPrime1 + kPrime2, seed + kPrime2, seed, seed - kPrime1};
  size_t at = 0;
  for (; at + 32 <= size; at += 32) {
    for (int lane = 0; lane < 4; ++lane)
      lanes[lane] = round(lanes[lane], word(bytes + at + 8 * lane));
  }
  uint64_t digest = size;
  for (int lane = 0; lane < 4; ++lane) {
    digest += lanes[lane] << (lane * 7 + 1) | lanes[lane] >> (63 - lane * 7);
    digest = (digest ^ round(0, lanes[lane])) * kPrime1 + kPrime4;
  }
  // What is left of the rows: a 3x3 picture has 36 bytes, so one block of 32 goes through the
  // lanes, this loop has nothing to take and the last 4 bytes go to the step below.
  for (; at + 8 <= size; at += 8) {
    digest ^= round(0, word(bytes + at));
    digest = (digest << 27 | digest >> 37) * kPrime1 + kPrime4;
  }
  if (at < size) {  // the last pixel of an odd count
    uint32_t pixel;
    std::memcpy(&pixel, bytes + at, sizeof pixel);
    digest ^= pixel * kPrime1;
    digest = (digest << 23 | digest >> 41) * kPrime2 + kPrime3;
  }
  digest ^= digest >> 33;
  digest *= kPrime2;
  digest ^= digest >> 29;
  digest *= kPrime3;
  return digest ^ digest >> 32;
}

}  // namespace

const char CReportRecords::kPictureFolder[] = "pictures";
const char CReportRecords::kNoFilter[] = "no image filter for its extension";

bool CReportRecords::IsPictureName(const std::string& name) {
  // At least one digit must stand before the extension, so ".png" alone is refused. More than five
  // digits pass, because PictureFile pads to five but doesn't cut: number 100000 has six.
  const size_t dot = name.size() >= 5 ? name.size() - 4 : 0;
  if (dot == 0 || name.compare(dot, 4, ".png") != 0) return false;
  for (size_t i = 0; i < dot; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// The reference returned lasts until the next Add, since the vector may move its records as it
// grows. Callers fill in the remaining fields at once and keep the counts themselves.
CReportRecords::Record& CReportRecords::Add(const std::string& path, const Notes& notes, Kind kind,
                                            const std::string& text, const std::string& note) {
  const size_t separator = path.find_last_of("/\\");
  Record record{path, 0, 0, 0, 0, 0, kNoExtra, kind, false, false};
  record.nameStart = separator == std::string::npos ? 0 : static_cast<uint32_t>(separator + 1);
  if (!notes.link.empty() || !notes.warning.empty() || !text.empty() || !note.empty()) {
    // The index is taken before the push, so it is the place where the new Extra lands.
    record.extra = static_cast<uint32_t>(m_Extras.size());
    m_Extras.push_back({notes, text, note});
  }
  m_Records.push_back(std::move(record));
  return m_Records.back();
}

const CReportRecords::Extra& CReportRecords::ExtraOf(const Record& record) const {
  static const Extra kNone;
  return record.extra == kNoExtra ? kNone : m_Extras[record.extra];
}

std::string CReportRecords::PictureFile(uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%s/%05lu.png", kPictureFolder,
                static_cast<unsigned long>(number));
  return name;
}

bool CReportRecords::AddPicture(const std::string& path, const Notes& notes,
                                const CFilteredBitmap& bitmap, std::string* error) {
  // Numbers start at 1, and emplace leaves a known digest's number as it was: pixels A, B, A get
  // files 1, 2, 1.
  const auto [known, added] =
      m_PictureFiles.emplace(PixelDigest(bitmap), static_cast<uint32_t>(m_PictureFiles.size() + 1));
  // The writer comes before the record, so a failure reported here leaves no record for this
  // entry.
  if (added &&
      !m_Writer.Add(bitmap.Section(), PathInFolder(m_Folder, PictureFile(known->second)), error))
    return false;
  Record& record = Add(path, notes, Kind::Picture, std::string());
  record.number = known->second;
  record.width = bitmap.Width();
  record.height = bitmap.Height();
  record.alpha = bitmap.HasAlpha();
  // Counts entries, not files, so it can exceed the highest file number when pictures are shared.
  ++m_Pictures;
  if (record.alpha) ++m_AlphaPictures;
  return true;
}

void CReportRecords::AddFailure(const std::string& path, const Notes& notes, bool hasCode,
                                int32_t code, const std::string& text, const std::string& note) {
  Record& record = Add(path, notes, Kind::Failure, text, note);
  // Numbered from 1 in check order, whatever place FailuresByCode later gives the row.
  record.number = ++m_Failures;
  record.hasCode = hasCode;
  record.code = code;
}

void CReportRecords::AddSkipped(const std::string& path, const Notes& notes,
                                const std::string& reason) {
  Add(path, notes, Kind::Skipped, reason);
  ++m_Skipped;
}

void CReportRecords::AddUnfiltered(const std::string& path, const Notes& notes) {
  // The empty reason is what marks an entry without a filter; without notes either, it takes no
  // Extra.
  AddSkipped(path, notes, std::string());
}

std::string CReportRecords::Record::Folder() const {
  // "a.png" gives ".", "/a.png" gives "/", and "x/a.png", whose nameStart is 2, gives "x".
  if (nameStart <= 1) return nameStart == 1 ? path.substr(0, 1) : ".";
  return path.substr(0, nameStart - 1);
}

std::vector<uint32_t> CReportRecords::ByFolder(Show show) const {
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < m_Records.size(); ++i) {
    const Record& record = m_Records[i];
    if (record.kind == Kind::Skipped) continue;
    // Failures appear in the full view alone; the other two take pictures whose alpha matches.
    if (show != Show::Everything &&
        !(record.kind == Kind::Picture && record.alpha == (show == Show::Alpha)))
      continue;
    order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
    const Record& x = m_Records[a];
    const Record& y = m_Records[b];
    // Compares the folder with its separator, so that a folder's entries end up side by side, and
    // the stable sort keeps them in check order.
    return x.path.compare(0, x.nameStart, y.path, 0, y.nameStart) < 0;
  });
  return order;
}

std::vector<uint32_t> CReportRecords::FailuresByCode() const {
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < m_Records.size(); ++i) {
    if (m_Records[i].kind == Kind::Failure) order.push_back(i);
  }
  // Coded failures in rising order of code, then those without one.
  std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
    const Record& x = m_Records[a];
    const Record& y = m_Records[b];
    // Codes compare as signed numbers: 5, none, -2 come out as -2, 5, none. Equal codes stay in
    // check order.
    if (x.hasCode != y.hasCode) return x.hasCode;
    return x.code < y.code;
  });
  return order;
}

std::vector<uint32_t> CReportRecords::SkippedInOrder() const {
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < m_Records.size(); ++i) {
    if (m_Records[i].kind == Kind::Skipped) order.push_back(i);
  }
  return order;
}

// Call it after the last AddPicture: until then, records may name pictures that are still waiting
// to be written.
bool CReportRecords::Finish(std::string* error) { return m_Writer.Finish(error); }
