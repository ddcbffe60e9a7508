// CAutoDecoder: recognises a file's kind from its first bytes, never from its
// name, and hands the decoding to the decoder for that kind.
#pragma once

#include <cstdint>

#include "ImageDecoder.h"

class CBitmapDecoder;
class CPngImageDecoder;

// File kinds as DetectFileType reports them. Only FILETYPE_BMP and
// FILETYPE_PNG have decoders; the other kinds are recognised to be refused.
enum : int32_t {
  FILETYPE_UNKNOWN = 0,
  FILETYPE_BMP = 1,
  FILETYPE_PICT = 2,
  FILETYPE_TGA = 3,
  FILETYPE_TIFF = 4,
  FILETYPE_JPEG = 5,
  FILETYPE_PNG = 6,
};

class CAutoDecoder : public CImageDecoder {
 public:
  // Creates the bitmap decoder, then the PNG decoder.
  CAutoDecoder();
  // Destroys the bitmap decoder, then the PNG decoder.
  ~CAutoDecoder() override;

  // Classifies the bytes at the source's cursor (leaving the cursor where it
  // is) and runs the matching decoder's Decode on the same source, image and
  // depth. Unknown content fails with DERR_UNRECOGNISED, a recognised kind
  // without a decoder with DERR_UNSUPPORTED; the inner decoder's failures
  // pass through unchanged.
  void Decode(CInputSource* source, CBitmapImage* image, int32_t bitsPerPixel) override;

  // The kind of the size bytes at data (a FILETYPE_* value). A byte at or
  // beyond size takes part in the tests as 0 and is never read, so data may
  // be null when size is 0 or less.
  static int32_t DetectFileType(const uint8_t* data, int32_t size);

  CBitmapDecoder* m_pBitmapDecoder;  // owned
  CPngImageDecoder* m_pPngDecoder;   // owned
};
