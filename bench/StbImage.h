// stb_image's PNG and bitmap decoding, compiled on its own (its single-header
// implementation does not build cleanly with our warnings).
#pragma once

#include <cstdint>

// Decodes into RGBA, 8 bits a sample, top row first; null on failure.
void* StbDecodeRgba(const uint8_t* data, int size, int* width, int* height, int* channels);
void StbFree(void* pixels);
// Why the last decode on this thread failed.
const char* StbFailureReason();
