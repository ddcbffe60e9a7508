// CPortableName: the names Windows refuses.
#include "PortableName.h"

#include <cctype>
#include <cstdio>

namespace {

// Judges names by fixed rules, without asking the file system; Refusal and LengthWarning return an
// empty string when there is nothing to tell. Refusal cuts its input at either separator and hands
// the pieces to RefusalOfName, which tries the characters, then the ending, then DeviceStem, and
// tells the first rule broken. The other public checks stand alone, and no state is kept between
// calls.
const char kRefusedCharacters[] = "<>:\"|?*";

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::string CPortableName::Refusal(const std::string& names) {
  size_t start = 0;
  // The bound is <= because start equals the size after a final separator; the empty last piece
  // passes, and start then goes beyond the size and ends the loop.
  while (start <= names.size()) {
    size_t end = names.find_first_of("/\\", start);
    if (end == std::string::npos) end = names.size();
    const std::string why = RefusalOfName(names.substr(start, end - start));
    if (!why.empty()) return why;
    start = end + 1;
  }
  return std::string();
}

bool CPortableName::HasNonAscii(const std::string& names) {
  for (const char c : names) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::string CPortableName::RefusalOfName(const std::string& name) {
  // A leading, doubled or final separator gives an empty piece, which passes; back() below needs
  // at least one character.
  if (name.empty()) return std::string();
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", byte);
      return "Windows refuses this name: it holds the control character " + std::string(code);
    }
    for (const char* refused = kRefusedCharacters; *refused != '\0'; ++refused) {
      if (c == *refused)
        return "Windows refuses this name: it holds the character " + std::string(1, c);
    }
  }
  if (name.back() == '.' || name.back() == ' ')
    return std::string("Windows refuses this name: ") + Quoted(name) + " ends in a " +
           (name.back() == '.' ? "dot" : "space");
  const std::string device = DeviceStem(name);
  if (device.empty()) return std::string();
  // For "aux .png" device is "aux ", with its case and space kept, so a space at its end shows
  // that the second reason applies.
  return "Windows refuses this name: " + Quoted(device) + " is the name of a device" +
         (device.back() == ' ' ? ", as Windows drops the spaces before the dot" : "");
}

std::string CPortableName::LengthWarning(size_t length) {
  // A length of 159 makes 259 and passes; 160 makes 260 and is told.
  if (kInstallFolder + length <= kPathLimit) return std::string();
  return "warning: " + std::to_string(length) +
         " characters below the theme's folder; in an install folder of " +
         std::to_string(kInstallFolder) + " the path would be " +
         std::to_string(kInstallFolder + length) + ", past Windows' limit of " +
         std::to_string(kPathLimit) + " for the shell's ANSI paths";
}

std::string CPortableName::AsWindowsReadsIt(const std::string& path) {
  const size_t end = path.find_last_not_of(". ");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// The part of name before the first dot, when it is a device's name with or
// without spaces after it; else empty.
std::string CPortableName::DeviceStem(const std::string& name) {
  const std::string stem = name.substr(0, name.find('.'));
  // For a stem of spaces alone the search gives npos, and npos + 1 is 0, so device is empty.
  std::string device = stem.substr(0, stem.find_last_not_of(' ') + 1);
  for (char& c : device) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The size is tested before device[3] is read; it also keeps COM10, five characters long, from
  // matching.
  const bool numbered = device.size() == 4 &&
                        (device.compare(0, 3, "COM") == 0 || device.compare(0, 3, "LPT") == 0) &&
                        device[3] >= '1' && device[3] <= '9';
  const bool named = device == "CON" || device == "PRN" || device == "AUX" || device == "NUL";
  return named || numbered ? stem : std::string();
}
