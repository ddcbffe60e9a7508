// CPackedDibImage: storage in one packed block, drawing, resources and copies.
#include "PackedDibImage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "DibSize.h"
#include "InputSource.h"
#include "TextException.h"

namespace {
// A scaled width or height, truncated toward zero; 0 (nothing is drawn) when
// it is not a number or does not fit.
int32_t ScaledExtent(int32_t size, double factor) {
  const double scaled = size * factor;
  // Written as a negated range test so that NaN, which fails both comparisons, also gives 0;
  // converting an out-of-range double would be undefined. 100 * 0.375 = 37.5 passes and becomes
  // 37.
  if (!(scaled > -2147483648.0 && scaled < 2147483648.0)) return 0;
  return static_cast<int32_t>(scaled);
}

bool FitsInt32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }
}  // namespace

uint16_t CPackedDibImage::InfoBitCount(const uint8_t* info) {
  BITMAPINFOHEADER header;
  std::memcpy(&header, info, sizeof header);
  return header.biBitCount;
}

// Accepts only the layout that LocatePaletteAndBits can address: a plain 40-byte header,
// uncompressed rows and a full colour table. CheckFormat also turns away negative heights, so
// top-down pictures never get in.
BITMAPINFOHEADER CPackedDibImage::ReadPackedHeader(const uint8_t* source) {
  BITMAPINFOHEADER header;
  std::memcpy(&header, source, sizeof header);
  if (header.biSize != sizeof header || header.biCompression != BI_RGB)
    throw CTextException(DERR_UNSUPPORTED, kBitmapLayoutText);
  CheckFormat(header.biWidth, header.biHeight, header.biBitCount);
  const uint32_t entries = header.biBitCount < 16 ? 1u << header.biBitCount : 0;
  // A shortened table would move the pixels: 16 entries at 8 bits put them at 40 + 64 = 104, while
  // they are looked for at 40 + 1024 = 1064. Zero stands for the full table.
  if (header.biClrUsed != 0 && header.biClrUsed != entries)
    throw CTextException(DERR_UNSUPPORTED, kBitmapLayoutText);
  return header;
}

CPackedDibImage::CPackedDibImage(Start start) : m_pInfo(nullptr) {
  if (start == Start::kPlaceholder) CPackedDibImage::AllocateStorage(16, 16, 8, 0);
}

CPackedDibImage::~CPackedDibImage() { CPackedDibImage::ReleaseStorage(); }

int32_t CPackedDibImage::LineBytes() {
  return static_cast<int32_t>(vx::DibStride(m_Width, m_BitsPerPixel));
}

// Counts the object itself as well as the DIB, so the result is larger than the packed size;
// MakeClipboardDib uses it as the block size.
int32_t CPackedDibImage::MemoryUsed() {
  const int64_t bytes = DibInfoSize(m_pInfo ? InfoBitCount(m_pInfo) : m_BitsPerPixel) +
                        int64_t{LineBytes()} * m_Height + int64_t{sizeof(CPackedDibImage)};
  return static_cast<int32_t>(bytes);
}

void CPackedDibImage::AllocateStorage(int32_t width, int32_t height, uint16_t bitsPerPixel,
                                      int32_t hasAlpha) {
  // Checked before ReplaceStorage releases anything, so a refused format leaves the current
  // picture in place.
  CheckFormat(width, height, bitsPerPixel);
  const BITMAPINFOHEADER header = DibInfoHeader(width, height, bitsPerPixel);
  ReplaceStorage(width, height, bitsPerPixel, hasAlpha, true, [&] {
    TakeInfoBlock(DibPackedSize(width, height, bitsPerPixel), &header, sizeof header);
  });
}

// The colour table and pixel pointers are only cleared, as they point into storage that is freed
// elsewhere. Width, height and depth keep their last values, so a null m_pInfo, not a zero size,
// marks an empty image.
void CPackedDibImage::ReleaseStorage() {
  std::free(m_pInfo);
  m_pInfo = nullptr;
  delete[] m_pLines;
  m_pLines = nullptr;
  m_pColorTable = nullptr;
  m_pBits = nullptr;
}

// Needs m_pBits from the build step and the size and depth that InitImage records just before
// calling it.
void CPackedDibImage::BuildLineTable() {
  if (m_pBits == nullptr) throw CTextException(DERR_FORMAT, kNoPixelStorageText);
  delete[] m_pLines;
  m_pLines = new (std::nothrow) uint8_t*[m_Height];
  if (m_pLines == nullptr) throw CTextException(DERR_NO_MEMORY, kBitmapNoMemoryText);
  const int64_t stride = LineBytes();
  // With 3 rows of 16 bytes, entry 0 points at offset 32, entry 1 at 16 and entry 2 at 0, the
  // bottom row.
  for (int32_t i = 0; i < m_Height; ++i) m_pLines[i] = m_pBits + (m_Height - 1 - i) * stride;
}

// Allocates size bytes and copies the first known of them, which must not exceed size; the rest
// stays zero. The old m_pInfo is overwritten without being freed, so storage must be released
// first.
void CPackedDibImage::TakeInfoBlock(int64_t size, const void* start, int64_t known) {
  m_pInfo = AllocateBlock(size);
  std::memcpy(m_pInfo, start, static_cast<size_t>(known));
  LocatePaletteAndBits();
}

