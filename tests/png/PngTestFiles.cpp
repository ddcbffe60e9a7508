// The pixels the decoder must give for a PNG picture, and decoding from memory.
#include "PngTestFiles.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "BitmapImage.h"
#include "InputSource.h"
#include "PackedDibImage.h"
#include "PngImageDecoder.h"
#include "TextException.h"
#include "support/BytePacking.h"

namespace {
// A sample brought to 8 bits: 1-, 2- and 4-bit levels scaled up to the full
// range, 16-bit samples by their high byte.
uint8_t Level(uint16_t sample, int bitDepth) {
  // The high byte is taken without rounding, so 0x12ff gives 0x12. Low depths are stretched so
  // that the top level becomes 255: a 2-bit 2 gives 2 * 255 / 3 = 170.
  if (bitDepth == 16) return static_cast<uint8_t>(sample >> 8);
  if (bitDepth < 8) return static_cast<uint8_t>(sample * 255 / ((1 << bitDepth) - 1));
  return static_cast<uint8_t>(sample);
}
}  // namespace

std::array<uint8_t, 4> ExpectedBgra(const PngPicture& p, int x, int y) {
  const int d = p.bitDepth;
  switch (p.colorType) {
    case kGrey: {
      const uint16_t s = p.Sample(x, y, 0);
      const uint8_t l = Level(s, d);
      // Compares the raw sample, before Level drops bits. At 16 bits 0x1234 and 0x1235 both show
      // as 0x12, yet only the one equal to the tRNS value is transparent.
      const bool clear = p.transparent && s == (*p.transparent)[0];
      return {l, l, l, static_cast<uint8_t>(clear ? 0 : 255)};
    }
    case kRgb: {
      // Transparent where all three samples are the tRNS colour's.
      const bool clear = p.transparent && p.Sample(x, y, 0) == (*p.transparent)[0] &&
                         p.Sample(x, y, 1) == (*p.transparent)[1] &&
                         p.Sample(x, y, 2) == (*p.transparent)[2];
      return {Level(p.Sample(x, y, 2), d), Level(p.Sample(x, y, 1), d), Level(p.Sample(x, y, 0), d),
              static_cast<uint8_t>(clear ? 0 : 255)};
    }
    case kPalette: {
      // An index past the palette is opaque black.
      const uint16_t i = p.Sample(x, y, 0);
      const PngColour c = i < p.palette.size() ? p.palette[i] : PngColour{0, 0, 0};
      // Looked up apart from the colour because the alpha list may be shorter than the palette; an
      // index it does not reach is opaque.
      const uint8_t alpha = i < p.paletteAlpha.size() ? p.paletteAlpha[i] : 255;
      return {c.blue, c.green, c.red, alpha};
    }
    case kGreyAlpha: {
      const uint8_t l = Level(p.Sample(x, y, 0), d);
      return {l, l, l, Level(p.Sample(x, y, 1), d)};
    }
    default:
      return {Level(p.Sample(x, y, 2), d), Level(p.Sample(x, y, 1), d), Level(p.Sample(x, y, 0), d),
              Level(p.Sample(x, y, 3), d)};
  }
}

// Low-depth samples are not stretched here, because the colour table does that: a 2-bit 2 stays
// index 2, and entry 2 of the table holds grey 170. Only 16-bit samples are reduced, to their high
// byte.
uint8_t ExpectedIndex(const PngPicture& p, int x, int y) {
  const uint16_t s = p.Sample(x, y, 0);
  return static_cast<uint8_t>(p.bitDepth == 16 ? s >> 8 : s);
}

std::array<uint8_t, 4> ExpectedTableEntry(const PngPicture& p, int entry) {
  if (p.colorType == kPalette) {
    // Opaque black past the palette.
    const PngColour c = entry < static_cast<int>(p.palette.size())
                            ? p.palette[static_cast<size_t>(entry)]
                            : PngColour{0, 0, 0};
    // The fourth byte of a table entry is 255 even when the file gives that entry an alpha; such
    // alpha is expected only in 32-bit pixels.
    return {c.blue, c.green, c.red, 255};
  }
  // At 4 bits there are 16 levels, so entry 5 is 5 * 255 / 15 = 85, while entry 16 is already past
  // them and is plain 16. From 8 bits on, all 256 entries are levels and the formula gives the
  // entry itself.
  const int levels = p.bitDepth >= 8 ? 256 : 1 << p.bitDepth;
  if (p.colorType == kGrey && entry < levels) {
    const uint8_t l = static_cast<uint8_t>(entry * 255 / (levels - 1));
    return {l, l, l, 255};
  }
  // Entries past a grey file's levels keep the image's own grey ramp.
  const uint8_t l = static_cast<uint8_t>(entry);
  return {l, l, l, 255};
}

