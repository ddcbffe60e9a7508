// CBitmapDecoder: Windows bitmap files (14-byte file header, 40-byte info
// header), uncompressed and run-length coded.
#pragma once

#include <cstdint>

#include "ImageDecoder.h"
#include "win32.h"

// Decodes 1, 4, 8, 24 and 32 bits per pixel, uncompressed, and 4- and 8-bit
// run-length data, into an image of 8 or 32 bits per pixel. All per-call state
// lives in the base's fields for the length of one Decode.
//
// Run-length data are a stream of two-byte tokens (count, value); a count of 0
// makes the value an escape: end of line, end of bitmap, delta, or else the
// length of an absolute run whose packed indices follow, padded to an even
// number of bytes. Where the format leaves a case open, run-length data are
// decoded so:
//
// - Reading. Tokens are taken through the source, which is the one bounds
//   check: a stream that ends before its end-of-bitmap token, before its last
//   row is closed, or inside an absolute run or its pad byte fails with
//   DERR_FORMAT. Nothing after the end-of-bitmap token or after the last row
//   is read, so trailing bytes do not matter.
// - Missing end of bitmap. When end-of-line tokens close every row, decoding
//   ends with the last row; no end-of-bitmap token is needed.
// - Skipped pixels. A row closed before its runs reach its end keeps, in the
//   positions not reached, what was there: in 8-bit data the image row as
//   Create left it (zero bytes: index 0, or 0x00000000 at 32 bits); in 4-bit
//   data the line buffer, which starts zero-filled and is not cleared between
//   rows, so those positions repeat the nearest earlier row that reached them.
//   Rows after an early end of bitmap are not written and keep Create's zeros.
// - Delta. A jump is not supported, wherever it would go: the token fails with
//   DERR_UNSUPPORTED "Encountered delta escape." and its offset bytes are not
//   read. The rows closed before it stay in the image.
// - Runs past the edge. Runs and absolute runs are cut at the end of their
//   row and the pixels beyond are dropped; an absolute run's data are still
//   consumed whole, so the stream stays in step. A run never wraps into the
//   next row: only end of line and end of bitmap close a row.
// - Top-down. A negative height is refused with DERR_FORMAT before the image
//   is created.
// - Indices past the colour table. Every 4- and 8-bit index falls within the
//   256-entry work colour table, whose entries beyond the file's are opaque
//   black: at 32 bits such a pixel is opaque black; at 8 bits it keeps its
//   index, whose entry in the image's colour table is opaque black.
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
  BITMAPINFOHEADER ReadHeaders();
  // Reads the file's colour table into a new work colour table.
  void ReadPalette(const BITMAPINFOHEADER& header);
  void SkipChannelMasks(const BITMAPINFOHEADER& header);
  // Refuses destinations the unpackers cannot write, before Create.
  void CheckDestination(const BITMAPINFOHEADER& header) const;
  // The pixel decoder for (depth, compression), tracing which it is; fails on
  // an illegal depth.
  PixelDecoder ChoosePixelDecoder(const BITMAPINFOHEADER& header) const;
  // The unpacker of bitsPerPixel-deep indices (1, 4 or 8) for m_DestBpp.
  RowUnpacker IndexUnpacker(int32_t bitsPerPixel) const;

  // Uncompressed data: every stored row, at its stride, in one checked block.
  // DecodeIndexed takes 1, 4 and 8 bits.
  void DecodeIndexed(const BITMAPINFOHEADER& header);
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
