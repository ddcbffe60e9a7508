// The picture generators. Every picture comes from fixed formulas and a fixed
// pseudo-random sequence, so each run of the benchmark decodes the same bytes.
#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Computes the benchmark's pictures in memory and converts them between full colour and indexed
// form. The makers size a picture's buffers first and then write into them; the conversions read
// their source through a const reference and return a new picture, so one source can feed several
// of them. Each maker that needs randomness has its own Noise object, so calls share no state, and
// the number and order of its draws are part of the picture: one draw more or less changes the
// pixels after it. Colours worked out in double pass through Clamp on their way to a byte.
constexpr double kPi = 3.14159265358979323846;

// xorshift32: a fixed sequence, the same on every platform.
class Noise {
 public:
  // A state of 0 would stay 0 through the shifts and XORs, so a seed of 0 becomes 1.
  explicit Noise(uint32_t seed) : m_State(seed ? seed : 1) {}
  uint32_t Next() {
    m_State ^= m_State << 13;
    m_State ^= m_State >> 17;
    m_State ^= m_State << 5;
    return m_State;
  }
  // A small value with a triangular spread over [-range, range].
  int Small(int range) {
    // One draw feeds both terms: bits 0 to 7 give a and bits 8 to 15 give b, each in 0 to range,
    // so range must not be negative. With range 3, a = 3 and b = 1 give 2; 0 is the likeliest
    // result, as 4 of the 16 pairs lead to it.
    const uint32_t bits = Next();
    const int a = static_cast<int>(bits & 0xFF) % (range + 1);
    const int b = static_cast<int>((bits >> 8) & 0xFF) % (range + 1);
    return a - b;
  }

 private:
  uint32_t m_State;
};

// Rounds to the nearest byte. The limits come before the cast because converting a double outside
// the byte's range is undefined: 254.7 becomes 255.2, is cut to 255 and fits; -3 becomes 0.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, v + 0.5))); }

// The 4 × 4 ordered-dither matrix, scaled to [0, 1).
double Bayer(int32_t x, int32_t y) {
  // The added half step keeps the thresholds between 0.03125 and 0.96875. Added to a whole level
  // they never reach the next one, so full black and full white come out of the dithering without
  // speckles.
  static const int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (kMatrix[y & 3][x & 3] + 0.5) / 16.0;
}

// The weights add up to 1, so the result keeps the 0 to 255 scale of the channels. Reads three
// bytes, red first, and ignores alpha.
double Luminance(const uint8_t* p) { return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]; }

// The right and bottom ends are exclusive. Clipping to the picture lets callers pass coordinates
// beyond its edges, and a rectangle that is empty or inverted after it draws nothing. The colour
// is 0xRRGGBB.
void FillRect(RgbaPicture* p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb) {
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(p->width, x1);
  y1 = std::min(p->height, y1);
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      uint8_t* q = &p->pixels[(static_cast<size_t>(y) * p->width + x) * 4];
      q[0] = static_cast<uint8_t>(rgb >> 16);
      q[1] = static_cast<uint8_t>(rgb >> 8);
      q[2] = static_cast<uint8_t>(rgb);
      q[3] = 255;
    }
  }
}

// The frame is one pixel thick and lies inside the rectangle: with exclusive ends, its last row is
// y1 - 1 and its last column x1 - 1. Drawn after the fill of the same rectangle, or the fill would
// cover it.
void FrameRect(RgbaPicture* p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgb) {
  FillRect(p, x0, y0, x1, y0 + 1, rgb);
  FillRect(p, x0, y1 - 1, x1, y1, rgb);
  FillRect(p, x0, y0, x0 + 1, y1, rgb);
  FillRect(p, x1 - 1, y0, x1, y1, rgb);
}

// An indexed picture of picture's size, every index 0, no colours yet.
IndexedPicture IndexedOfSize(const RgbaPicture& picture) {
  IndexedPicture out;
  out.width = picture.width;
  out.height = picture.height;
  out.indices.resize(static_cast<size_t>(picture.width) * picture.height);
  return out;
}

}  // namespace

