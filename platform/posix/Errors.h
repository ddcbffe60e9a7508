// Between the stand-in's calls and its last-error value (Errors.cpp).
// Internal to the platform library.
#pragma once

#include "Win32Api.h"

// Sets the thread's last-error value to error and returns result: how a
// stand-in call fails, as its Win32 counterpart does.
template <typename T>
T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}
