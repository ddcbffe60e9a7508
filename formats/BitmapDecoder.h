// CBitmapDecoder: Windows bitmap files (14-byte file header, 40-byte info
// header), uncompressed and run-length coded.
#pragma once

#include "ImageDecoder.h"

class CBitmapDecoder : public CImageDecoder {
 public:
  CBitmapDecoder();
  ~CBitmapDecoder() override;

 protected:
  void DecodeContent() override;
};
