// The PNG decoder's tests: the pixels the decoder must give for a picture
// (support/PngFile.h), and decoding from memory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/PngFile.h"

class CBitmapImage;

// What the decoder must give: a 32-bit pixel (blue, green, red, fourth
// byte), the byte of an 8-bit pixel of a grey or palette picture, and the
// colour-table entries of such an 8-bit image.
std::array<uint8_t, 4> ExpectedBgra(const PngPicture& picture, int x, int y);
uint8_t ExpectedIndex(const PngPicture& picture, int x, int y);
std::array<uint8_t, 4> ExpectedTableEntry(const PngPicture& picture, int entry);

// Compare a decoded image with the picture: format, alpha flag, every
// pixel and, for 8 bits, all 256 colour-table entries.
::testing::AssertionResult Holds32BitPicture(const CBitmapImage& image, const PngPicture& picture);
::testing::AssertionResult Holds8BitPicture(const CBitmapImage& image, const PngPicture& picture);

// Decodes the bytes through a CInputSource attached to them.
void DecodePng(const std::vector<uint8_t>& file, CBitmapImage& image, int32_t bitsPerPixel);

struct DecodeFailure {
  int32_t code;
  std::string text;
};
// The CTextException a decode raises, or nothing when it succeeds.
std::optional<DecodeFailure> DecodeError(const std::vector<uint8_t>& file, CBitmapImage& image,
                                         int32_t bitsPerPixel);
std::optional<DecodeFailure> DecodeError(const std::vector<uint8_t>& file, int32_t bitsPerPixel);

bool operator==(const DecodeFailure& a, const DecodeFailure& b);
std::ostream& operator<<(std::ostream& out, const DecodeFailure& failure);
