// CStopRequest: the signal handler.
#include "StopRequest.h"

namespace {

struct CaughtSignal {
  int number;
  const char* name;
  bool losesOutput;
};
// SIGHUP and SIGPIPE are POSIX signals; Windows has neither.
const CaughtSignal kSignals[] = {
    {SIGINT, "SIGINT", false},
    {SIGTERM, "SIGTERM", false},
#ifdef SIGHUP
    {SIGHUP, "SIGHUP", true},
#endif
#ifdef SIGPIPE
    {SIGPIPE, "SIGPIPE", true},
#endif
};

}  // namespace

volatile std::sig_atomic_t CStopRequest::s_Signal = 0;

void CStopRequest::Catch() {
  for (const CaughtSignal& caught : kSignals) std::signal(caught.number, OnSignal);
}

bool CStopRequest::OutputLost() {
  for (const CaughtSignal& caught : kSignals) {
    if (caught.number == s_Signal) return caught.losesOutput;
  }
  return false;
}

const char* CStopRequest::Name(int signal) {
  for (const CaughtSignal& caught : kSignals) {
    if (caught.number == signal) return caught.name;
  }
  return "a signal";
}

void CStopRequest::OnSignal(int signal) {
  // The first signal is the one the run stops for (a SIGPIPE may follow a
  // SIGHUP as the output goes).
  if (s_Signal == 0) s_Signal = signal;
  std::signal(signal, OnSignal);  // systems that reset the handler on delivery
}
