// CFilteredBitmap: the filter's result, checked to be a 32-bit DIB section.
#include "FilteredBitmap.h"

#include <cstdlib>

#include "FilterCall.h"

// Calls the filter once, in the constructor, and settles there whether a usable picture came back.
// TakeSection sets m_bDecoded only after its tests pass; otherwise m_Text holds the reason. The
// handle is stored before it is examined, so the destructor deletes a rejected bitmap too.
CFilteredBitmap::CFilteredBitmap(VX_IMAGE_FILTER filter, const std::string& path) {
  const FilterResult result = CallImageFilter(filter, path.c_str());
  m_hBitmap = result.bitmap;
  if (result.outcome == VX_FILTER_FAILED) {
    m_bHasCode = true;
    m_Code = result.code;
    m_Text = result.text;
    if (!m_Text.empty() && m_Text.back() == '\n') m_Text.pop_back();
  } else if (result.outcome != VX_FILTER_DECODED) {
    m_Text = "the filter raised an exception of an unknown type";
  } else if (m_hBitmap == nullptr) {
    m_Text = "the filter returned no bitmap";
  } else {
    TakeSection();
  }
}

CFilteredBitmap::~CFilteredBitmap() {
  if (m_hBitmap != nullptr) DeleteObject(m_hBitmap);
}

std::string CFilteredBitmap::Failure() const {
  return m_bHasCode ? "error " + std::to_string(m_Code) + ": " + m_Text : "error: " + m_Text;
}

void CFilteredBitmap::TakeSection() {
  // For a bitmap that is no DIB section GetObjectA fills in only a BITMAP and returns that smaller
  // size.
  if (GetObjectA(m_hBitmap, sizeof m_Section, &m_Section) != static_cast<int>(sizeof m_Section) ||
      m_Section.dsBm.bmBits == nullptr) {
    m_Text = "the filter returned no DIB section";
    return;
  }
  if (m_Section.dsBmih.biBitCount != 32) {
    m_Text = "the filter returned a " + std::to_string(m_Section.dsBmih.biBitCount) +
             "-bit section, not 32 bits";
    return;
  }
  m_bDecoded = true;
  m_bAlpha = ScanForAlpha();
}

int32_t CFilteredBitmap::Width() const { return m_Section.dsBmih.biWidth; }

// biHeight is negative when the rows run from the top down.
int32_t CFilteredBitmap::Height() const { return std::abs(m_Section.dsBmih.biHeight); }

std::string CFilteredBitmap::Description() const {
  return std::to_string(Width()) + " x " + std::to_string(Height()) + ", 32 bpp";
}

bool CFilteredBitmap::ScanForAlpha() const {
  const auto* bits = static_cast<const uint8_t*>(m_Section.dsBm.bmBits);
  const size_t rowBytes = static_cast<size_t>(Width()) * 4;
  for (int32_t y = 0; y < Height(); ++y) {
    // Rows are bmWidthBytes apart, while only Width() * 4 bytes hold pixels: a width of 2 tests
    // bytes 3 and 7. The rows' order does not matter here.
    const uint8_t* row = bits + static_cast<size_t>(y) * m_Section.dsBm.bmWidthBytes;
    for (size_t alpha = 3; alpha < rowBytes; alpha += 4) {
      if (row[alpha] != 255) return true;
    }
  }
  return false;
}
