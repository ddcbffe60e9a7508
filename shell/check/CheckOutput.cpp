// CCheckOutput: the lines and the JSON objects.
#include "CheckOutput.h"

#include <cerrno>
#include <cstring>

#include "FileSystem.h"
#include "Utf8.h"

namespace {

// "a; b", leaving out the empty ones.
std::string Joined(std::initializer_list<const std::string*> parts) {
  std::string text;
  for (const std::string* part : parts) {
    // The separator depends on whether text already holds something, not on the position of the
    // part, so empty parts leave no stray "; ": {"", "a", "b"} gives "a; b".
    if (!part->empty()) text += (text.empty() ? "" : "; ") + *part;
  }
  return text;
}

std::string Hex(uint32_t value, const char* format) {
  char text[16];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  return text;
}

}  // namespace

bool CCheckOutput::Entry(const CheckEntry& entry, const CReportRecords::Notes& notes,
                         const CheckResult& result, std::string* error) const {
  // A result left out under quiet counts as success, so the caller goes on; error is not touched.
  if (m_bQuiet && result.kind != CheckResult::Kind::Failed) return true;
  const std::string text =
      m_Format == Format::Json ? Object(entry, notes, result) : Line(entry, notes, result);
  std::fputs((text + "\n").c_str(), stdout);
  // stdout is buffered, so a full disk or closed pipe may show only at the flush. ferror is sticky
  // and also catches a write that failed earlier, when the flush itself has nothing left to
  // report.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  *error = std::string("standard output cannot be written: ") + std::strerror(errno);
  return false;
}

std::string CCheckOutput::Line(const CheckEntry& entry, const CReportRecords::Notes& notes,
                               const CheckResult& result) {
  std::string line = entry.path + ": ";
  switch (result.kind) {
    case CheckResult::Kind::Decoded:
      line += std::to_string(result.width) + " x " + std::to_string(result.height) + ", 32 bpp, " +
              (result.alpha ? "alpha" : "opaque");
      break;
    case CheckResult::Kind::Failed:
      // Code 0 with hasCode set still prints as "error 0: "; only hasCode decides, never the value
      // of code.
      line += result.hasCode ? "error " + std::to_string(result.code) + ": " : "error: ";
      line += result.text;
      break;
    case CheckResult::Kind::Skipped:
      line += "skipped: " + result.text;
      break;
  }
  // The link note joins the line here, whereas Object leaves it out and gives the link's target a
  // field of its own.
  const std::string notesText = Joined({&result.note, &notes.link, &notes.warning});
  return notesText.empty() ? line : line + "; " + notesText;
}

std::string CCheckOutput::Object(const CheckEntry& entry, const CReportRecords::Notes& notes,
                                 const CheckResult& result) {
  const bool decoded = result.kind == CheckResult::Kind::Decoded;
  const char* kind = decoded                                    ? "decoded"
                     : result.kind == CheckResult::Kind::Failed ? "failed"
                                                                : "skipped";
  // A link that leads nowhere says so beside the failure; where it points is
  // the link's own field.
  const std::string broken = entry.info.kind == PathKind::Broken ? entry.info.reason : "";
  // The object is built by hand, so free text has to pass through JsonText, which adds the quotes
  // itself or yields null. kind is one of three fixed words and needs no escaping. The keys are
  // written for every result, with null for what does not apply, so a reader can rely on them
  // being there.
  return "{\"path\": " + JsonText(entry.path) + ", \"result\": \"" + kind +
         "\", \"code\": " + (result.hasCode ? std::to_string(result.code) : "null") +
         ", \"text\": " + JsonText(result.text) +
         ", \"note\": " + JsonText(Joined({&result.note, &broken})) + ", \"size\": " +
         (decoded ? "{\"width\": " + std::to_string(result.width) +
                        ", \"height\": " + std::to_string(result.height) + "}"
                  : "null") +
         ", \"alpha\": " + (decoded ? (result.alpha ? "true" : "false") : "null") +
         ", \"link\": " + (entry.info.link ? JsonText(entry.info.target) : "null") +
         ", \"warning\": " + JsonText(notes.warning) + "}";
}

void CCheckOutput::Summary(std::FILE* stream, const CCheckTally& tally, int status,
                           const std::string& message) const {
  std::string text;
  // The plain line carries neither status nor message; only the JSON object does.
  if (m_Format == Format::Lines) {
    text = tally.Summary();
  } else {
    std::string codes;
    // JSON keys must be strings, hence the quoted codes. The map yields them in rising order: two
    // failures with code 3 and one with 7 give "3": 2, "7": 1.
    for (const auto& [code, count] : tally.FailedByCode())
      codes +=
          (codes.empty() ? "\"" : ", \"") + std::to_string(code) + "\": " + std::to_string(count);
    text = "{\"files\": " + std::to_string(tally.Checked()) +
           ", \"decoded\": " + std::to_string(tally.Decoded()) +
           ", \"failed\": " + std::to_string(tally.Failed()) + ", \"failed_by_code\": {" + codes +
           "}, \"failed_other\": " + std::to_string(tally.FailedWithoutCode()) +
           ", \"skipped\": " + std::to_string(tally.Skipped()) +
           ", \"exit\": " + std::to_string(status) + ", \"message\": " + JsonText(message) + "}";
  }
  std::fputs((text + "\n").c_str(), stream);
  std::fflush(stream);
}

std::string CCheckOutput::JsonText(const std::string& text) {
  if (text.empty()) return "null";
  const std::string bytes = DisplayName(text);
  std::string json = "\"";
  // at advances by a whole UTF-8 sequence or by a single byte, so one bad byte is escaped alone
  // and decoding resumes right after it.
  for (size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<uint8_t>(bytes[at]);
    uint32_t point = 0;
    // ASCII bytes skip the decoder and get 0, which sends them to the escaping below; a high byte
    // with 0 is one that starts no valid sequence.
    const size_t sequence = byte >= 0x80 ? Utf8Sequence(bytes, at, &point) : 0;
    if (sequence > 0) {
      json += bytes.substr(at, sequence);
      at += sequence;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
    } else if (byte >= 0x80) {
      // The backslash is doubled because JSON has no \x escape: byte FF is written as \\xFF, which
      // a parser reads back as the text \xFF.
      json += Hex(byte, "\\\\x%02X");  // not UTF-8: shown, not decoded
    } else if (byte < 0x20) {
      json += Hex(byte, "\\u%04X");
    } else {
      json += static_cast<char>(byte);
    }
    ++at;
  }
  return json + "\"";
}
