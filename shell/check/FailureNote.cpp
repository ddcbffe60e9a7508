// CFailureNote: which note a failure gets; the sizes against the module's
// limits.
#include "FailureNote.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "AutoDecoder.h"
#include "ContentNote.h"
#include "CutShortNote.h"
#include "DecodeLimits.h"
#include "DibSize.h"
#include "FileBytes.h"
#include "TextException.h"

namespace {

// The bits per pixel of the section the filter returns.
constexpr uint16_t kSectionBits = 32;

std::string SizeText(int64_t width, int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// A text of the module as the filter's failure gives it (CFilteredBitmap):
// without its final line feed.
std::string AsGiven(std::string raised) {
  if (!raised.empty() && raised.back() == '\n') raised.pop_back();
  return raised;
}

// The same for a decoder's text, which FailDecode raises wrapped
// (kDecoderErrorFormat).
std::string FromDecoder(const char* text) {
  std::string raised = kDecoderErrorFormat;
  return AsGiven(raised.replace(raised.find("%s"), 2, text));
}

}  // namespace

std::string CFailureNote::For(const std::string& path, const std::string& text) {
  const CFileBytes file(path);
  if (!file.IsOpen()) return "";
  const int32_t kind = file.Kind();
  if (text == FromDecoder(kPngReadErrorText) && kind == FILETYPE_PNG)
    return CCutShortNote::ForPng(file);
  if (text == FromDecoder(kUnexpectedEndText) && kind == FILETYPE_BMP)
    return CCutShortNote::ForBitmap(file);
  if (text == FromDecoder(kTypeNotCompiledText)) return CContentNote::ForUnsupported(kind);
  if (text == FromDecoder(kUnknownFileTypeText) && kind == FILETYPE_UNKNOWN)
    return CContentNote::ForUnknown(file);
  // A file that could not be opened: the text before its path.
  const std::string opening = FromDecoder(kOpeningFailedFormat);
  const size_t before = opening.find("%s");
  if (text.compare(0, before, opening, 0, before) == 0 && file.Size() == 0)
    return CContentNote::kEmpty;
  return SizeNote(file, text);
}

std::string CFailureNote::SizeNote(const CFileBytes& file, const std::string& text) {
  int64_t width = 0, height = 0;
  const bool tooLarge = text == AsGiven(kBitmapTooLargeText);
  const bool rowsTooWide = text == FromDecoder(kPngRowsTooWideText);
  const bool noMemory = text == AsGiven(kBitmapNoMemoryText);
  if (!(tooLarge || rowsTooWide || noMemory) || !file.PictureSize(&width, &height)) return "";
  if (width > INT32_MAX || height > INT32_MAX) return "";
  const int64_t needs =
      DibPackedSize(static_cast<int32_t>(width), static_cast<int32_t>(height), kSectionBits);
  if (tooLarge)
    return SizeText(width, height) + " needs " + Mebibytes(needs) + ", the limit is " +
           Mebibytes(MAX_BITMAP_BYTES);
  if (rowsTooWide)
    return "rows of " + std::to_string(width) + " pixels need more than the " +
           Mebibytes(MAX_PNG_DECODE_HEAP) +
           " the PNG library may use while decoding (the picture, " + SizeText(width, height) +
           ", needs " + Mebibytes(needs) + " of the " + Mebibytes(MAX_BITMAP_BYTES) + " limit)";
  return "the system had not the " + Mebibytes(needs) + " for " + SizeText(width, height);
}

std::string CFailureNote::Mebibytes(int64_t bytes) {
  constexpr int64_t kMebibyte = int64_t{1} << 20;
  char text[48];
  if (bytes % kMebibyte == 0) {
    std::snprintf(text, sizeof text, "%lld MiB", static_cast<long long>(bytes / kMebibyte));
  } else if (std::llabs(bytes - MAX_BITMAP_BYTES) < kMebibyte / 20) {
    // So near the limit that one decimal would read as the limit itself.
    std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / kMebibyte);
  }
  return text;
}
