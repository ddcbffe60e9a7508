// A small software GDI: DIB sections, memory device contexts, and the block
// transfers between them, drawn pixel by pixel on the CPU.
//
// Copied from Win32:
//  - CreateDIBSection copies the header and colour table, allocates the pixel
//    memory (zero-filled) and hands back the handle and the pixel pointer;
//    bad arguments give NULL, with *bits set to NULL.
//  - A fresh memory DC holds a 1 x 1 monochrome stock bitmap, which
//    SelectObject returns and which can be selected back. A bitmap is
//    selected into at most one DC at a time; DeleteObject refuses it while it
//    is selected, and deleting stock objects is harmless. DeleteDC releases
//    the DC's bitmap without deleting it.
//  - GetObjectA: a DIBSECTION when asked for at least sizeof(DIBSECTION)
//    (stride padded to 4 bytes, biSizeImage filled, positive biHeight), a
//    BITMAP when asked for sizeof(BITMAP) (a section's stride padded to 4
//    bytes as in its DIB, as Windows XP and later report it; the stock
//    bitmap's padded to 2, as for every device bitmap), and sizeof(BITMAP)
//    for a null buffer.
//  - GetGuiResources(GR_GDIOBJECTS) counts live sections and DCs; stock
//    objects are not counted.
//  - Raster operations are the ternary codes of the rop's third byte, applied
//    bitwise to whole destination pixels (all four bytes at 32 bits); the
//    pattern is white, the default brush of a Win32 DC.
//  - Sources of another depth are converted through their colour table
//    (indices past the table are black) or, at 16 bits, as 5-5-5; converted
//    pixels get 0 in their fourth byte, while 32-bit sources keep all four.
//  - Every transfer is clipped to the source and the destination. BitBlt
//    turns a negative width or height into the same rectangle counted the
//    other way and returns TRUE even when everything is clipped away;
//    StretchDIBits returns the source height, or 0 when nothing was drawn;
//    SetDIBitsToDevice returns the scan lines supplied. In StretchDIBits and
//    SetDIBitsToDevice the source y is counted from the bottom row of the
//    (bottom-up) DIB.
// Left out: every destination other than a 32-bit section selected into a
// memory DC (screens, palettes, other depths: the call fails), brushes,
// pens, text, regions and clipping regions, mapping modes, BI_BITFIELDS and
// compressed DIBs, DIB_PAL_COLORS, file-mapping-backed sections, headers
// other than BITMAPINFOHEADER and its larger successors, top-down DIBs as
// StretchDIBits or SetDIBitsToDevice sources, mirroring through negative
// StretchDIBits sizes (refused), and the stretch modes: scaling is always
// nearest-neighbour, as COLORONCOLOR (the BLACKONWHITE default of Win32
// would AND dropped pixels together when shrinking).
#include "Win32Api.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "DibSize.h"
#include "Errors.h"

namespace {

// The largest pixel block a section may have; beyond, CreateDIBSection fails
// with ERROR_NOT_ENOUGH_MEMORY instead of asking the heap for absurd sizes.
constexpr int64_t kMaxSectionBytes = int64_t{1} << 30;

// Rows of a DIB in memory. Row(y) takes y counted from the top of the
// picture; the memory holds the bottom row first unless topDown is set.
struct DibSurface {
  int32_t width = 0;
  int32_t height = 0;  // rows, always positive
  uint16_t bitsPerPixel = 0;
  int64_t stride = 0;  // bytes per row, padded to a multiple of 4
  bool topDown = false;
  uint8_t* bits = nullptr;
  const RGBQUAD* colors = nullptr;  // colour table below 16 bits, else null
  uint32_t colorCount = 0;

