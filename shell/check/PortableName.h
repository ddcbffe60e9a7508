// CPortableName: whether Windows can open a file by the names a theme gave
// it, whatever system the theme was made on. Windows refuses in a name the
// characters < > : " | ? * and the control characters, a name ending in a
// dot or a space (it drops them, so the name opens another file or none),
// and a name whose part before the first dot, spaces at its end dropped, is
// a device's (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any case: so
// "con.png" and "aux .png" too). A name with characters beyond ASCII opens
// only where the Windows system's ANSI code page holds them, and a path
// only when, with the folder the theme is installed in, it stays within
// the 259 characters of Windows' ANSI paths.
#pragma once

#include <cstddef>
#include <string>

class CPortableName {
 public:
  // The characters of an ANSI path (MAX_PATH, 260, less its final null).
  static constexpr size_t kPathLimit = 259;
  // The length taken for the folder a shell installs a theme in, with its
  // final separator: "C:\Users\NAME\AppData\Roaming\SHELL\Themes\THEME\" is
  // about 95 characters for a user name of 20 and a theme name of 30.
  static constexpr size_t kInstallFolder = 100;

  // Why Windows refuses one of the names of names (separated by '/' or '\'),
  // or empty when it takes them all.
  static std::string Refusal(const std::string& names);
  // Whether any byte of names is beyond ASCII.
  static bool HasNonAscii(const std::string& names);
  // The warning for names below the theme's folder that are length
  // characters long, when the install folder before them takes the path
  // past kPathLimit; else empty.
  static std::string LengthWarning(size_t length);
  // The path as Windows reads it to pick a filter: the dots and spaces at
  // the end of its last name dropped.
  static std::string AsWindowsReadsIt(const std::string& path);

 private:
  static std::string RefusalOfName(const std::string& name);
  static std::string DeviceStem(const std::string& name);
};