RgbaPicture MakePhoto(int32_t width, int32_t height, bool withAlpha) {
  RgbaPicture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width) * height * 4);
  // Separable waves, precomputed per column and per row.
  std::vector<double> cx1(width), cx2(width), ry1(height), ry2(height);
  for (int32_t x = 0; x < width; ++x) {
    // A fraction of the picture's own width, so the number of waves across it is the same at every
    // size.
    const double u = static_cast<double>(x) / width;
    cx1[x] = std::sin(2 * kPi * 1.3 * u);
    cx2[x] = std::cos(2 * kPi * 4.7 * u + 0.3);
  }
  for (int32_t y = 0; y < height; ++y) {
    const double v = static_cast<double>(y) / height;
    ry1[y] = std::sin(2 * kPi * 0.8 * v + 1.1);
    ry2[y] = std::cos(2 * kPi * 3.3 * v);
  }
  // A few soft-edged blobs break the separable pattern, as objects in a scene.
  struct Blob {
    double cx, cy, r;
    double rgb[3];
  };
  const Blob blobs[] = {{0.30, 0.40, 0.18, {90, -40, -60}},
                        {0.72, 0.55, 0.22, {-70, 30, 80}},
                        {0.55, 0.20, 0.10, {40, 70, -30}},
                        {0.15, 0.80, 0.14, {-30, -50, 40}}};
  Noise noise(0x1234567u);
  // Both axes of the blobs are divided by the longer side, which keeps them round in a picture
  // that is not square. A blob's centre and radius are therefore fractions of that side, unlike
  // the waves, which follow width and height separately.
  const double scale = std::max(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const double u = x / scale;
      const double v = y / scale;
      double c[3] = {120 + 50 * cx1[x] * ry1[y] + 25 * cx2[x],
                     110 + 45 * ry1[y] + 20 * cx2[x] * ry2[y], 100 + 40 * cx1[x] + 30 * ry2[y]};
      for (const Blob& b : blobs) {
        // Distance from the centre in radii: below 1 the blob has full weight, and from 1 to 1.3
        // the weight falls to 0 in a straight line, so 1.15 gives 0.5. The factor with d squared
        // also dims it outwards, to 0.6 at one radius.
        const double d = std::hypot(u - b.cx, v - b.cy) / b.r;
        if (d < 1.3) {
          const double w = d < 1 ? 1.0 : (1.3 - d) / 0.3;
          for (int i = 0; i < 3; ++i) c[i] += w * b.rgb[i] * (1 - 0.4 * d * d);
        }
      }
      uint8_t* q = &p.pixels[(static_cast<size_t>(y) * width + x) * 4];
      // Three draws a pixel, whatever withAlpha says, so the colours are the same with and without
      // the alpha channel. The noise is added before Clamp so that a bright or dark value is cut
      // off instead of wrapping round.
      for (int i = 0; i < 3; ++i) q[i] = Clamp(c[i] + noise.Small(3));
      double alpha = 255;
      if (withAlpha) {
        const double du = (x - width / 2.0) / (width / 2.0);
        const double dv = (y - height / 2.0) / (height / 2.0);
        // Opaque up to a distance of 0.6 from the middle, in half widths and half heights, then
        // falling. The top left pixel is at about 1.414, which leaves 0.186 of 255, or 47: the
        // corners stay faintly visible.
        alpha = 255 * std::min(1.0, std::max(0.0, 1.6 - std::hypot(du, dv)));
      }
      q[3] = Clamp(alpha);
    }
  }
  return p;
}

