// Running a program of the build, such as vxshell, as a test does: its
// exit status and what it printed.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/DecoderErrorText.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

struct ShellRun {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs program with args, its standard output and error going to files in
// dir (stdout.txt, stderr.txt).
inline ShellRun RunCaptured(const TempDir& dir, const std::string& program,
                            const std::vector<std::string>& args) {
  const std::string outPath = dir.File("stdout.txt");
  const std::string errPath = dir.File("stderr.txt");
  ShellRun run;
  run.status = testhost::RunProgram(program, args, outPath, errPath);
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

// A text the module raised (TextException.h; a decoder's wrapped,
// DecoderErrorText) as the shell prints it: without its final line feed; and
// a failure's "error CODE: TEXT".
inline std::string Printed(std::string raised) {
  if (!raised.empty() && raised.back() == '\n') raised.pop_back();
  return raised;
}
inline std::string ErrorLine(int32_t code, const std::string& raised) {
  return "error " + std::to_string(code) + ": " + Printed(raised);
}

// Runs the built vxshell with args.
inline ShellRun RunShell(const TempDir& dir, const std::vector<std::string>& args) {
  return RunCaptured(dir, VX_SHELL_FILE, args);
}

// Runs the built vxshell with args without the capabilities that let root
// read and write any folder, so that permissions hold for it too.
inline ShellRun RunShellWithPermissions(const TempDir& dir, const std::vector<std::string>& args) {
  if (geteuid() != 0) return RunShell(dir, args);
  std::vector<std::string> command = {"--bounding-set=-dac_override,-dac_read_search", "--",
                                      VX_SHELL_FILE};
  command.insert(command.end(), args.begin(), args.end());
  return RunCaptured(dir, VX_SETPRIV_FILE, command);
}