  uint8_t* Row(int64_t y) const { return bits + (topDown ? y : height - 1 - y) * stride; }
};

struct DcObject;

struct SectionObject {
  BITMAPINFOHEADER header;           // biSize 40, biSizeImage filled, biHeight as created
  RGBQUAD colors[256];               // 2^depth entries below 16 bits
  DibSurface surface;                // over bits and colors
  DcObject* selectedInto = nullptr;  // the DC holding it, or null (never set on the stock bitmap)
};

struct DcObject {
  SectionObject* selected;  // never null: the stock bitmap when nothing else is
};

// Every live object, so that a stale or foreign handle is refused instead of
// being dereferenced.
std::mutex g_lock;
std::unordered_set<SectionObject*> g_sections;
std::unordered_set<DcObject*> g_dcs;

// The stock 1 x 1 monochrome bitmap every new memory DC holds: one black pixel.
bool InitStockBitmap(SectionObject* stock) {
  static uint8_t row[4] = {};
  stock->header = DibInfoHeader(1, 1, 1);
  stock->colors[1] = RGBQUAD{255, 255, 255, 0};
  stock->surface.width = stock->surface.height = 1;
  stock->surface.bitsPerPixel = 1;
  stock->surface.stride = 4;
  stock->surface.bits = row;
  stock->surface.colors = stock->colors;
  stock->surface.colorCount = 2;
  return true;
}

SectionObject* StockBitmap() {
  static SectionObject stock;
  static const bool ready = InitStockBitmap(&stock);
  (void)ready;
  return &stock;
}

// Reads and checks a BITMAPINFO; fills everything of surface but bits.
// Returns an error code, or ERROR_SUCCESS.
DWORD ParseDibInfo(const BITMAPINFO* info, BITMAPINFOHEADER* header, DibSurface* surface) {
  if (info == nullptr) return ERROR_INVALID_PARAMETER;
  std::memcpy(header, &info->bmiHeader, sizeof *header);
  if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biPlanes != 1 ||
      !vx::DibDepthKnown(header->biBitCount) || header->biCompression != BI_RGB ||
      header->biWidth <= 0 || header->biHeight == 0)
    return ERROR_INVALID_PARAMETER;
  const int64_t height = std::abs(int64_t{header->biHeight});
  const int64_t stride = vx::DibStride(header->biWidth, header->biBitCount);
  if (height > INT32_MAX || vx::SatMul(stride, height) > kMaxSectionBytes)
    return ERROR_NOT_ENOUGH_MEMORY;
  surface->width = header->biWidth;
  surface->height = static_cast<int32_t>(height);
  surface->bitsPerPixel = header->biBitCount;
  surface->stride = stride;
  surface->topDown = header->biHeight < 0;
  surface->colors = nullptr;
  surface->colorCount = 0;
  if (header->biBitCount < 16) {
    const uint32_t full = 1u << header->biBitCount;
    surface->colorCount = header->biClrUsed != 0 ? std::min(header->biClrUsed, full) : full;
    surface->colors =
        reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + header->biSize);
  }
  return ERROR_SUCCESS;
}

SectionObject* FindSection(HGDIOBJ object) {
  auto* section = static_cast<SectionObject*>(object);
  if (section == StockBitmap() || g_sections.count(section) != 0) return section;
  return nullptr;
}

DcObject* FindDc(HDC hdc) {
  auto* dc = reinterpret_cast<DcObject*>(hdc);
  return g_dcs.count(dc) != 0 ? dc : nullptr;
}

// The section of a DC that drawing can write to: a 32-bit one.
const DibSurface* TargetOf(HDC hdc) {
  const DcObject* dc = FindDc(hdc);
  if (dc == nullptr || dc->selected->surface.bitsPerPixel != 32) return nullptr;
  return &dc->selected->surface;
}

// ---- Pixels ----

uint32_t PackColor(uint8_t blue, uint8_t green, uint8_t red) {
  return blue | uint32_t{green} << 8 | uint32_t{red} << 16;
}

uint32_t PaletteColor(const DibSurface& surface, uint32_t index) {
  if (index >= surface.colorCount) return 0;
  const RGBQUAD& entry = surface.colors[index];
  return PackColor(entry.rgbBlue, entry.rgbGreen, entry.rgbRed);
}

uint8_t Expand5(uint32_t value) { return static_cast<uint8_t>((value << 3) | (value >> 2)); }

