// CStopRequest: Ctrl-C (SIGINT) or SIGTERM during a check run asks it to
// stop between two files, so that it can remove what it wrote and leave the
// earlier report as it was. The one flag a signal handler may set is
// class-wide.
#pragma once

#include <csignal>

class CStopRequest {
 public:
  // From now on, the signals set the flag instead of ending the process.
  static void Catch();
  static bool Requested() { return s_Requested != 0; }

 private:
  static void OnSignal(int signal);

  static volatile std::sig_atomic_t s_Requested;
};
