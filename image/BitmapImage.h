// CBitmapImage: the image every decoder writes into, in the layout of a
// Windows device-independent bitmap.
#pragma once

#include <cstdint>

#include "DecodeLimits.h"
#include "DibSize.h"

class CBitmapImage {
 public:
  CBitmapImage();
  CBitmapImage(const CBitmapImage&) = delete;
  CBitmapImage& operator=(const CBitmapImage&) = delete;
  virtual ~CBitmapImage();

  // Discards the current storage, then builds storage of the given format.
  // Refuses (CTextException, nothing allocated) a non-positive width or
  // height, a depth other than 1, 4, 8, 16, 24 or 32, and storage above
  // MAX_BITMAP_BYTES (DERR_TOO_LARGE, kBitmapTooLargeText). Pixel
  // storage starts zero-filled.
  virtual void Create(int32_t width, int32_t height, uint16_t bitsPerPixel, int32_t hasAlpha);
  virtual int32_t MemoryUsed() = 0;
  virtual int32_t LineBytes() = 0;
  // Builds storage; expects released storage.
  virtual void AllocateStorage(int32_t width, int32_t height, uint16_t bitsPerPixel,
                               int32_t hasAlpha) = 0;
  // Frees the storage; harmless when already released.
  virtual void ReleaseStorage() = 0;
  virtual void BuildLineTable() = 0;

  // Copies 256 colour entries (1024 bytes) into the colour table; on an image
  // with a smaller table, only as many entries as it holds.
  void CopyPalette(const uint8_t* entries);

  int32_t m_Width;
  int32_t m_Height;  // rows; the picture is always stored bottom-up
  uint16_t m_BitsPerPixel;
  uint8_t* m_pColorTable;  // 2^depth entries of blue, green, red, alpha below depth 16; else null
  uint8_t* m_pBits;        // first byte of the pixel block: the start of the bottom row
  int32_t m_HasAlpha;      // 1 when the fourth byte of 32-bit pixels is alpha; not read here
  uint8_t** m_pLines;      // m_Height row starts, entry 0 is the top row (the last in memory)

 protected:
  // Refuses a format the containers cannot hold (see Create); throws
  // CTextException before anything is allocated.
  static void CheckFormat(int32_t width, int32_t height, uint16_t bitsPerPixel);
  // Allocates zero-filled plain memory, or throws CTextException.
  static uint8_t* AllocateBlock(int64_t bytes);

  // The sequence of every storage operation: releases what the image holds,
  // lets build make the container's storage for the format (pointing
  // m_pBits, and below depth 16 m_pColorTable, into it) and ends with
  // InitImage. A failure in any step leaves the image released.
  template <class Build>
  void ReplaceStorage(int32_t width, int32_t height, uint16_t bitsPerPixel, int32_t hasAlpha,
                      bool writeDefaultPalette, Build build) {
    ReleaseStorage();
    try {
      build();
      InitImage(width, height, bitsPerPixel, hasAlpha, writeDefaultPalette);
    } catch (...) {
      ReleaseStorage();
      throw;
    }
  }

  // The set-up step every storage operation ends with: records the format,
  // builds the line table and, unless the colour table was copied from a
  // source, writes the default grey ramp for depths below 16.
  void InitImage(int32_t width, int32_t height, uint16_t bitsPerPixel, int32_t hasAlpha,
                 bool writeDefaultPalette = true);
};
