// CFailureNote: what a theme author needs beside a failure whose text alone
// leaves them guessing, taken from the file's bytes. Keyed on the module's
// text and on what the bytes are, never on a code alone (one code carries
// more than one failure). The texts, as TextException.h names them:
//   kBitmapTooLargeText     "1920 x 1200 needs 8.8 MiB, the limit is 8 MiB"
//   kPngRowsTooWideText     the row width against libpng's budget
//   kBitmapNoMemoryText     the size the system could not give
//   kPngReadErrorText (a PNG), kUnexpectedEndText (a bitmap): where the file
//       ends and what was being read (CCutShortNote)
//   kTypeNotCompiledText, kUnknownFileTypeText, kOpeningFailedFormat for an
//       empty file: what the file is (CContentNote)
// The module's own text is left as it is; the note goes beside it.
#pragma once

#include <cstdint>
#include <string>

class CFileBytes;

class CFailureNote {
 public:
  // The note for the failure text of the file at path, or empty.
  static std::string For(const std::string& path, const std::string& text);

 private:
  static std::string SizeNote(const CFileBytes& file, const std::string& text);
  static std::string Mebibytes(int64_t bytes);
};
