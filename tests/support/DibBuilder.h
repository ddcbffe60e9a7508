// Builds small device-independent bitmaps in memory for tests: a header with
// its colour table, and bottom-up rows written through top-down coordinates.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "DibSize.h"
#include "Win32Api.h"

class DibBuilder {
 public:
  // A DIB of the given format (bottom-up unless height is negative) with
  // 2^depth colour entries below depth 16 (all black until SetColor) and
  // zeroed rows.
  DibBuilder(int32_t width, int32_t height, uint16_t bitsPerPixel)
      : m_width(width),
        m_rows(height < 0 ? -height : height),
        m_bottomUp(height > 0),
        m_bitsPerPixel(bitsPerPixel) {
    const BITMAPINFOHEADER header = DibInfoHeader(width, height, bitsPerPixel);
    m_info.resize(sizeof header + (bitsPerPixel < 16 ? 4u << bitsPerPixel : 0));
    std::memcpy(m_info.data(), &header, sizeof header);
    m_bits.resize(static_cast<size_t>(Stride() * m_rows));
  }

  int64_t Stride() const { return vx::DibStride(m_width, m_bitsPerPixel); }

  BITMAPINFOHEADER& Header() { return *reinterpret_cast<BITMAPINFOHEADER*>(m_info.data()); }
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(m_info.data()); }
  const uint8_t* Bits() const { return m_bits.data(); }

  // Colour entry index as 0x00RRGGBB.
  DibBuilder& SetColor(int index, uint32_t rgb) {
    uint8_t* entry = m_info.data() + sizeof(BITMAPINFOHEADER) + 4 * index;
    entry[0] = static_cast<uint8_t>(rgb);
    entry[1] = static_cast<uint8_t>(rgb >> 8);
    entry[2] = static_cast<uint8_t>(rgb >> 16);
    entry[3] = 0;
    return *this;
  }

  // The pixel at (x, y), y from the top: an index below depth 16, else the
  // value's low bytes in memory order (blue first).
  DibBuilder& SetPixel(int32_t x, int32_t y, uint32_t value) {
    uint8_t* row = m_bits.data() + (m_bottomUp ? m_rows - 1 - y : y) * Stride();
    switch (m_bitsPerPixel) {
      case 1:
        row[x / 8] =
            static_cast<uint8_t>((row[x / 8] & ~(0x80 >> (x % 8))) | ((value & 1) << (7 - x % 8)));
        break;
      case 4: {
        const int shift = x % 2 ? 0 : 4;
        row[x / 2] =
            static_cast<uint8_t>((row[x / 2] & ~(0xF << shift)) | ((value & 0xF) << shift));
        break;
      }
      default:
        for (int i = 0; i < m_bitsPerPixel / 8; ++i)
          row[x * (m_bitsPerPixel / 8) + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    return *this;
  }

  // Header, colour table and rows in one block: a packed DIB.
  std::vector<uint8_t> Packed() const {
    std::vector<uint8_t> packed(m_info);
    packed.insert(packed.end(), m_bits.begin(), m_bits.end());
    return packed;
  }

 private:
  int32_t m_width, m_rows;
  bool m_bottomUp;
  uint16_t m_bitsPerPixel;
  std::vector<uint8_t> m_info;  // header, then the colour table
  std::vector<uint8_t> m_bits;  // rows, bottom row first
};
