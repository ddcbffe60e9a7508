// CContentNote: the kinds by their first bytes.
#include "ContentNote.h"

#include <cctype>
#include <cstring>

#include "AutoDecoder.h"
#include "FileBytes.h"
#include "Utf8.h"

namespace {

// Formats that announce themselves in their first bytes.
struct Signature {
  const char* bytes;
  size_t length;
  const char* what;
};
const Signature kSignatures[] = {
    {"GIF87a", 6, "a GIF picture"},
    {"GIF89a", 6, "a GIF picture"},
    {"\0\0\1\0", 4, "a Windows icon (ICO)"},
    {"\0\0\2\0", 4, "a Windows cursor (CUR)"},
};

// The characters of a text's beginning shown in a note.
constexpr size_t kShownBytes = 40;

// Whether text has prefix (in lower case) at at, whatever the case of its
// letters.
bool StartsWith(const std::string& text, size_t at, const char* prefix) {
  const size_t length = std::strlen(prefix);
  if (text.size() < at + length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
        static_cast<unsigned char>(prefix[i]))
      return false;
  }
  return true;
}

bool IsTextByte(unsigned char byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r' ||
         byte == '\f';
}

}  // namespace

const char CContentNote::kEmpty[] = "the file is empty";

std::string CContentNote::Decodes(const std::string& what) {
  return "the file is " + what + "; the filter decodes only PNG files and Windows bitmaps";
}

std::string CContentNote::ForUnsupported(int32_t kind) {
  switch (kind) {
    case FILETYPE_JPEG:
      return Decodes("a JPEG picture");
    case FILETYPE_TIFF:
      return Decodes("a TIFF picture");
    case FILETYPE_TGA:
      return Decodes("a TGA picture");
    case FILETYPE_PICT:
      return Decodes("a PICT picture");
    default:
      return "";
  }
}

std::string CContentNote::ForUnknown(const CFileBytes& file) {
  const std::string& head = file.Head();
  for (const Signature& signature : kSignatures) {
    if (head.compare(0, signature.length, signature.bytes, signature.length) == 0)
      return Decodes(signature.what);
  }
  if (head.size() >= 12 && head.compare(0, 4, "RIFF") == 0 && head.compare(8, 4, "WEBP") == 0)
    return Decodes("a WebP picture");
  const std::string text = TextKind(head, file.Size() == static_cast<int64_t>(head.size()));
  return text.empty() ? "" : Decodes(text);
}

// What the head is when it is text (UTF-8 or ASCII), else empty. whole:
// the head is the whole file (else its last character may be cut).
std::string CContentNote::TextKind(const std::string& head, bool whole) {
  size_t start = StartsWith(head, 0, "\xEF\xBB\xBF") ? 3 : 0;  // a byte order mark
  for (size_t at = start; at < head.size();) {
    uint32_t point = 0;
    const auto byte = static_cast<unsigned char>(head[at]);
    const size_t sequence =
        byte < 0x80 ? (IsTextByte(byte) ? 1 : 0) : Utf8Sequence(head, at, &point);
    if (sequence == 0 && (whole || at + 4 <= head.size())) return "";
    at += sequence == 0 ? head.size() : sequence;
  }
  while (start < head.size() && std::isspace(static_cast<unsigned char>(head[start]))) ++start;
  if (StartsWith(head, start, "<svg") ||
      ((StartsWith(head, start, "<?xml") || StartsWith(head, start, "<!")) &&
       head.find("<svg", start) != std::string::npos))
    return "an SVG drawing (XML text)";
  if (StartsWith(head, start, "<!doctype html") || StartsWith(head, start, "<html"))
    return "an HTML page";
  if (StartsWith(head, start, "<?xml")) return "an XML document";
  // Its first line, cut at a whole character.
  size_t end = start;
  while (end < head.size() && head[end] != '\n' && head[end] != '\r') {
    uint32_t point = 0;
    const size_t sequence =
        static_cast<unsigned char>(head[end]) < 0x80 ? 1 : Utf8Sequence(head, end, &point);
    if (sequence == 0 || end + sequence - start > kShownBytes) break;
    end += sequence;
  }
  if (end == start) return "blank text";
  const bool cut = end < head.size() && head[end] != '\n' && head[end] != '\r';
  return "text, beginning \"" + head.substr(start, end - start) + (cut ? "...\"" : "\"");
}
