// Shared pieces of the image container tests: both container types for typed
// tests, exception checks and reading colour entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "DibSectionImage.h"
#include "PackedDibImage.h"
#include "TextException.h"
#include "support/BytePacking.h"
#include "support/GdiFixture.h"

using ContainerTypes = ::testing::Types<CPackedDibImage, CDibSectionImage>;

// Typed fixture over both containers; images are made inside each test so
// that the fixture's leak check sees them gone.
template <typename T>
class ContainerTest : public GdiFixture {};

// Runs action and expects a CTextException with this code and text.
inline void ExpectTextException(const std::function<void()>& action, int32_t code,
                                const char* text) {
  try {
    action();
    ADD_FAILURE() << "no CTextException";
  } catch (const CTextException& e) {
    EXPECT_EQ(e.GetCode(), code);
    EXPECT_STREQ(e.GetText(), text);
  }
}

// Colour entry i of an image as 0xAARRGGBB.
inline uint32_t ColorEntry(const CBitmapImage& image, int i) {
  return GetLe32(image.m_pColorTable + 4 * i);
}

inline void SetColorEntry(CBitmapImage& image, int i, uint32_t bgra) {
  for (int b = 0; b < 4; ++b)
    image.m_pColorTable[4 * i + b] = static_cast<uint8_t>(bgra >> (8 * b));
}

// The 32-bit pixel at (x, y) of an image, y from the top, as 0xAARRGGBB.
inline uint32_t Pixel32(const CBitmapImage& image, int x, int y) {
  return GetLe32(image.m_pLines[y] + 4 * x);
}

inline void SetPixel32(CBitmapImage& image, int x, int y, uint32_t bgra) {
  for (int b = 0; b < 4; ++b) image.m_pLines[y][4 * x + b] = static_cast<uint8_t>(bgra >> (8 * b));
}

// A distinct 32-bit value for each pixel position.
inline uint32_t Numbered(int x, int y) { return 0x80000000u + 0x010000u * y + 0x000101u * x + 1; }

inline void FillNumbered(CBitmapImage& image) {
  for (int y = 0; y < image.m_Height; ++y)
    for (int x = 0; x < image.m_Width; ++x) SetPixel32(image, x, y, Numbered(x, y));
}

constexpr uint32_t kUntouched = 0xEEEEEEEE;
