// The ways of turning an input into pixels that the benchmarks (Linux and
// Windows) time side by side: the filter of each module on the file, our
// decoder on the bytes in memory, bare libpng on the file (mapped, read, read
// and writing a section) and in memory (the floors of any libpng-based
// path), libspng and stb_image on the same bytes where built, and the
// system's share alone: a memcpy of the output, opening and mapping or
// reading the file, making the output section or a block from malloc.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchInput.h"
#include "ModuleHost.h"
#include "vxapi.h"

// How a path lays out the pixels it returns, 4 bytes a pixel, stride 4 ×
// width: a 32-bit decode's bottom-up blue, green, red, alpha, or the peers'
// top-down red, green, blue, alpha.
enum class PixelLayout { kBottomUpBgra, kTopDownRgba };

// What one run of a path leaves behind until it is released.
struct DecodeResult {
  void* handle = nullptr;  // the path's own: a bitmap handle, a pixel block, ...
};

class CDecodePath {
 public:
  virtual ~CDecodePath() = default;

  // The last part of the benchmark's name ("filter", "libpng", ...).
  virtual const char* Name() const = 0;
  // Whether the path takes this kind of input at all; most take every kind.
  virtual bool AppliesTo(const CBenchInput&) const { return true; }
  // One of the project's own paths, or a floor: its failure fails the run.
  // Peers that refuse an input only get a note (wrong pixels fail them too).
  virtual bool MustSucceed() const { return true; }
  // Whether the result must be a 32-bit DIB section (the filter's output).
  virtual bool MakesSection() const { return false; }

  // Runs once. Throws std::runtime_error on failure.
  virtual DecodeResult Run(const CBenchInput& input) = 0;
  // Releases what Run left behind; a path that leaves nothing keeps this.
  virtual void Release(const DecodeResult&) {}
  // The pixels of a result in the layout Layout() names, or null when the
  // path produces another layout or none.
  virtual const uint8_t* Pixels(const DecodeResult& result) const;
  virtual PixelLayout Layout() const { return PixelLayout::kBottomUpBgra; }
};

// A module's filter for "png" as a path takes it: the filter, or why there
// is none. label names the path ("filter LABEL"; empty: "filter").
struct FilterModule {
  std::string label;
  VX_IMAGE_FILTER filter = nullptr;
  std::string error;
};

// Loads the module at path through host and starts it as the shell does;
// its filter is the one it registered for "png", usable while host keeps
// the module loaded.
FilterModule LoadFilterModule(CModuleHost* host, const std::string& path, const std::string& label);

// Every path, in the order of the table's columns: a filter path per module,
// our decoder, the floors from the file and from memory, the system's share
// alone (systemMap, the platform's own mapping of the file, may be null),
// then the peers.
std::vector<std::unique_ptr<CDecodePath>> MakeDecodePaths(const std::vector<FilterModule>& modules,
                                                          std::unique_ptr<CDecodePath> systemMap);

// Runs path once on input, or on each file of a set, and releases what it
// made.
void RunAndRelease(CDecodePath* path, const CBenchInput& input);

// Bare libpng's 32-bit decode of a PNG file in memory, the reference for
// corpus files: bottom-up BGRA. Throws std::runtime_error.
Bytes BareLibpngPixels(const Bytes& file);

// Empty when the result's pixels are the reference's (or the path has no
// comparable pixels); else what differs.
// reference gives the expected pixels; it is asked only when the path has
// pixels to compare.
std::string ComparePixels(const CBenchInput& input, const CDecodePath& path,
                          const DecodeResult& result,
                          const std::function<const Bytes&()>& reference);
