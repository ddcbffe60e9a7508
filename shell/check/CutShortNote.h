// CCutShortNote: where a file cut short ends and what the decoder was
// reading there, from the file's own structure: a PNG's signature and
// chunks ("the file ends after 60 bytes, inside the IDAT chunk (image data)
// at byte 33, which needs 1045"), a Windows bitmap's headers, colour table
// and rows, read in the order the module's bitmap decoder reads them (the
// pixels right after the colour table).
#pragma once

#include <string>

class CFileBytes;

class CCutShortNote {
 public:
  // Empty when the file holds all its structure asks for.
  static std::string ForPng(const CFileBytes& file);
  static std::string ForBitmap(const CFileBytes& file);

 private:
  static std::string Ends(const CFileBytes& file);
};
