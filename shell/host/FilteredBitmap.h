// CFilteredBitmap: one picture as the shell receives it from an image filter
// (called through CallImageFilter): the 32-bit DIB section the filter
// returned, deleted when this goes as the shell deletes it after use, or why
// there is none.
#pragma once

#include <cstdint>
#include <string>

#include "Win32Api.h"
#include "vxapi.h"

class CFilteredBitmap {
 public:
  // Calls filter with path.
  CFilteredBitmap(VX_IMAGE_FILTER filter, const std::string& path);
  ~CFilteredBitmap();
  CFilteredBitmap(const CFilteredBitmap&) = delete;
  CFilteredBitmap& operator=(const CFilteredBitmap&) = delete;

  // Whether the filter returned a 32-bit DIB section.
  bool IsDecoded() const { return m_bDecoded; }
  // When decoded: the section, its size and rows.
  const DIBSECTION& Section() const { return m_Section; }
  int32_t Width() const;
  int32_t Height() const;
  // "W x H, 32 bpp".
  std::string Description() const;
  // Whether any pixel's alpha byte (the fourth) is below 255, so that the
  // shell would show something through it. Scanned once, when decoded.
  bool HasAlpha() const { return m_bAlpha; }

  // When not decoded: whether the filter raised CTextException, its code,
  // what went wrong (the exception's text without its final line feed, or
  // what else happened), and all of it as a line ends it: "error CODE: TEXT",
  // or "error: TEXT" when there is no code.
  bool HasCode() const { return m_bHasCode; }
  int32_t Code() const { return m_Code; }
  const std::string& Text() const { return m_Text; }
  std::string Failure() const;

 private:
  void TakeSection();
  bool ScanForAlpha() const;

  HBITMAP m_hBitmap = nullptr;
  DIBSECTION m_Section{};
  bool m_bDecoded = false;
  bool m_bAlpha = false;
  bool m_bHasCode = false;
  int32_t m_Code = 0;
  std::string m_Text;
};
