// CStopRequest: the signal handler.
#include "StopRequest.h"

volatile std::sig_atomic_t CStopRequest::s_Requested = 0;

void CStopRequest::Catch() {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
}

void CStopRequest::OnSignal(int signal) {
  s_Requested = 1;
  std::signal(signal, OnSignal);  // systems that reset the handler on delivery
}
