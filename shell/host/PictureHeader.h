// The size of the picture in a PNG file or a Windows bitmap, read from the
// header at the file's start without decoding it: what the checker's notes
// and the bench's inputs take from a file beside the filter's decode.
#pragma once

#include <cstddef>
#include <cstdint>

enum class PictureHeader { kPng, kBitmap };

// The width and height in the header of the size bytes at head: a PNG's
// IHDR chunk, a bitmap's info header (the OS/2 core header's 16-bit fields
// too), the height without the sign that gives the rows' order. Returns
// false when the bytes end before them or a PNG's first chunk is no IHDR.
bool ReadPictureSize(PictureHeader header, const uint8_t* head, size_t size, int64_t* width,
                     int64_t* height);