RgbaPicture MakeSkin(int32_t width, int32_t height) {
  // Thirteen colours, painted without blending, so ExactColors can store the skin with 16 entries.
  // Smoothed edges or more than three further colours would break that.
  enum : uint32_t {
    kDesk = 0x2D4F73,
    kWindow = 0xF0F0F0,
    kPanel = 0xE1E1E1,
    kTitle = 0x1F3F66,
    kTitleLight = 0x3A6EA5,
    kBorder = 0x808080,
    kShadow = 0x404040,
    kText = 0x202020,
    kButton = 0xD4D0C8,
    kHighlight = 0xFFFFFF,
    kAccent = 0xE8A33D,
    kSelection = 0x316AC5,
    kStatus = 0xC0C0C0,
  };
  RgbaPicture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width) * height * 4);
  FillRect(&p, 0, 0, width, height, kDesk);
  Noise noise(0xBEEFu);
  // Windows: a frame, a title bar in two bands, a tool bar of buttons, a
  // sidebar and a client area with lines of text-like marks.
  struct Window {
    double x0, y0, x1, y1;
  };
  const Window windows[] = {{0.03, 0.04, 0.62, 0.70}, {0.40, 0.25, 0.97, 0.93}};
  for (const Window& w : windows) {
    const int32_t x0 = static_cast<int32_t>(w.x0 * width), y0 = static_cast<int32_t>(w.y0 * height);
    const int32_t x1 = static_cast<int32_t>(w.x1 * width), y1 = static_cast<int32_t>(w.y1 * height);
    // Painting order matters: the shadow goes under its own window, and the second window, drawn
    // later, covers part of the first. Corners scale with the picture, but the offsets inside a
    // window are fixed pixel counts.
    FillRect(&p, x0 + 6, y0 + 6, x1 + 6, y1 + 6, kShadow);
    FillRect(&p, x0, y0, x1, y1, kWindow);
    FrameRect(&p, x0, y0, x1, y1, kBorder);
    FillRect(&p, x0 + 1, y0 + 1, x1 - 1, y0 + 16, kTitleLight);
    FillRect(&p, x0 + 1, y0 + 16, x1 - 1, y0 + 30, kTitle);
    FillRect(&p, x0 + 1, y0 + 30, x1 - 1, y0 + 62, kPanel);
    // Buttons 28 wide with gaps of 6, stopping short of the right edge. The bound of 400 allows at
    // most 12, the last starting at x0 + 382.
    for (int32_t bx = x0 + 8; bx + 28 < x1 - 8 && bx < x0 + 400; bx += 34) {
      FillRect(&p, bx, y0 + 34, bx + 28, y0 + 58, kButton);
      FrameRect(&p, bx, y0 + 34, bx + 28, y0 + 58, kBorder);
      FillRect(&p, bx + 1, y0 + 35, bx + 27, y0 + 36, kHighlight);
    }
    FillRect(&p, x0 + 1, y0 + 62, x0 + 200, y1 - 24, kPanel);
    FillRect(&p, x0 + 8, y0 + 90, x0 + 192, y0 + 110, kSelection);
    FillRect(&p, x0 + 1, y1 - 24, x1 - 1, y1 - 1, kStatus);
    FillRect(&p, x1 - 120, y1 - 20, x1 - 12, y1 - 6, kAccent);
    for (int32_t ty = y0 + 80; ty + 10 < y1 - 30; ty += 22) {
      int32_t tx = x0 + 220;
      while (tx < x1 - 40) {
        // Widths from 6 to 65 pixels, followed by a gap of 7. The last word of a line is cut at x1
        // - 40, so the text keeps its right margin.
        const int32_t word = 6 + static_cast<int32_t>(noise.Next() % 60);
        FillRect(&p, tx, ty, std::min(tx + word, x1 - 40), ty + 9, kText);
        tx += word + 7;
      }
    }
  }
  return p;
}

RgbaPicture MakeIcon(int32_t size) {
  RgbaPicture p;
  p.width = size;
  p.height = size;
  p.pixels.resize(static_cast<size_t>(size) * size * 4);
  const double c = size / 2.0;
  const double r = size * 0.45;
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      // Measured from the pixel's centre, hence the 0.5, which makes the disc symmetrical in the
      // square.
      const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
      // A ramp one pixel wide across the edge: 1 half a pixel inside the radius, 0.5 on it and 0
      // half a pixel outside.
      const double coverage = std::min(1.0, std::max(0.0, r - d + 0.5));
      const double t = d / r;
      const double shine = std::max(0.0, 1 - std::hypot(x + 0.5 - c * 0.7, y + 0.5 - c * 0.7) / r);
      uint8_t* q = &p.pixels[(static_cast<size_t>(y) * size + x) * 4];
      // Colour is not multiplied by alpha, and transparent pixels still get one. Outside the disc
      // t exceeds 1, so red can fall below 0 before Clamp cuts it.
      q[0] = Clamp(40 + 150 * (1 - t) + 60 * shine);
      q[1] = Clamp(90 + 100 * t + 60 * shine);
      q[2] = Clamp(200 - 80 * t + 40 * shine);
      q[3] = Clamp(255 * coverage);
    }
  }
  return p;
}

IndexedPicture MakePalettePicture(int32_t width, int32_t height) {
  IndexedPicture p;
  p.width = width;
  p.height = height;
  p.palette.resize(256 * 3);
  for (int i = 0; i < 256; ++i) {  // a colour wheel
    const double a = 2 * kPi * i / 256;
    p.palette[i * 3 + 0] = Clamp(128 + 127 * std::cos(a));
    p.palette[i * 3 + 1] = Clamp(128 + 127 * std::cos(a - 2 * kPi / 3));
    p.palette[i * 3 + 2] = Clamp(128 + 127 * std::cos(a + 2 * kPi / 3));
  }
  p.indices.resize(static_cast<size_t>(width) * height);
  Noise noise(0xC0FFEEu);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      // Runs from -2 to 258, and the noise widens that by 2 either way.
      const double field = 128 + 60 * std::sin(2 * kPi * (1.5 * u + 0.5 * v)) +
                           50 * std::cos(2 * kPi * 2.5 * u * v) + 20 * std::sin(2 * kPi * 6 * v);
      // Meant to wrap: 258 becomes index 2, and since the palette is a closed wheel, the colour
      // moves on smoothly past entry 255. The step through int is needed, as casting such a double
      // straight to a byte is undefined.
      p.indices[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>(static_cast<int>(field) + noise.Small(2));
    }
  }
  return p;
}

