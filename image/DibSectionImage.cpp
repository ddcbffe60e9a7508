// CDibSectionImage: the info block on the heap, the pixel rows in a GDI DIB
// section that can be handed on as a bitmap handle.
#include "DibSectionImage.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "DibSize.h"
#include "TextException.h"

// Stores a picture in two parts: a heap block for the header and colour table, and a GDI section
// for the pixels. AllocateStorage and CopyFrom both run through ReplaceStorage, which releases the
// old picture, fills the info block, creates the section from it and last builds the line table
// over the section's pixels; the order matters because each step reads what the one before it set.
// Drawing goes through BlitSection, and DetachBitmap ends the image's ownership of the section.
CDibSectionImage::CDibSectionImage(Start start)
    : CPackedDibImage(Start::kEmpty), m_hBitmap(nullptr) {
  if (start == Start::kPlaceholder) CDibSectionImage::AllocateStorage(16, 16, 8, 0);
}

// The base destructor runs the base's own ReleaseStorage, which does not touch the section, so the
// section has to be deleted here.
CDibSectionImage::~CDibSectionImage() { CDibSectionImage::ReleaseStorage(); }

void CDibSectionImage::AllocateStorage(int32_t width, int32_t height, uint16_t bitsPerPixel,
                                       int32_t hasAlpha) {
  CheckFormat(width, height, bitsPerPixel);
  const BITMAPINFOHEADER header = DibInfoHeader(width, height, bitsPerPixel);
  ReplaceStorage(width, height, bitsPerPixel, hasAlpha, true, [&] {
    TakeInfoBlock(DibInfoSize(bitsPerPixel), &header, sizeof header);
    CreateSection();
  });
}

void CDibSectionImage::ReleaseStorage() {
  CPackedDibImage::ReleaseStorage();
  if (m_hBitmap != nullptr) DeleteObject(m_hBitmap);
  m_hBitmap = nullptr;
}

// Leaves m_pBits alone: the info block ends after the colour table, and CreateSection supplies the
// pixel address.
void CDibSectionImage::LocatePaletteAndBits() {
  m_pColorTable = InfoBitCount(m_pInfo) < 16 ? m_pInfo + sizeof(BITMAPINFOHEADER) : nullptr;
}

void CDibSectionImage::CopyFrom(const uint8_t* source) {
  const BITMAPINFOHEADER header = ReadPackedHeader(source);
  const int32_t infoBytes = DibInfoSize(header.biBitCount);
  ReplaceStorage(header.biWidth, header.biHeight, header.biBitCount, 0, false, [&] {
    // The colour table must be in the info block before CreateSection, which gives the section its
    // initial colours from there.
    TakeInfoBlock(infoBytes, source, infoBytes);
    CreateSection();
    std::memcpy(
        m_pBits, source + infoBytes,
        static_cast<size_t>(DibPixelBytes(header.biWidth, header.biHeight, header.biBitCount)));
  });
}

HGLOBAL CDibSectionImage::MakeClipboardDib() {
  if (m_pInfo == nullptr || m_pBits == nullptr) return nullptr;
  const int32_t infoBytes = DibInfoSize(m_BitsPerPixel);
  uint8_t* target = nullptr;
  HGLOBAL block = NewClipboardBlock(MemoryUsed(), &target);
  std::memcpy(target, m_pInfo, infoBytes);
  std::memcpy(target + infoBytes, m_pBits,
              static_cast<size_t>(DibPixelBytes(m_Width, m_Height, m_BitsPerPixel)));
  GlobalUnlock(block);
  return block;
}

int32_t CDibSectionImage::Draw(HDC hdc, int32_t x, int32_t y, DWORD rop) {
  return BlitSection(hdc, x, y, 0, 0, m_Width, m_Height, rop);
}

int32_t CDibSectionImage::DrawSourceRect(HDC hdc, int32_t x, int32_t y, int32_t left, int32_t top,
                                         int32_t right, int32_t bottom) {
  // Widened before subtracting: right 2147483647 and left -1 give 2147483648, which BlitSection
  // refuses, where 32 bits would overflow.
  return BlitSection(hdc, x, y, left, top, int64_t{right} - left, int64_t{bottom} - top, SRCCOPY);
}

HBITMAP CDibSectionImage::DetachBitmap() {
  HBITMAP section = m_hBitmap;
  // Cleared before the release, or ReleaseStorage would delete the section that is about to be
  // returned.
  m_hBitmap = nullptr;
  // The pixels now belong to the caller: the image lets go of everything
  // that points into them, so no later call can reach a deleted section.
  ReleaseStorage();
  return section;
}

void CDibSectionImage::CreateSection() {
  void* bits = nullptr;
  m_hBitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(m_pInfo),
                               DIB_RGB_COLORS, &bits, nullptr, 0);
  // A handle that came without pixels is already in m_hBitmap, so the ReleaseStorage that
  // ReplaceStorage runs on failure deletes it.
  if (m_hBitmap == nullptr || bits == nullptr)
    throw CTextException(DERR_NO_MEMORY, kSectionNoMemoryText);
  m_pBits = static_cast<uint8_t*>(bits);
}

int32_t CDibSectionImage::BlitSection(HDC hdc, int32_t x, int32_t y, int32_t srcX, int32_t srcY,
                                      int64_t width, int64_t height, DWORD rop) {
  if (m_hBitmap == nullptr || width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
    return 0;
  HDC memory = CreateCompatibleDC(hdc);
  if (memory == nullptr) return 0;
  HGDIOBJ previous = SelectObject(memory, m_hBitmap);
  int32_t result = 0;
  if (previous != nullptr) {
    // Palette writes reach the info block's table only: bring the section's
    // own table up to date so that it shows the colours the image holds.
    if (m_pColorTable != nullptr)
      SetDIBColorTable(memory, 0, 1u << m_BitsPerPixel,
                       reinterpret_cast<const RGBQUAD*>(m_pColorTable));
    result = BitBlt(hdc, x, y, static_cast<int>(width), static_cast<int>(height), memory, srcX,
                    srcY, rop);
    // The section must leave the memory context again, since GDI does not delete a bitmap that is
    // still selected into one.
    SelectObject(memory, previous);
  }
  DeleteDC(memory);
  return result;
}
