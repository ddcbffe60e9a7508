// CBitmapDecoder: Windows bitmap files (14-byte file header, 40-byte info
// header), uncompressed and run-length coded.
#pragma once

#include <cstdint>
#include <memory>

#include "ImageDecoder.h"
#include "win32.h"

// Decodes 1, 4, 8, 24 and 32 bits per pixel, uncompressed, and 4- and 8-bit
// run-length data, into an image of 8 or 32 bits per pixel. All per-call state
// lives in the base's fields for the length of one Decode.
class CBitmapDecoder : public CImageDecoder {
 public:
  CBitmapDecoder();
  ~CBitmapDecoder() override;

 protected:
  void DecodeContent() override;

 private:
  // Unpacks `count` stored pixels, the first in the high bits of src[0], into
  // dst in the destination's pixel form (4 bytes at 32 bits, else 1 byte).
  // Writes exactly `count` pixels and reads only the bytes that hold them.
  using RowUnpacker = void (CBitmapDecoder::*)(const uint8_t* src, int32_t count,
                                               uint8_t* dst) const;
  // Fills the image's rows from the pixel data at the source's cursor.
  using PixelDecoder = void (CBitmapDecoder::*)(const BITMAPINFOHEADER& header);

  // Reads the file header, the info header, the channel masks and the colour
  // table, and leaves the source's cursor at the first byte of pixel data.
  std::unique_ptr<BITMAPINFOHEADER> ReadHeaders();
  // Reads the file's colour table into a new work colour table.
  void ReadPalette(const BITMAPINFOHEADER& header);
  void SkipChannelMasks(const BITMAPINFOHEADER& header);
  // Refuses destinations the unpackers cannot write, before Create.
  void CheckDestination(const BITMAPINFOHEADER& header) const;
  // The pixel decoder for (depth, compression); fails on an illegal depth.
  PixelDecoder ChoosePixelDecoder(const BITMAPINFOHEADER& header) const;
  // The unpacker of bitsPerPixel-deep indices (1, 4 or 8) for m_DestBpp.
  RowUnpacker IndexUnpacker(int32_t bitsPerPixel) const;

  // Uncompressed data: every stored row, at its stride, in one checked block.
  void Decode1Bpp(const BITMAPINFOHEADER& header);
  void Decode4Bpp(const BITMAPINFOHEADER& header);
  void Decode8Bpp(const BITMAPINFOHEADER& header);
  void Decode24Bpp(const BITMAPINFOHEADER& header);
  void Copy32Bpp(const BITMAPINFOHEADER& header);
  void UnpackRows(const BITMAPINFOHEADER& header, RowUnpacker unpack);
  // True when the image's rows, bottom row first, follow one another at
  // rowBytes apart, so that they can be written as one block.
  bool ImageIsOneBlock(int64_t rowBytes) const;

  void Unpack1To8(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack1To32(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack4To8(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack4To32(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack8To8(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack8To32(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack24To32(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Copy32(const uint8_t* src, int32_t count, uint8_t* dst) const;

  // Run-length data (BitmapRle.cpp), read token by token through the source.
  void DecodeRle8(const BITMAPINFOHEADER& header);
  void DecodeRle4(const BITMAPINFOHEADER& header);
  // The row loop both run-length depths share. With a line buffer, each row
  // is decoded into it and copied into the image when the row is closed;
  // without one, pixels go straight into the image row.
  void DecodeRleRows(int32_t bitsPerPixel, uint8_t* lineBuffer);
  // Obeys tokens into row until one closes it; true when that was the end of
  // the bitmap.
  bool DecodeRleRow(int32_t bitsPerPixel, RowUnpacker unpack, uint8_t* row);
  // Writes `count` pixels alternating between indices `even` and `odd`.
  void FillRun(uint8_t* dst, int32_t count, uint8_t even, uint8_t odd) const;

  // Takes `bytes` through the source; a count that no source can hold fails
  // like any other read past the end.
  const uint8_t* ReadBlock(int64_t bytes);
};
