// CStopRequest: Ctrl-C (SIGINT), SIGTERM, a closed terminal (SIGHUP) or a
// reader gone from the pipe of standard output (SIGPIPE) during a check run
// asks it to stop between two files, so that it can remove what it wrote,
// leave the earlier report as it was and say what it checked. The one
// value a signal handler may set is class-wide.
#pragma once

#include <csignal>

class CStopRequest {
 public:
  // From now on, the signals (those the system has) set the value instead
  // of ending the process.
  static void Catch();
  // The signal that asked for the stop, or 0.
  static int Signal() { return s_Signal; }
  // Whether standard output may be gone with it (SIGHUP, SIGPIPE), so that
  // what is left to say goes to standard error.
  static bool OutputLost();
  // The signal's name ("SIGINT").
  static const char* Name(int signal);

 private:
  static void OnSignal(int signal);

  static volatile std::sig_atomic_t s_Signal;
};
