// What the fuzz harnesses share: the split of an input into file bytes and
// the option byte at its end, and the record of what a decode gave.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BitmapImage.h"
#include "InputSource.h"
#include "TextException.h"
#include "support/PictureDigest.h"

// Inputs above 1 MiB are not decoded: the bounded-cost rule covers inputs up
// to that size, and larger ones teach the fuzzer nothing new.
constexpr size_t kFuzzMaxInputBytes = size_t{1} << 20;

// A fuzz input: the file's bytes, then one option byte. Bits 0-6 modulo 3
// choose the requested depth (automatic, 8 or 32), so one harness covers
// every destination; bit 7 keeps a PNG file's chunk checksums as they are
// (otherwise the PNG harness corrects them, so that mutated chunks get past
// libpng's checks and into the decoder).
struct FuzzInput {
  const uint8_t* data;
  int32_t size;
  int32_t depth;
  bool keepChecksums;
};

inline bool SplitFuzzInput(const uint8_t* data, size_t size, FuzzInput* input) {
  if (size == 0 || size > kFuzzMaxInputBytes) return false;
  static const int32_t kDepths[3] = {0, 8, 32};
  const uint8_t options = data[size - 1];
  input->data = data;
  input->size = static_cast<int32_t>(size - 1);
  input->depth = kDepths[(options & 0x7F) % 3];
  input->keepChecksums = (options & 0x80) != 0;
  return true;
}

// What the last call of the harness made of its input: the failure's code (0
// for a decoded picture) and a digest of every pixel row and colour entry of
// the picture. The replay program prints them on request, so that valgrind
// sees every byte of a result used (an undetermined byte is reported) and two
// runs can be compared.
struct FuzzOutcome {
  int32_t code;
  uint32_t digest;
};

inline FuzzOutcome& LastFuzzOutcome() {
  static FuzzOutcome outcome;
  return outcome;
}

// Decodes bytes with decoder into image at depth and records the outcome.
// Returns whether a picture was decoded.
template <class Decoder>
bool DecodeAndRecord(const char* name, const uint8_t* bytes, int32_t size, int32_t depth,
                     Decoder& decoder, CBitmapImage& image) {
  CInputSource source;
  source.Attach(name, bytes, size);
  try {
    decoder.Decode(&source, &image, depth);
    LastFuzzOutcome() = {0, DigestPicture(image)};
    return true;
  } catch (const CTextException& e) {
    LastFuzzOutcome() = {e.GetCode(), 0};
    return false;
  }
}
