// What one decode may cost: the module's limits on a picture's storage and on
// the PNG library's heap. A picture over either fails with DERR_TOO_LARGE.
#pragma once

#include <cstdint>

// The largest packed DIB (header, colour table and pixels, DibPackedSize) an
// image may need: bounds what one decoding request can allocate. Equal to it
// is accepted.
constexpr int64_t MAX_BITMAP_BYTES = 0x800000;  // 8 MiB

// The most heap libpng (with zlib) may hold during one PNG decode besides the
// picture, zlib's window counted at the size the stream claims; a picture
// whose rows need more is refused as too large.
constexpr int64_t MAX_PNG_DECODE_HEAP = int64_t{1} << 20;  // 1 MiB
