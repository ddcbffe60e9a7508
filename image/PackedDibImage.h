// CPackedDibImage: an image whose header, colour table and pixels live in one
// contiguous block (a packed DIB), with drawing, resource loading, taking
// over a packed DIB and copying out to a global memory block.
#pragma once

#include "BitmapImage.h"
#include "Win32Api.h"

class CPackedDibImage : public CBitmapImage {
 public:
  // How an image starts: with a 16 × 16, 8-bit picture and the grey ramp
  // 0–255, or empty (as once its storage is released), for an owner that
  // creates its picture at once and has no use for the first one.
  enum class Start { kPlaceholder, kEmpty };
  explicit CPackedDibImage(Start start = Start::kPlaceholder);
  ~CPackedDibImage() override;

  int32_t MemoryUsed() override;
  int32_t LineBytes() override;
  void AllocateStorage(int32_t width, int32_t height, uint16_t bitsPerPixel,
                       int32_t hasAlpha) override;
  void ReleaseStorage() override;
  void BuildLineTable() override;

  // Loads an RT_BITMAP resource of the main executable by integer identifier
  // (low 16 bits). Returns FreeResource's result; 0, with the image unchanged,
  // when the resource is absent.
  virtual int32_t LoadFromResource(int32_t id);
  // The whole image 1:1 with its top-left corner at (x, y).
  virtual int32_t Draw(HDC hdc, int32_t x, int32_t y, DWORD rop);
  // The whole image scaled by factor (sizes truncated toward zero).
  virtual int32_t DrawScaled(HDC hdc, int32_t x, int32_t y, double factor, DWORD rop);
  // The source rectangle [left, right) × [top, bottom), rows counted from the
  // top, 1:1 at (destX, destY).
  virtual int32_t DrawRegion(HDC hdc, int32_t destX, int32_t destY, int32_t left, int32_t top,
                             int32_t right, int32_t bottom);
  // Becomes a copy of the packed DIB at source: a 40-byte uncompressed
  // header, 2^depth colour entries below depth 16, then the rows. Expects
  // released storage; refuses other layouts with CTextException.
  virtual void CopyFrom(const uint8_t* source);
  // A new movable, shareable global block of MemoryUsed() bytes that starts
  // with the packed DIB. The caller owns it.
  virtual HGLOBAL MakeClipboardDib();
  // Sets m_pColorTable and m_pBits from the info block.
  virtual void LocatePaletteAndBits();

  uint8_t* m_pInfo;  // BITMAPINFOHEADER, colour table, then (in this class) the pixel rows

 protected:
  // The header of a packed DIB that CopyFrom can take over: 40 bytes,
  // uncompressed, a full colour table (biClrUsed 0 or 2^depth) below depth
  // 16 and none above, and a format Create accepts. Throws CTextException
  // otherwise.
  static BITMAPINFOHEADER ReadPackedHeader(const uint8_t* source);
  // The depth written in an info block's header.
  static uint16_t InfoBitCount(const uint8_t* info);
  // Takes a new zero-filled info block of size bytes into m_pInfo that starts
  // with a copy of the first known bytes at start (a header, or a packed
  // DIB), and locates the colour table and the pixels in it.
  void TakeInfoBlock(int64_t size, const void* start, int64_t known);
  // A new movable, shareable, zero-filled global block of the given size,
  // returned locked, its pointer in *locked. Throws CTextException when the
  // block cannot be had.
  static HGLOBAL NewClipboardBlock(int32_t bytes, uint8_t** locked);
};
