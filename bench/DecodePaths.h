// The ways of turning an input into pixels that the benchmarks time side by
// side: the module's filter on the file, our decoder on the bytes in memory,
// bare libpng on the file and in memory (the floors of any libpng-based
// path), libspng and stb_image on the same bytes, a memcpy of the output and
// opening and mapping the file alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BenchInput.h"
#include "ModuleHost.h"

// What one run of a path leaves behind until it is released.
struct DecodeResult {
  void* handle = nullptr;  // the path's own: a bitmap handle, a pixel block, ...
};

class CDecodePath {
 public:
  virtual ~CDecodePath() = default;

  // The last part of the benchmark's name ("filter", "libpng", ...).
  virtual const char* Name() const = 0;
  // Whether the path takes this kind of input at all.
  virtual bool AppliesTo(const CBenchInput& input) const = 0;
  // True when the path starts from the file (open and map included), false
  // when it starts from the file's bytes in memory.
  virtual bool FromFile() const = 0;
  // One of the project's own paths, or a floor: its failure fails the run.
  // Peers that refuse an input only get a note.
  virtual bool MustSucceed() const { return true; }

  // Runs once. Throws std::runtime_error on failure.
  virtual DecodeResult Run(const CBenchInput& input) = 0;
  virtual void Release(const DecodeResult& result) = 0;
  // The pixels of a result in the layout of a 32-bit decode (bottom-up
  // blue, green, red, alpha, stride 4 × width), or null when the path
  // produces another layout or none.
  virtual const uint8_t* Pixels(const DecodeResult& result) const;
};

// Loads the module at path through host and starts it as the shell does;
// the filter path then calls the filter it registered for "png" while host
// keeps it. Returns false, with the reason in *error, when the module cannot
// be used.
bool LoadFilterModule(CModuleHost* host, const std::string& path, std::string* error);

// Every path, in the order of the table.
std::vector<std::unique_ptr<CDecodePath>> MakeDecodePaths();

// Bare libpng's 32-bit decode of a PNG file in memory, the reference for
// corpus files: bottom-up BGRA. Throws std::runtime_error.
Bytes BareLibpngPixels(const Bytes& file);
