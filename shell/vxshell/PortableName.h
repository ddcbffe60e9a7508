// CPortableName: whether Windows can open a file by the names a theme gave
// it, whatever system the theme was made on. Windows refuses in a name the
// characters < > : " | ? * and the control characters, a name ending in a
// dot or a space, and a name whose part before the first dot is a device's
// (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in any case: so "con.png" too).
// A name with characters beyond ASCII opens only where the Windows system's
// ANSI code page holds them.
#pragma once

#include <string>

class CPortableName {
 public:
  // Why Windows refuses one of the names of names (separated by '/' or '\'),
  // or empty when it takes them all.
  static std::string Refusal(const std::string& names);
  // Whether any byte of names is beyond ASCII.
  static bool HasNonAscii(const std::string& names);

 private:
  static std::string RefusalOfName(const std::string& name);
  static bool IsDeviceName(const std::string& name);
};
