// CPngImageDecoder: PNG content through libpng, written straight into the
// image rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ImageDecoder.h"

// libpng's read and info structures (png_struct, png_info). Only pointers to
// them pass through this header, so its users need no libpng headers.
struct png_struct_def;
struct png_info_def;

class CPngImageDecoder : public CImageDecoder {
 public:
  CPngImageDecoder();
  ~CPngImageDecoder() override;

  // How a decode inflates the image data. The decoder chooses by itself
  // (kChosen); the tests force either way to compare the two.
  enum class InflatePath {
    kChosen,       // ahead with libdeflate where that pays and its memory can be had
    kLibpngOnly,   // always zlib beneath libpng
    kAheadIfAble,  // ahead for every file whose data allow it, whatever its size
  };
  void ForceInflatePath(InflatePath path) { m_InflatePath = path; }
  // Whether the last decode that reached its rows inflated them ahead.
  bool InflatedAhead() const { return m_bInflatedAhead; }

  // The functions handed to libpng, with the signatures it prescribes.
  // They keep no state of their own: the read functions reach the source
  // through libpng's I/O pointer, they and the error function reach the
  // decode's heap budget through libpng's memory pointer, and the warning
  // function reaches nothing.
  //
  // Copies length bytes from the cursor of the CInputSource at libpng's I/O
  // pointer. A request for more bytes than the block has left is not served:
  // it raises "Read Error" through png_error, as libpng's own stream reader
  // does for a short read. The first byte of image data read hands the
  // window its zlib stream claims to the budget.
  static void PngReadCallback(png_struct_def* png, unsigned char* data, size_t length);
  // The read function once every row has been decoded: as PngReadCallback,
  // except that a file which ends at or inside its IEND chunk (the bytes it
  // still holds are the start of that chunk) is given the rest of the
  // chunk's fixed bytes, so that a picture whose IEND was lost decodes.
  static void PngReadAfterRowsCallback(png_struct_def* png, unsigned char* data, size_t length);
  // Throws libpng's error message as a CTextException with DERR_FORMAT
  // (through FailDecode); never returns to libpng.
  [[noreturn]] static void PngErrorCallback(png_struct_def* png, const char* message);
  // Drops libpng's warnings: decoding goes on with what libpng made of the
  // chunk.
  static void PngWarningCallback(png_struct_def* png, const char* message);

 protected:
  // Decodes the PNG at the source's cursor into m_pImage at m_DestBpp
  // (0 = automatic, 8 or 32).
  void DecodeContent() override;

 private:
  // Settles m_DestBpp from the colour type and requests the transformations
  // that give rows of 8-bit samples (grey, grey and alpha, RGB, RGBA) or of
  // palette indices, which ReadRows lays out at 32 bits. Returns the alpha
  // flag for Create.
  int32_t RequestTransformations(png_struct_def* png, png_info_def* info, int colorType,
                                 int bitDepth);
  // The colour table of an 8-bit image of a grey file: level i × 255 / (n − 1)
  // in entry i for the 2^depth levels of the file (256 for 16 bits).
  void WriteGreyRamp(int bitDepth);
  // The colour table of an 8-bit image: the PNG palette's colours, opaque,
  // and for a palette file opaque black past them.
  void CopyPngPalette(png_struct_def* png, png_info_def* info);
  // Has libpng write every row into the image; at 32 bits each row is then
  // laid out as blue, green, red and the fourth byte (CPngRowLayout).
  void ReadRows(png_struct_def* png, png_info_def* info, bool interlaced);
  // Whether the rows' inflated bytes are worth inflating ahead, beside a
  // picture of outputBytes bytes and height rows.
  bool WorthInflatingAhead(int64_t inflatedBytes, int64_t outputBytes, int64_t height) const;

  InflatePath m_InflatePath = InflatePath::kChosen;
  bool m_bInflatedAhead = false;
};
