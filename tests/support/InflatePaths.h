// A PNG decoded both ways its image data can be inflated: by zlib beneath
// libpng, and ahead of libpng by libdeflate (CPngImageDecoder's
// InflatePath), for the tests and the fuzz harness that compare the two.
#pragma once

#include <cstdint>
#include <string>

#include "InputSource.h"
#include "PngImageDecoder.h"
#include "TextException.h"
#include "support/DecodeOutcome.h"

// One decode of the bytes at depth, the path forced, into a fresh Image.
template <class Image>
DecodeOutcome DecodePngForced(const uint8_t* bytes, int32_t size, int32_t depth,
                              CPngImageDecoder::InflatePath path, bool* inflatedAhead = nullptr) {
  CPngImageDecoder decoder;
  decoder.ForceInflatePath(path);
  Image image;
  CInputSource source;
  source.Attach("both-ways.png", bytes, size);
  const DecodeOutcome outcome = OutcomeOf(image, [&] { decoder.Decode(&source, &image, depth); });
  if (inflatedAhead != nullptr) *inflatedAhead = decoder.InflatedAhead();
  return outcome;
}

// zlib's verdicts on streams that libdeflate reads all the same: reserved
// length and distance codes (and counts of them in a block's header), a run
// of code lengths past the last one, a code-length code of one codeword,
// and the unused codeword of a one-symbol code. Inflated ahead, such a
// stream decodes (docs/inflate-ahead.md).
inline bool IsZlibOnlyRefusal(const DecodeOutcome& zlib) {
  static const char* const kTexts[] = {
      "Decoder error: IDAT: invalid distance code\n",
      "Decoder error: IDAT: invalid literal/length code\n",
      "Decoder error: IDAT: too many length or distance symbols\n",
      "Decoder error: IDAT: invalid bit length repeat\n",
      "Decoder error: IDAT: invalid code lengths set\n",
  };
  if (zlib.code != DERR_FORMAT) return false;
  for (const char* text : kTexts)
    if (zlib.text == text) return true;
  return false;
}

// Whether the decode inflated ahead gave what zlib's gave, or a picture
// where zlib refused only for libdeflate's leniencies.
inline bool SameBothWays(const DecodeOutcome& zlib, const DecodeOutcome& ahead) {
  return ahead == zlib || (ahead.code == 0 && IsZlibOnlyRefusal(zlib));
}
