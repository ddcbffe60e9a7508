// CContentNote: what a file the filter cannot decode is, so that a refusal
// does not read like a broken build or a damaged picture: a kind the
// module's content test recognises but has no decoder for (JPEG, TIFF, TGA,
// PICT), and content it does not recognise that is plainly something else
// (an SVG drawing or other XML, an HTML page, text, a GIF, WebP, icon or
// cursor), or an empty file.
#pragma once

#include <cstdint>
#include <string>

class CFileBytes;

class CContentNote {
 public:
  static const char kEmpty[];

  // The note for a kind the module recognises without a decoder (a
  // FILETYPE_* value), or empty.
  static std::string ForUnsupported(int32_t kind);
  // The note for content the module does not recognise, or empty.
  static std::string ForUnknown(const CFileBytes& file);

 private:
  static std::string TextKind(const std::string& head, bool whole);
  static std::string Decodes(const std::string& what);
};