void CPackedDibImage::LocatePaletteAndBits() {
  // Read from the block because m_BitsPerPixel still holds the previous picture's depth until
  // InitImage runs.
  const uint16_t bitsPerPixel = InfoBitCount(m_pInfo);
  if (bitsPerPixel < 16) {
    m_pColorTable = m_pInfo + sizeof(BITMAPINFOHEADER);
    // At 4 bits the table takes 16 * 4 = 64 bytes, so the pixels start at 40 + 64 = 104.
    m_pBits = m_pColorTable + 4 * (1 << bitsPerPixel);
  } else {
    m_pColorTable = nullptr;
    m_pBits = m_pInfo + sizeof(BITMAPINFOHEADER);
  }
}

// ---- Resources, drawing, copies ----

int32_t CPackedDibImage::LoadFromResource(int32_t id) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id & 0xFFFF), RT_BITMAP);
  if (found == nullptr) return 0;
  HGLOBAL loaded = LoadResource(nullptr, found);
  const auto* bytes = static_cast<const uint8_t*>(loaded ? LockResource(loaded) : nullptr);
  if (bytes == nullptr) return 0;
  // Take the resource's layout and length through the bounded reader before
  // anything is released, so that a bad resource leaves the image as it was.
  const DWORD size = SizeofResource(nullptr, found);
  CInputSource block;
  block.Attach("bitmap resource", bytes, static_cast<int32_t>(std::min<DWORD>(size, INT32_MAX)));
  const BITMAPINFOHEADER header = ReadPackedHeader(block.ReadBytes(sizeof header));
  // The bytes returned are dropped; the read only proves the length, because CopyFrom gets a bare
  // pointer. A 16 × 16, 8-bit picture has 1320 bytes, of which 1280 remain after the header.
  block.ReadBytes(static_cast<int32_t>(
      DibPackedSize(header.biWidth, header.biHeight, header.biBitCount) - sizeof header));
  ReleaseStorage();
  CopyFrom(bytes);
  return FreeResource(loaded);
}

int32_t CPackedDibImage::Draw(HDC hdc, int32_t x, int32_t y, DWORD rop) {
  if (m_pInfo == nullptr || m_pBits == nullptr) return 0;
  return StretchDIBits(hdc, x, y, m_Width, m_Height, 0, 0, m_Width, m_Height, m_pBits,
                       reinterpret_cast<const BITMAPINFO*>(m_pInfo), DIB_RGB_COLORS, rop);
}

int32_t CPackedDibImage::DrawScaled(HDC hdc, int32_t x, int32_t y, double factor, DWORD rop) {
  if (m_pInfo == nullptr || m_pBits == nullptr) return 0;
  // A negative factor gives negative extents, which StretchDIBits draws mirrored.
  return StretchDIBits(hdc, x, y, ScaledExtent(m_Width, factor), ScaledExtent(m_Height, factor), 0,
                       0, m_Width, m_Height, m_pBits, reinterpret_cast<const BITMAPINFO*>(m_pInfo),
                       DIB_RGB_COLORS, rop);
}

int32_t CPackedDibImage::DrawRegion(HDC hdc, int32_t destX, int32_t destY, int32_t left,
                                    int32_t top, int32_t right, int32_t bottom) {
  if (m_pInfo == nullptr || m_pBits == nullptr) return 0;
  const int64_t width = int64_t{right} - left;
  const int64_t height = int64_t{bottom} - top;
  // Rows are stored bottom-up, so the platform counts the source y from the
  // bottom row.
  const int64_t srcY = int64_t{m_Height} - bottom;
  if (width <= 0 || height <= 0 || !FitsInt32(srcY)) return 0;
  return SetDIBitsToDevice(hdc, destX, destY, static_cast<DWORD>(width), static_cast<DWORD>(height),
                           left, static_cast<int32_t>(srcY), 0, static_cast<UINT>(m_Height),
                           m_pBits, reinterpret_cast<const BITMAPINFO*>(m_pInfo), DIB_RGB_COLORS);
}

// The source must hold the whole packed DIB its header describes, and must not lie in this image's
// own storage, which is released before the copy.
void CPackedDibImage::CopyFrom(const uint8_t* source) {
  const BITMAPINFOHEADER header = ReadPackedHeader(source);
  const int64_t bytes = DibPackedSize(header.biWidth, header.biHeight, header.biBitCount);
  // Passing false for the default palette keeps InitImage from writing the grey ramp over the
  // colours just copied.
  ReplaceStorage(header.biWidth, header.biHeight, header.biBitCount, 0, false,
                 [&] { TakeInfoBlock(bytes, source, bytes); });
}

HGLOBAL CPackedDibImage::MakeClipboardDib() {
  if (m_pInfo == nullptr) return nullptr;
  uint8_t* target = nullptr;
  HGLOBAL block = NewClipboardBlock(MemoryUsed(), &target);
  std::memcpy(target, m_pInfo,
              static_cast<size_t>(DibPackedSize(m_Width, m_Height, m_BitsPerPixel)));
  GlobalUnlock(block);
  return block;
}

// Returns the block still locked, with its address in locked; the caller fills it and unlocks it
// before handing it on. On failure it throws and leaves no block behind.
HGLOBAL CPackedDibImage::NewClipboardBlock(int32_t bytes, uint8_t** locked) {
  // Zero-filled, so that the bytes behind the packed DIB carry nothing stale.
  HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  *locked = static_cast<uint8_t*>(block ? GlobalLock(block) : nullptr);
  if (*locked != nullptr) return block;
  if (block != nullptr) GlobalFree(block);
  throw CTextException(DERR_NO_MEMORY, kBitmapNoMemoryText);
}