// The source pixel at (x, y), y from the top, as a 32-bit destination pixel.
uint32_t ReadPixel(const DibSurface& surface, int64_t x, int64_t y) {
  const uint8_t* row = surface.Row(y);
  switch (surface.bitsPerPixel) {
    case 1:
      return PaletteColor(surface, (row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4:
      return PaletteColor(surface, (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
    case 8:
      return PaletteColor(surface, row[x]);
    case 16: {
      const uint32_t v = row[2 * x] | uint32_t{row[2 * x + 1]} << 8;
      return PackColor(Expand5(v & 31), Expand5((v >> 5) & 31), Expand5((v >> 10) & 31));
    }
    case 24:
      return PackColor(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    default: {
      const uint8_t* p = row + 4 * x;
      return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
  }
}

// The ternary raster operation rop3 over pattern, source and destination:
// bit (4p + 2s + d) of rop3 is the result for those three input bits.
uint32_t ApplyRop(uint8_t rop3, uint32_t pattern, uint32_t source, uint32_t dest) {
  if (rop3 == 0xCC) return source;
  uint32_t result = 0;
  for (int term = 0; term < 8; ++term) {
    if (((rop3 >> term) & 1) == 0) continue;
    result |= ((term & 4) ? pattern : ~pattern) & ((term & 2) ? source : ~source) &
              ((term & 1) ? dest : ~dest);
  }
  return result;
}

bool RopUsesSource(uint8_t rop3) { return ((rop3 >> 2) ^ rop3) & 0x33; }

// A rectangle in picture coordinates (y from the top). 64 bits, so that
// int32 positions plus int32 sizes never wrap.
struct Area {
  int64_t x, y, width, height;
};

// Draws source area onto dest area of target with rop3, scaling by nearest
// neighbour; pixels outside the target or the source are skipped. A null
// source is allowed when the rop ignores it. Returns whether a pixel was
// written.
bool Transfer(const DibSurface& target, const Area& to, const DibSurface* source, const Area& from,
              uint8_t rop3) {
  const uint32_t kWhitePattern = 0xFFFFFFFFu;
  const int64_t x0 = std::max<int64_t>(to.x, 0);
  const int64_t x1 = std::min<int64_t>(to.x + to.width, target.width);
  const int64_t y0 = std::max<int64_t>(to.y, 0);
  const int64_t y1 = std::min<int64_t>(to.y + to.height, target.height);
  bool drawn = false;
  for (int64_t y = y0; y < y1; ++y) {
    const int64_t sy = source ? from.y + (y - to.y) * from.height / to.height : 0;
    if (source && (sy < 0 || sy >= source->height)) continue;
    uint8_t* row = target.Row(y);
    for (int64_t x = x0; x < x1; ++x) {
      uint32_t pixel = 0;
      if (source) {
        const int64_t sx = from.x + (x - to.x) * from.width / to.width;
        if (sx < 0 || sx >= source->width) continue;
        pixel = ReadPixel(*source, sx, sy);
      }
      uint8_t* p = row + 4 * x;
      const uint32_t dest =
          p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
      const uint32_t out = ApplyRop(rop3, kWhitePattern, pixel, dest);
      p[0] = static_cast<uint8_t>(out);
      p[1] = static_cast<uint8_t>(out >> 8);
      p[2] = static_cast<uint8_t>(out >> 16);
      p[3] = static_cast<uint8_t>(out >> 24);
      drawn = true;
    }
  }
  return drawn;
}

// A DIB handed to StretchDIBits or SetDIBitsToDevice, as a surface.
bool DibSource(const BITMAPINFO* info, const void* bits, UINT usage, DibSurface* surface) {
  BITMAPINFOHEADER header;
  if (usage != DIB_RGB_COLORS || bits == nullptr) return false;
  if (ParseDibInfo(info, &header, surface) != ERROR_SUCCESS || surface->topDown) return false;
  surface->bits = static_cast<uint8_t*>(const_cast<void*>(bits));
  return true;
}

}  // namespace

extern "C" {

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD) {
  if (bits != nullptr) *bits = nullptr;
  if (usage != DIB_RGB_COLORS || section != nullptr)
    return Fail(ERROR_INVALID_PARAMETER, HBITMAP{nullptr});
  // Not value-initialised: the header is copied in below and only the
  // colour entries the section has are set, the copied ones and zeros after
  // them (see the end of the colour-table step).
  auto* object = new (std::nothrow) SectionObject;
  if (object == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY, HBITMAP{nullptr});
  const DWORD error = ParseDibInfo(info, &object->header, &object->surface);
  const int64_t bytes = object->surface.stride * object->surface.height;
  if (error == ERROR_SUCCESS)
    object->surface.bits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
  if (error != ERROR_SUCCESS || object->surface.bits == nullptr) {
    delete object;
    return Fail(error != ERROR_SUCCESS ? error : ERROR_NOT_ENOUGH_MEMORY, HBITMAP{nullptr});
  }
  object->header.biSize = sizeof(BITMAPINFOHEADER);
  object->header.biSizeImage = static_cast<DWORD>(bytes);
  if (object->surface.colors != nullptr) {
    const uint32_t given = object->surface.colorCount;
    const uint32_t size = 1u << object->surface.bitsPerPixel;
    std::memcpy(object->colors, object->surface.colors, given * sizeof(RGBQUAD));
    std::memset(object->colors + given, 0, (size - given) * sizeof(RGBQUAD));
    object->surface.colors = object->colors;
    object->surface.colorCount = size;
  }
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_sections.insert(object);
  }
  if (bits != nullptr) *bits = object->surface.bits;
  return reinterpret_cast<HBITMAP>(object);
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> guard(g_lock);
  SectionObject* section = FindSection(object);
  if (section == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (section == StockBitmap()) return TRUE;
  if (section->selectedInto != nullptr) return FALSE;
  g_sections.erase(section);
  std::free(section->surface.bits);
  delete section;
  return TRUE;
}

int WINAPI GetObjectA(HGDIOBJ object, int bytes, LPVOID out) {
  std::lock_guard<std::mutex> guard(g_lock);
  const SectionObject* section = FindSection(object);
  if (section == nullptr) return Fail(ERROR_INVALID_HANDLE, 0);
  if (out == nullptr) return sizeof(BITMAP);
  const DibSurface& s = section->surface;
  const bool isDib = section != StockBitmap();
  BITMAP bitmap = {};
  bitmap.bmWidth = s.width;
  bitmap.bmHeight = s.height;
  bitmap.bmPlanes = 1;
  bitmap.bmBitsPixel = s.bitsPerPixel;
  bitmap.bmBits = isDib ? s.bits : nullptr;
  if (isDib && bytes >= static_cast<int>(sizeof(DIBSECTION))) {
    DIBSECTION dib = {};
    dib.dsBm = bitmap;
    dib.dsBm.bmWidthBytes = static_cast<LONG>(s.stride);
    dib.dsBmih = section->header;
    dib.dsBmih.biHeight = s.height;
    std::memcpy(out, &dib, sizeof dib);
    return sizeof(DIBSECTION);
  }
  if (bytes < static_cast<int>(sizeof(BITMAP))) return 0;
  bitmap.bmWidthBytes = isDib
                            ? static_cast<LONG>(s.stride)
                            : static_cast<LONG>((int64_t{s.width} * s.bitsPerPixel + 15) / 16 * 2);
  std::memcpy(out, &bitmap, sizeof bitmap);
  return sizeof(BITMAP);
}

DWORD WINAPI GetGuiResources(HANDLE process, DWORD flags) {
  if (process != GetCurrentProcess() || flags != GR_GDIOBJECTS)
    return Fail(ERROR_INVALID_PARAMETER, DWORD{0});
  std::lock_guard<std::mutex> guard(g_lock);
  return static_cast<DWORD>(g_sections.size() + g_dcs.size());
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (hdc != nullptr && FindDc(hdc) == nullptr) return Fail(ERROR_INVALID_HANDLE, HDC{nullptr});
  auto* dc = new (std::nothrow) DcObject{StockBitmap()};
  if (dc == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY, HDC{nullptr});
  g_dcs.insert(dc);
  return reinterpret_cast<HDC>(dc);
}

BOOL WINAPI DeleteDC(HDC hdc) {
  std::lock_guard<std::mutex> guard(g_lock);
  DcObject* dc = FindDc(hdc);
  if (dc == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
  dc->selected->selectedInto = nullptr;
  g_dcs.erase(dc);
  delete dc;
  return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object) {
  std::lock_guard<std::mutex> guard(g_lock);
  DcObject* dc = FindDc(hdc);
  SectionObject* section = FindSection(object);
  if (dc == nullptr || section == nullptr) return Fail(ERROR_INVALID_HANDLE, HGDIOBJ{nullptr});
  if (section->selectedInto != nullptr && section->selectedInto != dc) return nullptr;
  SectionObject* previous = dc->selected;
  previous->selectedInto = nullptr;
  dc->selected = section;
  if (section != StockBitmap()) section->selectedInto = dc;
  return previous;
}

UINT WINAPI SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors) {
  std::lock_guard<std::mutex> guard(g_lock);
  const DcObject* dc = FindDc(hdc);
  if (dc == nullptr || colors == nullptr) return 0;
  SectionObject* section = dc->selected;
  const uint32_t size = section->surface.colorCount;
  if (section == StockBitmap() || start >= size) return 0;
  const UINT copied = std::min(count, size - start);
  std::memcpy(section->colors + start, colors, copied * sizeof(RGBQUAD));
  return copied;
}

UINT WINAPI GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors) {
  std::lock_guard<std::mutex> guard(g_lock);
  const DcObject* dc = FindDc(hdc);
  if (dc == nullptr || colors == nullptr) return 0;
  const SectionObject* section = dc->selected;
  const uint32_t size = section->surface.colorCount;
  if (section == StockBitmap() || start >= size) return 0;
  const UINT copied = std::min(count, size - start);
  std::memcpy(colors, section->colors + start, copied * sizeof(RGBQUAD));
  return copied;
}

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
                   DWORD rop) {
  std::lock_guard<std::mutex> guard(g_lock);
  const DibSurface* target = TargetOf(dest);
  if (target == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
  const uint8_t rop3 = static_cast<uint8_t>(rop >> 16);
  Area to{x, y, width, height}, from{srcX, srcY, width, height};
  if (to.width < 0) to.x += to.width, from.x += to.width, to.width = from.width = -to.width;
  if (to.height < 0) to.y += to.height, from.y += to.height, to.height = from.height = -to.height;
  if (to.width == 0 || to.height == 0) return TRUE;
  if (!RopUsesSource(rop3)) {
    Transfer(*target, to, nullptr, from, rop3);
    return TRUE;
  }
  const DcObject* source = FindDc(src);
  if (source == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
  DibSurface surface = source->selected->surface;
  // A DC copying onto itself: read from a snapshot so that overlapping areas
  // come out as they were before the call.
  std::vector<uint8_t> snapshot;
  if (surface.bits == target->bits) {
    snapshot.assign(surface.bits, surface.bits + surface.stride * surface.height);
    surface.bits = snapshot.data();
  }
  Transfer(*target, to, &surface, from, rop3);
  return TRUE;
}

int WINAPI StretchDIBits(HDC hdc, int destX, int destY, int destWidth, int destHeight, int srcX,
                         int srcY, int srcWidth, int srcHeight, const void* bits,
                         const BITMAPINFO* info, UINT usage, DWORD rop) {
  std::lock_guard<std::mutex> guard(g_lock);
  const DibSurface* target = TargetOf(hdc);
  if (target == nullptr || destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
    return 0;
  const uint8_t rop3 = static_cast<uint8_t>(rop >> 16);
  const Area to{destX, destY, destWidth, destHeight};
  if (!RopUsesSource(rop3)) return Transfer(*target, to, nullptr, to, rop3) ? srcHeight : 0;
  DibSurface source;
  if (!DibSource(info, bits, usage, &source)) return 0;
  const Area from{srcX, int64_t{source.height} - srcY - srcHeight, srcWidth, srcHeight};
  return Transfer(*target, to, &source, from, rop3) ? srcHeight : 0;
}

int WINAPI SetDIBitsToDevice(HDC hdc, int destX, int destY, DWORD width, DWORD height, int srcX,
                             int srcY, UINT startScan, UINT scanLines, const void* bits,
                             const BITMAPINFO* info, UINT usage) {
  std::lock_guard<std::mutex> guard(g_lock);
  const DibSurface* target = TargetOf(hdc);
  DibSurface source;
  if (target == nullptr || !DibSource(info, bits, usage, &source)) return 0;
  if (width > INT32_MAX || height > INT32_MAX) return 0;
  const uint32_t dibHeight = static_cast<uint32_t>(source.height);
  if (scanLines == 0 || startScan >= dibHeight) return 0;
  const uint32_t lines = std::min(scanLines, dibHeight - startScan);
  // bits holds scan lines startScan .. startScan + lines - 1 (bottom-up);
  // draw from that band, with the source rectangle moved into it.
  source.height = static_cast<int32_t>(lines);
  const Area from{srcX, int64_t{startScan} + lines - srcY - height, width, height};
  const Area to{destX, destY, width, height};
  if (width != 0 && height != 0) Transfer(*target, to, &source, from, 0xCC);
  return static_cast<int>(lines);
}

}  // extern "C"
