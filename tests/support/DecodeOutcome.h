// DecodeOutcome: what a decode gave, for tests that compare decodes with
// each other rather than with known pixels.
#pragma once

#include <cstdint>
#include <string>

#include "TextException.h"
#include "support/PictureDigest.h"

// The failure's code and text, or (code 0) the picture's size and digest.
struct DecodeOutcome {
  int32_t code = 0;
  std::string text;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t digest = 0;

  bool operator==(const DecodeOutcome& other) const {
    return code == other.code && text == other.text && width == other.width &&
           height == other.height && digest == other.digest;
  }
};

inline std::string Describe(const DecodeOutcome& outcome) {
  if (outcome.code != 0) return "code " + std::to_string(outcome.code) + ": " + outcome.text;
  return std::to_string(outcome.width) + " x " + std::to_string(outcome.height) + ", digest " +
         std::to_string(outcome.digest);
}

// What decode, run into image, gave: its CTextException, or the picture it
// left in image.
template <class Decode>
DecodeOutcome OutcomeOf(const CBitmapImage& image, Decode&& decode) {
  DecodeOutcome outcome;
  try {
    decode();
    outcome.width = image.m_Width;
    outcome.height = image.m_Height;
    outcome.digest = DigestPicture(image);
  } catch (const CTextException& e) {
    outcome.code = e.GetCode();
    outcome.text = e.GetText();
  }
  return outcome;
}
