// A test fixture that proves a test leaves no GDI object and no global memory
// block behind, and a 32-bit drawing target to look at what was drawn.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "DibSize.h"
#include "Win32Api.h"
#include "support/BytePacking.h"
#include "support/TestHost.h"

// Live GDI objects; 0 where the system cannot count them (Wine).
inline DWORD LiveGdiObjects() {
  uint32_t count = 0;
  return testhost::CountGdiObjects(&count) ? count : 0;
}

// Whether expected GDI objects are alive, or the system cannot count them.
inline ::testing::AssertionResult LiveGdiObjectsAre(uint32_t expected) {
  uint32_t count = 0;
  if (!testhost::CountGdiObjects(&count) || count == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " live GDI objects, expected " << expected;
}

// Live global memory blocks; 0 where the system cannot count them.
inline uint32_t LiveGlobalBlocks() {
  uint32_t count = 0;
  return testhost::CountGlobalBlocks(&count) ? count : 0;
}

// Every test starts and must end with no live GDI object and no global block.
class GdiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LiveGdiObjects(), 0u) << "an earlier test leaked GDI objects";
    ASSERT_EQ(LiveGlobalBlocks(), 0u) << "an earlier test leaked global blocks";
  }
  void TearDown() override {
    EXPECT_EQ(LiveGdiObjects(), 0u) << "GDI objects left behind";
    EXPECT_EQ(LiveGlobalBlocks(), 0u) << "global blocks left behind";
  }
};

// A width × height 32-bit section selected into a memory DC, every pixel
// preset to fill. Pixel(x, y) counts y from the top, as drawing does.
class Canvas {
 public:
  Canvas(int32_t width, int32_t height, uint32_t fill = 0) : m_width(width), m_height(height) {
    BITMAPINFO info = {};
    info.bmiHeader = DibInfoHeader(width, height, 32);
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_bits = static_cast<uint8_t*>(bits);
    m_dc = CreateCompatibleDC(nullptr);
    m_previous = SelectObject(m_dc, m_bitmap);
    Fill(fill);
  }
  ~Canvas() {
    SelectObject(m_dc, m_previous);
    DeleteDC(m_dc);
    DeleteObject(m_bitmap);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC Dc() const { return m_dc; }
  bool Ready() const { return m_bits != nullptr && m_dc != nullptr && m_previous != nullptr; }

  // Bytes blue, green, red, fourth as 0xAARRGGBB.
  uint32_t Pixel(int32_t x, int32_t y) const { return GetLe32(Address(x, y)); }
  void SetPixel(int32_t x, int32_t y, uint32_t value) {
    uint8_t* p = Address(x, y);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  void Fill(uint32_t value) {
    for (int32_t y = 0; y < m_height; ++y)
      for (int32_t x = 0; x < m_width; ++x) SetPixel(x, y, value);
  }

 private:
  uint8_t* Address(int32_t x, int32_t y) const {
    return m_bits + (int64_t{m_height} - 1 - y) * 4 * m_width + 4 * x;
  }

  int32_t m_width, m_height;
  HBITMAP m_bitmap = nullptr;
  uint8_t* m_bits = nullptr;
  HDC m_dc = nullptr;
  HGDIOBJ m_previous = nullptr;
};
