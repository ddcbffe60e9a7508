// CCappedImage: an image container for the fuzz harnesses that refuses
// storage above a small cap, so that runs are spent on parsing and unpacking
// rather than on filling pictures of up to the containers' 8 MiB limit.
#pragma once

#include <cstdint>

#include "BitmapImage.h"
#include "DecodeLimits.h"
#include "DibSize.h"
#include "TextException.h"

// 1 MiB of packed DIB: a 512 × 512 picture at 32 bits.
constexpr int64_t kFuzzMaxPictureBytes = int64_t{1} << 20;

template <class Image>
class CCappedImage : public Image {
 public:
  // A picture over the cap fails as one over the containers' own limit does;
  // one over that limit still reaches the containers' own refusal.
  void AllocateStorage(int32_t width, int32_t height, uint16_t bitsPerPixel,
                       int32_t hasAlpha) override {
    if (width > 0 && height > 0) {
      const int64_t bytes = DibPackedSize(width, height, bitsPerPixel);
      if (bytes > kFuzzMaxPictureBytes && bytes <= MAX_BITMAP_BYTES)
        throw CTextException(DERR_TOO_LARGE, kBitmapTooLargeText);
    }
    Image::AllocateStorage(width, height, bitsPerPixel, hasAlpha);
  }
};