namespace {

std::string Hex(const uint8_t* bytes, int count) {
  std::string text;
  // Two hex digits and the terminating zero that snprintf writes.
  char digits[3];
  for (int i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    text += digits;
  }
  return text;
}

::testing::AssertionResult HoldsFormat(const CBitmapImage& image, const PngPicture& p, int bpp,
                                       int hasAlpha) {
  // Callers run this before touching a pixel: matching sizes and a non-null line array are what
  // their loops rely on.
  if (image.m_BitsPerPixel != bpp || image.m_Width != p.width || image.m_Height != p.height ||
      image.m_HasAlpha != hasAlpha || image.m_pLines == nullptr) {
    return ::testing::AssertionFailure()
           << "image is " << image.m_Width << "x" << image.m_Height << "x" << image.m_BitsPerPixel
           << " alpha " << image.m_HasAlpha << ", expected " << p.width << "x" << p.height << "x"
           << bpp << " alpha " << hasAlpha;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult Holds32BitPicture(const CBitmapImage& image, const PngPicture& p) {
  // A tRNS chunk does not count as an alpha channel here, although it changes the fourth byte that
  // ExpectedBgra gives.
  const int hasAlpha = (p.colorType == kGreyAlpha || p.colorType == kRgbAlpha) ? 1 : 0;
  ::testing::AssertionResult format = HoldsFormat(image, p, 32, hasAlpha);
  if (!format) return format;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* pixel = image.m_pLines[y] + 4 * x;
      const std::array<uint8_t, 4> expected = ExpectedBgra(p, x, y);
      // All four bytes are compared, and the first wrong pixel ends the check with both values in
      // hex.
      if (!std::equal(expected.begin(), expected.end(), pixel)) {
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << Hex(pixel, 4) << ", expected "
               << Hex(expected.data(), 4);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Holds8BitPicture(const CBitmapImage& image, const PngPicture& p) {
  ::testing::AssertionResult format = HoldsFormat(image, p, 8, 0);
  if (!format) return format;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const int actual = image.m_pLines[y][x];
      const int expected = ExpectedIndex(p, x, y);
      if (actual != expected) {
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << actual << ", expected " << expected;
      }
    }
  }
  if (image.m_pColorTable == nullptr) return ::testing::AssertionFailure() << "no colour table";
  // Every entry is checked, including those no pixel of the picture uses, so leftovers in the
  // table are noticed.
  for (int i = 0; i < 256; ++i) {
    const uint8_t* entry = image.m_pColorTable + 4 * i;
    const std::array<uint8_t, 4> expected = ExpectedTableEntry(p, i);
    if (!std::equal(expected.begin(), expected.end(), entry)) {
      return ::testing::AssertionFailure() << "colour entry " << i << " is " << Hex(entry, 4)
                                           << ", expected " << Hex(expected.data(), 4);
    }
  }
  return ::testing::AssertionSuccess();
}

void DecodePng(const std::vector<uint8_t>& file, CBitmapImage& image, int32_t bitsPerPixel) {
  // The source is given a bare pointer, so the block must live until the decode ends. Declared
  // first, it is also destroyed last, after the source and the decoder.
  const std::unique_ptr<uint8_t[]> block = ExactBlock(file);
  CInputSource source;
  source.Attach("memory.png", block.get(), static_cast<int32_t>(file.size()));
  CPngImageDecoder decoder;
  decoder.Decode(&source, &image, bitsPerPixel);
}

std::optional<DecodeFailure> DecodeError(const std::vector<uint8_t>& file, CBitmapImage& image,
                                         int32_t bitsPerPixel) {
  // Only CTextException becomes a result; any other exception goes on to the caller. After an
  // empty result the image holds the decoded picture.
  try {
    DecodePng(file, image, bitsPerPixel);
  } catch (const CTextException& e) {
    return DecodeFailure{e.GetCode(), e.GetText()};
  }
  return std::nullopt;
}

// For tests that care only about the error: the picture is decoded into a local image and thrown
// away.
std::optional<DecodeFailure> DecodeError(const std::vector<uint8_t>& file, int32_t bitsPerPixel) {
  CPackedDibImage image;
  return DecodeError(file, image, bitsPerPixel);
}

// Both parts must agree, so a right code with a different message still counts as a mismatch.
bool operator==(const DecodeFailure& a, const DecodeFailure& b) {
  return a.code == b.code && a.text == b.text;
}

// Googletest uses this to print a failure when a comparison does not hold, for instance against
// std::nullopt.
std::ostream& operator<<(std::ostream& out, const DecodeFailure& failure) {
  return out << "code " << failure.code << " \"" << failure.text << "\"";
}
