// CTraceSwitch: the shell user's switch for the decoders' trace log. The
// module reads the environment variable VXIMPPNG_TRACE=LEVEL[,PATH] once when
// it starts; before each decode the filter hands the level and file to the
// decoders' class-wide trace settings, which every decoder's destructor
// clears again.
#pragma once

#include <cstdint>
#include <string>

class CTraceSwitch {
 public:
  // The variable, and the file written when the value names none (in the
  // process's current folder at start).
  static constexpr const char* kVariable = "VXIMPPNG_TRACE";
  static constexpr const char* kDefaultFile = "vximppng.log";

  // Reads kVariable from the process's environment; see Parse.
  void ReadEnvironment();

  // Takes a value "LEVEL" or "LEVEL,PATH": LEVEL a decimal integer (messages
  // of that level and below are written; 0 failures, 1 file banners, 2
  // progress, 3 detail), PATH everything after the first comma. A relative
  // path is taken from the current folder now. Null, empty or any other
  // value turns the switch off. Returns whether it is on.
  bool Parse(const char* value);

  // When the switch is on, sets the decoders' trace level and file; when it
  // is off, touches nothing.
  void Apply() const;

  bool IsOn() const { return m_bOn; }
  int32_t Level() const { return m_Level; }
  const std::string& File() const { return m_File; }

 private:
  bool m_bOn = false;
  int32_t m_Level = 0;
  std::string m_File;  // absolute unless the current folder could not be read
};
