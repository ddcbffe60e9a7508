// CDibSectionImage: an image whose pixels live in a GDI DIB section, so that
// the finished picture can be handed on as a bitmap handle without a copy.
#pragma once

#include "PackedDibImage.h"

class CDibSectionImage : public CPackedDibImage {
 public:
  // Starts with a 16 × 16, 8-bit section, or empty.
  explicit CDibSectionImage(Start start = Start::kPlaceholder);
  // Deletes the section unless it was detached.
  ~CDibSectionImage() override;

  void AllocateStorage(int32_t width, int32_t height, uint16_t bitsPerPixel,
                       int32_t hasAlpha) override;
  void ReleaseStorage() override;
  int32_t Draw(HDC hdc, int32_t x, int32_t y, DWORD rop) override;
  void CopyFrom(const uint8_t* source) override;
  HGLOBAL MakeClipboardDib() override;
  void LocatePaletteAndBits() override;
  // Copies the source rectangle [left, right) × [top, bottom), rows counted
  // from the top, to (x, y) with SRCCOPY.
  virtual int32_t DrawSourceRect(HDC hdc, int32_t x, int32_t y, int32_t left, int32_t top,
                                 int32_t right, int32_t bottom);

  // Hands the section to the caller, who deletes it from then on; the image
  // is left empty (no info block, line table or pixels).
  HBITMAP DetachBitmap();

  HBITMAP m_hBitmap;  // the section, owned until DetachBitmap; null when there is none

 private:
  // Creates the section from the info block into m_hBitmap and m_pBits;
  // throws CTextException when the platform refuses.
  void CreateSection();
  // Selects the section into a memory context compatible with hdc, updates
  // its colour table from the info block's and block-transfers the source
  // area (rows from the top) to (x, y). Returns BitBlt's result, or 0 (also
  // for an empty or inverted area).
  int32_t BlitSection(HDC hdc, int32_t x, int32_t y, int32_t srcX, int32_t srcY, int64_t width,
                      int64_t height, DWORD rop);
};
