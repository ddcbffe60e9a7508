// CHeapCounter: counts the bytes the process holds on the C heap while a probe
// runs, so that a benchmark can report the peak heap of one decode. Every
// allocation of the process goes through it (malloc and friends are
// interposed in the benchmark program, which reaches libpng, zlib, the module
// and operator new alike); it counts only between Start and Stop.
#pragma once

#include <cstdint>

class CHeapCounter {
 public:
  // False where the interposition is compiled out (under AddressSanitizer,
  // which owns malloc itself): the probes then report nothing.
  static bool Available();

  // Starts counting from the current point: live and peak become 0.
  static void Start();
  // Stops counting; Live and Peak keep their values.
  static void Stop();

  // Bytes allocated and not yet freed since Start (negative when the probe
  // freed blocks that were older than it).
  static int64_t Live();
  // The largest value Live reached since Start.
  static int64_t Peak();
};
