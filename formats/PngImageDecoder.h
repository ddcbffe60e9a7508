// CPngImageDecoder: PNG content through libpng, written straight into the
// image rows.
#pragma once

#include "ImageDecoder.h"

class CPngImageDecoder : public CImageDecoder {
 public:
  CPngImageDecoder();
  ~CPngImageDecoder() override;

 protected:
  void DecodeContent() override;
};