IndexedPicture ExactColors(const RgbaPicture& picture, int32_t maxColors) {
  IndexedPicture out = IndexedOfSize(picture);
  // Maps a colour to its index, given in order of first appearance. An index is one byte, so
  // maxColors must not exceed 256.
  std::map<uint32_t, uint8_t> colors;
  for (size_t i = 0; i < out.indices.size(); ++i) {
    const uint8_t* q = &picture.pixels[i * 4];
    const uint32_t rgb = (uint32_t{q[0]} << 16) | (uint32_t{q[1]} << 8) | q[2];
    auto it = colors.find(rgb);
    if (it == colors.end()) {
      // Tested before the insertion, so exactly maxColors colours still succeed and the next new
      // one gives up with a picture of size 0.
      if (static_cast<int32_t>(colors.size()) == maxColors) return IndexedPicture();
      it = colors.emplace(rgb, static_cast<uint8_t>(colors.size())).first;
      out.palette.push_back(q[0]);
      out.palette.push_back(q[1]);
      out.palette.push_back(q[2]);
    }
    out.indices[i] = it->second;
  }
  return out;
}

IndexedPicture Dither332(const RgbaPicture& picture) {
  IndexedPicture out = IndexedOfSize(picture);
  for (int i = 0; i < 256; ++i) {
    // Index bits are rrrgggbb. Each level is stretched to the full byte, so 7 of 7 gives 255 and 3
    // of 7 gives 109.
    out.palette.push_back(static_cast<uint8_t>((i >> 5) * 255 / 7));
    out.palette.push_back(static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7));
    out.palette.push_back(static_cast<uint8_t>((i & 3) * 255 / 3));
  }
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint8_t* q = picture.Pixel(x, y);
      const double t = Bayer(x, y);
      // The threshold decides between the two nearest levels. A red of 128 is level 3.51: with t =
      // 0.47 it stays 3, with t = 0.53 it becomes 4, and half of the 16 matrix cells go each way.
      const int r = std::min(7, static_cast<int>(q[0] * 7 / 255.0 + t));
      const int g = std::min(7, static_cast<int>(q[1] * 7 / 255.0 + t));
      const int b = std::min(3, static_cast<int>(q[2] * 3 / 255.0 + t));
      out.indices[static_cast<size_t>(y) * picture.width + x] =
          static_cast<uint8_t>((r << 5) | (g << 2) | b);
    }
  }
  return out;
}

IndexedPicture DitherGrey16(const RgbaPicture& picture) {
  IndexedPicture out = IndexedOfSize(picture);
  for (int i = 0; i < 16; ++i) {
    // 15 × 17 is 255, so the 16 greys span the whole range evenly.
    for (int c = 0; c < 3; ++c) out.palette.push_back(static_cast<uint8_t>(i * 17));
  }
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) {
      const double level = Luminance(picture.Pixel(x, y)) * 15 / 255.0 + Bayer(x, y);
      out.indices[static_cast<size_t>(y) * picture.width + x] =
          static_cast<uint8_t>(std::min(15, static_cast<int>(level)));
    }
  }
  return out;
}

IndexedPicture ToBlackAndWhite(const RgbaPicture& picture, bool dither) {
  IndexedPicture out = IndexedOfSize(picture);
  out.palette = {0, 0, 0, 255, 255, 255};
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) {
      const double level = Luminance(picture.Pixel(x, y)) / 255.0;
      // Without dithering a grey of 127 turns black and 128 white; with it, the matrix cell sets
      // the cut for each pixel.
      const double threshold = dither ? Bayer(x, y) : 0.5;
      out.indices[static_cast<size_t>(y) * picture.width + x] = level >= threshold ? 1 : 0;
    }
  }
  return out;
}

RgbaPicture ToGrey(const RgbaPicture& picture) {
  RgbaPicture out = picture;
  for (size_t i = 0; i < out.pixels.size(); i += 4) {
    const uint8_t level = Clamp(Luminance(&picture.pixels[i]));
    out.pixels[i] = out.pixels[i + 1] = out.pixels[i + 2] = level;
  }
  return out;
}

RgbaPicture Expand(const IndexedPicture& picture) {
  RgbaPicture out;
  out.width = picture.width;
  out.height = picture.height;
  out.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 4);
  for (size_t i = 0; i < picture.indices.size(); ++i) {
    // Each index must be below Colors(), as the lookup is unchecked.
    const uint8_t* entry = &picture.palette[picture.indices[i] * 3u];
    out.pixels[i * 4 + 0] = entry[0];
    out.pixels[i * 4 + 1] = entry[1];
    out.pixels[i * 4 + 2] = entry[2];
    out.pixels[i * 4 + 3] = 255;
  }
  return out;
}
