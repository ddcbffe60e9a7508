// CPortableName: the names Windows refuses.
#include "PortableName.h"

#include <cctype>
#include <cstdio>

namespace {

const char kRefusedCharacters[] = "<>:\"|?*";

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::string CPortableName::Refusal(const std::string& names) {
  size_t start = 0;
  // The test is <= so that the piece after a final separator gets its own round. For "a/b", start
  // goes 0, 2, 4 and the loop ends because 4 is past the size 3.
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
    // char may be signed, and then bytes from 0x80 up would compare as negative numbers without
    // the cast.
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::string CPortableName::RefusalOfName(const std::string& name) {
  // Leading, doubled and trailing separators give empty pieces; these are not names and pass. This
  // return also lets back() below rely on at least one character.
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
  if (IsDeviceName(name))
    return "Windows refuses this name: " + Quoted(name.substr(0, name.find('.'))) +
           " is the name of a device";
  return std::string();
}

bool CPortableName::IsDeviceName(const std::string& name) {
  // Without a dot, find gives npos and substr takes the whole name. "con.tar.gz" gives "con",
  // which is then compared in capitals.
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  const bool numbered =
      stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0);
  // "COM1" is a device, but "COM0" is not, and "COM10" already failed the length test.
  return numbered && stem[3] >= '1' && stem[3] <= '9';
}
