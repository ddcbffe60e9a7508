// CBitmapDecoder: Windows bitmap files (14-byte file header; a 40-byte info
// header or a longer one, or an OS/2 1.x header), uncompressed and run-length
// coded.
#pragma once

#include <cstdint>

#include "ImageDecoder.h"
#include "Win32Api.h"

// Decodes 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed, and 4- and
// 8-bit run-length data, into an image of 8 or 32 bits per pixel. All per-call
// state lives in the base's fields for the length of one Decode.
//
// Headers. The info header is the 40-byte BITMAPINFOHEADER or one that
// begins with it (52, 56, 108 and 124 bytes: the later headers of the same
// layout, whose red, green, blue and, from 56 bytes on, alpha masks follow
// the first 40 bytes and whose colour-space data are skipped), or the 12-byte
// OS/2 1.x header (16-bit width and height, 1, 4, 8 or 24 bits, 3-byte colour
// entries). Any other size, the 64-byte OS/2 2.x header included, is refused.
// The colour table follows the whole header (and, for a 40-byte header,
// its channel masks).
//
// Pixel offset. The pixels start at bfOffBits when it lies at or after the
// end of the headers, masks and colour table; when it is 0 or points inside
// them, right after the colour table. A table whose length the header leaves
// open (biClrUsed 0) ends early when bfOffBits comes before its end: its
// entries past bfOffBits are then the first pixel bytes, read as colours.
//
// Channels. 16-bit pixels are 5-5-5 unless the masks say 5-6-5; each channel
// is widened to 8 bits by repeating its top bits into the low ones. 32-bit
// pixels keep their fourth byte as alpha; when the masks declare no alpha and
// every fourth byte is 0, the picture is opaque instead. Masks other than
// these layouts are refused.
//
// Run-length data are a stream of two-byte tokens (count, value); a count of 0
// makes the value an escape: end of line, end of bitmap, delta, or else the
// length of an absolute run whose packed indices follow, padded to an even
// number of bytes. Where the format leaves a case open, run-length data are
// decoded so:
//
// - Reading. Tokens are taken through the source, which is the one bounds
//   check: a stream that ends before its end-of-bitmap token, before its last
//   row is closed, or inside an absolute run, its pad byte or a delta's two
//   offsets fails with DERR_FORMAT. Nothing after the end-of-bitmap token or
//   after the last row is read, so trailing bytes do not matter.
// - Missing end of bitmap. When end-of-line tokens close every row, decoding
//   ends with the last row; no end-of-bitmap token is needed.
// - Skipped pixels. A row closed before its runs reach its end keeps, in the
//   positions not reached, what was there: in 8-bit data the image row as
//   Create left it (zero bytes: index 0, or 0x00000000 at 32 bits); in 4-bit
//   data the line buffer, which starts zero-filled and is not cleared between
//   rows, so those positions repeat the nearest earlier row that reached them.
//   Rows after an early end of bitmap are not written and keep Create's zeros.
// - Delta. The two bytes after the escape move the position right and up
//   (towards later rows) by that many pixels and rows. The pixels and rows it
//   passes over are skipped pixels as above: a row it leaves is closed as by
//   end of line, and so is every row it passes. A delta whose target lies
//   past the end of its row or past the last row ends the decoding as end of
//   bitmap does.
// - Runs past the edge. Runs and absolute runs are cut at the end of their
//   row and the pixels beyond are dropped; an absolute run's data are still
//   consumed whole, so the stream stays in step. A run never wraps into the
//   next row: only end of line, end of bitmap and a delta leave a row.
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
  // What the headers say of the pixels: the info header's fields (an OS/2
  // 1.x header's widened into them) and what the channel masks select.
  struct BitmapLayout {
    BITMAPINFOHEADER header;
    bool coreHeader;     // OS/2 1.x: 1, 4, 8 or 24 bits only
    uint32_t masks[4];   // red, green, blue, alpha, as read
    int maskCount;       // masks read: 0, or 3 or 4 from a header's fields or after it
    bool sixBitGreen;    // 16 bits: 5-6-5 rather than 5-5-5
    bool declaredAlpha;  // 32 bits: the masks name the fourth byte alpha
    int64_t pixelShift;  // from the end of the colour table to the pixels
  };
  // Unpacks `count` stored pixels, the first in the high bits of src[0], into
  // dst in the destination's pixel form (4 bytes at 32 bits, else 1 byte).
  // Writes exactly `count` pixels and reads only the bytes that hold them.
  using RowUnpacker = void (CBitmapDecoder::*)(const uint8_t* src, int32_t count,
                                               uint8_t* dst) const;
  // Fills the image's rows from the pixel data at the source's cursor.
  using PixelDecoder = void (CBitmapDecoder::*)(const BitmapLayout& layout);

  // Reads the file header, the info header, the channel masks and the colour
  // table, and leaves the source's cursor at the end of the table; the
  // layout says where the pixels start from there.
  BitmapLayout ReadHeaders();
  // The fields after biSize: of an OS/2 1.x header, or of a BITMAPINFOHEADER
  // with the masks of the longer headers that begin with it.
  void ReadInfoHeader(BitmapLayout* layout);
  // Reads the file's colour table (entryBytes a colour) into a new work
  // colour table.
  void ReadPalette(const BitmapLayout& layout, int32_t entryBytes);
  // The masks of 16- and 32-bit BITFIELDS data: read after a 40-byte header
  // (a longer one gave them), judged, and turned into the layout's choices.
  void ReadChannelMasks(BitmapLayout* layout);
  // Refuses destinations the unpackers cannot write, before Create.
  void CheckDestination(const BITMAPINFOHEADER& header) const;
  // The pixel decoder for (depth, compression), tracing which it is; fails on
  // an illegal depth.
  PixelDecoder ChoosePixelDecoder(const BitmapLayout& layout) const;
  // The unpacker of bitsPerPixel-deep indices (1, 4 or 8) for m_DestBpp.
  RowUnpacker IndexUnpacker(int32_t bitsPerPixel) const;

  // Uncompressed data: every stored row, at its stride, in one checked block.
  // DecodeIndexed takes 1, 4 and 8 bits.
  void DecodeIndexed(const BitmapLayout& layout);
  void Decode16Bpp(const BitmapLayout& layout);
  void Decode24Bpp(const BitmapLayout& layout);
  void Copy32Bpp(const BitmapLayout& layout);
  void UnpackRows(const BITMAPINFOHEADER& header, RowUnpacker unpack);
  // Writes the stored rows at `rows`, `stride` bytes apart, into the image.
  void WriteRows(const BITMAPINFOHEADER& header, const uint8_t* rows, int64_t stride,
                 RowUnpacker unpack);
  // True when the image's rows, bottom row first, follow one another at
  // rowBytes apart, so that they can be written as one block.
  bool ImageIsOneBlock(int64_t rowBytes) const;

  void Unpack1To8(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack1To32(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack4To8(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack4To32(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack8To8(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack8To32(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack555To32(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack565To32(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Unpack24To32(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Copy32(const uint8_t* src, int32_t count, uint8_t* dst) const;
  void Copy32Opaque(const uint8_t* src, int32_t count, uint8_t* dst) const;

  // Run-length data (BitmapRle.cpp), read token by token through the source.
  void DecodeRle8(const BitmapLayout& layout);
  void DecodeRle4(const BitmapLayout& layout);
  // The row loop both run-length depths share. With a line buffer, each row
  // is decoded into it and copied into the image when the row is closed;
  // without one, pixels go straight into the image row.
  void DecodeRleRows(int32_t bitsPerPixel, uint8_t* lineBuffer);
  // Obeys tokens into row from pixel *x on until one leaves the row. Returns
  // how many rows on decoding goes on (1 after end of line, more after a
  // delta) with the pixel to go on from in *x, or 0 when decoding ends (end
  // of bitmap, or a delta out of the picture). rowsLeft counts this row and
  // those after it.
  int32_t DecodeRleRow(int32_t bitsPerPixel, RowUnpacker unpack, uint8_t* row, int32_t* x,
                       int32_t rowsLeft);
  // Writes `count` pixels alternating between indices `even` and `odd`.
  void FillRun(uint8_t* dst, int32_t count, uint8_t even, uint8_t odd) const;

  // Takes `bytes` through the source; a count that no source can hold fails
  // like any other read past the end.
  const uint8_t* ReadBlock(int64_t bytes);
};
