// The soak's input set: one file of every kind the module decodes (every PNG
// colour type and bit depth, interlaced or not, with and without tRNS; every
// bitmap depth, uncompressed and run-length coded; PNG files that bend a
// rule and decode all the same) and one of every way to fail (each refused
// kind, damaged and truncated files, pictures over the limit, chunks that
// declare two billion bytes, paths that are no file), each with the code it
// must give; and the shared corpus, when it is there.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DibSize.h"
#include "InputSource.h"
#include "TextException.h"
#include "Win32Api.h"
#include "support/BmpFile.h"
#include "support/Files.h"
#include "support/PngFile.h"
#include "support/TempDir.h"

namespace soak {

// Code kUnchecked: the file's outcome is not known beforehand; only that it
// never changes.
constexpr int32_t kUnchecked = -1;

struct Input {
  std::string name;
  std::string path;
  int32_t code;  // 0: decodes
};

// ---- Windows bitmaps ---------------------------------------------------------
// Uncompressed rows of 13 × 7 pixels at the depth, every byte varying.
inline Bytes BmpRows(uint16_t bits) {
  Bytes rows(static_cast<size_t>(vx::DibStride(13, bits)) * 7);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 53 + 7);
  if (bits == 8)
    for (uint8_t& b : rows) b %= 16;
  return rows;
}

inline Bytes PlainBmp(uint16_t bits) {
  const uint32_t entries = bits == 8 ? 16 : bits < 8 ? 1u << bits : 0;
  return BmpFile(bits, 13, 7)
      .ClrUsed(bits == 8 ? 16 : 0)
      .Palette(entries)
      .Data(BmpRows(bits))
      .Bytes();
}

// A valid header, then a chunk of the type that declares two billion bytes
// and holds a few: the decoder must neither allocate nor wait for them.
inline Bytes HugeChunkPng(const char* type) {
  Bytes file = PngSignature();
  AppendChunk(file, "IHDR", IhdrData(4, 4, 8, kRgb));
  AppendChunk(file, type, Bytes(64, 'x'), 2000000000u);
  return file;
}

// A picture of the given size, colour type and depth, all zeros: a few
// bytes of file for any size.
inline Bytes ZeroPng(uint32_t width, uint32_t height, int colorType, int depth) {
  const size_t rowBytes = (size_t{width} * PngChannels(colorType) * depth + 7) / 8;
  const Bytes rows((rowBytes + 1) * height, 0);  // each row: filter byte 0, then the samples
  return DeflatedPng(width, height, depth, colorType, rows);
}

// ---- The set ------------------------------------------------------------------
inline std::string Write(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  return dir.Write(name, bytes);
}

inline void AddCorpus(const std::string& folder, std::vector<Input>* inputs) {
  for (const std::string& name : PngFilesIn(folder))
    inputs->push_back({"corpus " + name, folder + "/" + name, kUnchecked});
}

inline std::vector<Input> WriteInputs(const TempDir& dir) {
  std::vector<Input> inputs;
  auto add = [&](const std::string& name, const Bytes& bytes, int32_t code) {
    inputs.push_back({name, Write(dir, name, bytes), code});
  };

  // Every PNG colour type and depth, plain and interlaced; tRNS where it
  // can be.
  for (const PngLayout& layout : AllPngLayouts()) {
    const std::string name = "png-c" + std::to_string(layout.colorType) + "-d" +
                             std::to_string(layout.bitDepth) + (layout.interlaced ? "-adam7" : "") +
                             (layout.transparency ? "-trns" : "") + ".png";
    PngPicture picture = MakePicture(layout.colorType, layout.bitDepth, 13, 7, layout.interlaced);
    if (layout.transparency) AddTransparency(picture);
    add(name, WritePng(picture), 0);
  }

  // Every bitmap depth, top-down rows, both run-length codings, every info
  // header, 16-bit layouts, a gap before the pixels and deltas.
  for (uint16_t bits : {1, 4, 8, 16, 24, 32})
    add("bmp-" + std::to_string(bits) + ".bmp", PlainBmp(bits), 0);
  add("bmp-rle8.bmp",
      BmpFile(8, 6, 3)
          .Compression(BI_RLE8)
          .Palette(256)
          .Data({3, 1, 0, 3, 4, 5, 6, 0, 0, 0, 6, 2, 0, 0, 2, 7, 0, 1})
          .Bytes(),
      0);
  add("bmp-top-down.bmp", BmpFile(24, 13, -7).Data(BmpRows(24)).Bytes(), 0);
  // Too large to be read into memory: its source maps it.
  const int32_t mappedRows = CMappedFileSource::kReadLimit / vx::DibStride(64, 24) + 1;
  add("bmp-mapped.bmp",
      BmpFile(24, 64, mappedRows).Data(Bytes(vx::DibStride(64, 24) * mappedRows, 0x5A)).Bytes(), 0);
  add("bmp-rle4.bmp",
      BmpFile(4, 6, 3)
          .Compression(BI_RLE4)
          .Palette(16)
          .Data({4, 0x12, 0, 3, 0x34, 0x50, 0, 0, 6, 0x77, 0, 0, 2, 0x31, 0, 1})
          .Bytes(),
      0);
  add("bmp-rle4-delta.bmp",
      BmpFile(4, 6, 3)
          .Compression(BI_RLE4)
          .Palette(16)
          .Data({4, 0x12, 0, 2, 1, 1, 2, 0x34, 0, 0, 6, 0x77, 0, 1})
          .Bytes(),
      0);
  add("bmp-rle8-delta.bmp",
      BmpFile(8, 4, 4).Compression(BI_RLE8).Palette(256).Data({2, 1, 0, 2, 1, 1, 0, 1}).Bytes(), 0);
  add("bmp-rle8-delta-out.bmp",
      BmpFile(8, 4, 4).Compression(BI_RLE8).Palette(256).Data({2, 1, 0, 2, 9, 0}).Bytes(), 0);
  add("bmp-565.bmp",
      BmpFile(16, 13, 7)
          .Compression(BI_BITFIELDS)
          .Masks({0xF800, 0x07E0, 0x001F})
          .Data(BmpRows(16))
          .Bytes(),
      0);
  add("bmp-os2-8.bmp", BmpFile(8, 13, 7).InfoSize(12).Palette(256).Data(BmpRows(8)).Bytes(), 0);
  add("bmp-os2-24.bmp", BmpFile(24, 13, 7).InfoSize(12).Data(BmpRows(24)).Bytes(), 0);
  add("bmp-v4-8.bmp",
      BmpFile(8, 13, 7).InfoSize(108).ClrUsed(16).Palette(16).Data(BmpRows(8)).Bytes(), 0);
  add("bmp-v5-32.bmp",
      BmpFile(32, 13, 7)
          .InfoSize(124)
          .Compression(BI_BITFIELDS)
          .Masks({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000})
          .Data(BmpRows(32))
          .Bytes(),
      0);
  add("bmp-bgrx.bmp", BmpFile(32, 13, 7).Data(Bytes(vx::DibStride(13, 32) * 7, 0)).Bytes(), 0);
  add("bmp-gap.bmp", BmpFile(8, 13, 7).ClrUsed(16).Palette(16).Gap(40).Data(BmpRows(8)).Bytes(), 0);

  // Refused kinds and content of no kind.
  add("kind.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0}, DERR_UNSUPPORTED);
  add("kind-ii.tif", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}, DERR_UNSUPPORTED);
  add("kind-mm.tif", {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0}, DERR_UNSUPPORTED);
  Bytes tga(21, 0);
  tga[2] = 2;
  tga[16] = 24;
  add("kind.tga", tga, DERR_UNSUPPORTED);
  Bytes pict(600, 0);
  pict[523] = 0x11;
  pict[524] = 0x02;
  pict[525] = 0xFF;
  add("kind.pict", pict, DERR_UNSUPPORTED);
  const std::string text = "plain text, not a picture\n";
  add("kind.txt", Bytes(text.begin(), text.end()), DERR_UNRECOGNISED);
  add("empty.png", {}, DERR_FILE_ACCESS);
  inputs.push_back({"missing", dir.File("missing.png"), DERR_OPEN_FAILED});
  inputs.push_back({"no folder", dir.File("none/missing.png"), DERR_NO_PATH});
  mkdir(dir.File("folder.png").c_str(), 0700);
  inputs.push_back({"folder", dir.File("folder.png"), DERR_FILE_ACCESS});

  // Wide rows: libpng needs two rows of working memory at the widest pixel
  // its transformations make, which a decode may hold up to 1 MiB of. Tall
  // pictures: the line table holds a pointer for every row.
  add("png-wide-100000-rgb8.png", ZeroPng(100000, 1, 2, 8), 0);
  add("png-wide-60000-rgba16.png", ZeroPng(60000, 1, 6, 16), 0);
  add("png-wide-2097142-rgba16.png", ZeroPng(2097142, 1, 6, 16), DERR_TOO_LARGE);
  add("png-wide-2097142-grey1.png", ZeroPng(2097142, 1, 0, 1), DERR_TOO_LARGE);
  add("png-tall-1x1000001-grey1.png", ZeroPng(1, 1000001, 0, 1), 0);

  // Large enough for the PNG decoder to inflate the image data ahead: in
  // several IDAT chunks (gathered into one block) and in one.
  PngPicture smooth = MakePicture(kRgb, 8, 160, 160, false);
  for (size_t i = 0; i < smooth.samples.size(); ++i)
    smooth.samples[i] = static_cast<uint16_t>(i * 7 / 3 % 251);
  add("png-inflated-ahead-rgb8.png", WritePng(smooth), 0);
  add("png-inflated-ahead-one-idat-rgba8.png", ZeroPng(256, 256, kRgbAlpha, 8), 0);

  // Files that bend a rule and decode: indices past a short palette, a zlib
  // header that claims less window than the stream uses, a lost IEND.
  PngPicture shortPalette = MakePicture(kPalette, 8, 13, 7, false);
  shortPalette.palette.resize(28);
  add("png-palette-past-plte.png", WritePng(shortPalette), 0);
  AddTransparency(shortPalette);
  add("png-palette-past-plte-trns.png", WritePng(shortPalette), 0);
  add("png-window-1k.png", ClaimingWindowPng(RepeatingRowsPicture(4), 10), 0);
  const Bytes good = WritePng(MakePicture(kRgb, 8, 13, 7, false));
  add("png-no-iend.png", Bytes(good.begin(), good.end() - 12), 0);
  add("png-cut-in-iend.png", Bytes(good.begin(), good.end() - 5), 0);

  // Damaged PNG files.
  add("png-truncated.png", Bytes(good.begin(), good.begin() + good.size() / 2), DERR_FORMAT);
  add("png-cut-in-last-crc.png", Bytes(good.begin(), good.end() - 14), DERR_FORMAT);
  Bytes badCrc = good;
  badCrc[29] ^= 0xFF;  // the IHDR checksum
  add("png-bad-crc.png", badCrc, DERR_FORMAT);
  Bytes badZlib = PngSignature();
  AppendChunk(badZlib, "IHDR", IhdrData(4, 4, 8, kRgb));
  AppendChunk(badZlib, "IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 2, 3});
  AppendChunk(badZlib, "IEND", {});
  add("png-bad-zlib.png", badZlib, DERR_FORMAT);
  Bytes tooLarge = PngSignature();  // the header is read up to the first IDAT
  AppendChunk(tooLarge, "IHDR", IhdrData(5000, 5000, 8, kRgbAlpha));
  AppendChunk(tooLarge, "IDAT", {0x78, 0x9C});
  add("png-too-large.png", tooLarge, DERR_TOO_LARGE);
  Bytes zeroWidth = PngSignature();
  AppendChunk(zeroWidth, "IHDR", IhdrData(0, 4, 8, kRgb));
  add("png-zero-width.png", zeroWidth, DERR_FORMAT);
  add("png-signature-only.png", {0x89, 'P', 'N', 'G'}, DERR_FORMAT);
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "eXIf", "sPLT", "prVt", "IDAT"})
    add(std::string("png-huge-") + type + ".png", HugeChunkPng(type), DERR_FORMAT);

  // Damaged and refused bitmaps.
  const Bytes rows24 = BmpRows(24);
  add("bmp-truncated.bmp",
      BmpFile(24, 13, 7).Data(Bytes(rows24.begin(), rows24.begin() + 100)).Bytes(), DERR_FORMAT);
  add("bmp-2-bit.bmp", BmpFile(2, 13, 7).Palette(4).Data(rows24).Bytes(), DERR_FORMAT);
  add("bmp-os2v2-header.bmp", BmpFile(24, 13, 7).InfoSize(64).Data(rows24).Bytes(), DERR_FORMAT);
  add("bmp-os2-32-bit.bmp", BmpFile(32, 13, 7).InfoSize(12).Data(BmpRows(32)).Bytes(), DERR_FORMAT);
  add("bmp-16-bit-masks.bmp",
      BmpFile(16, 13, 7).Compression(BI_BITFIELDS).Masks({0xF00, 0xF0, 0xF}).Data(rows24).Bytes(),
      DERR_UNSUPPORTED);
  add("bmp-v5-masks.bmp",
      BmpFile(32, 13, 7)
          .InfoSize(124)
          .Compression(BI_BITFIELDS)
          .Masks({0xFF, 0xFF00, 0xFF0000})
          .Data(BmpRows(32))
          .Bytes(),
      DERR_UNSUPPORTED);
  add("bmp-offbits-past-end.bmp", BmpFile(24, 13, 7).OffBits(400).Data(rows24).Bytes(),
      DERR_FORMAT);
  add("bmp-rle-delta-cut.bmp",
      BmpFile(8, 4, 4).Compression(BI_RLE8).Palette(256).Data({2, 1, 0, 2, 1}).Bytes(),
      DERR_FORMAT);
  Bytes os2Cut = BmpFile(8, 13, 7).InfoSize(12).Palette(256).Data(BmpRows(8)).Bytes();
  os2Cut.resize(500);  // inside the colour table
  add("bmp-os2-cut.bmp", os2Cut, DERR_FORMAT);
  add("bmp-too-large.bmp", BmpFile(24, 30000, 30000).Data(rows24).Bytes(), DERR_TOO_LARGE);
  add("bmp-huge-table.bmp",
      BmpFile(8, 13, 7).ClrUsed(1000000000u).Palette(16).Data(BmpRows(8)).Bytes(), DERR_FORMAT);
  add("bmp-signature-only.bmp", {'B', 'M'}, DERR_FORMAT);

  const std::string corpus = VX_CORPUS_DIR;
  if (!corpus.empty()) {
    AddCorpus(corpus + "/pngsuite", &inputs);
    AddCorpus(corpus + "/png-invalid", &inputs);
    AddCorpus(corpus + "/png-bench", &inputs);
  }
  return inputs;
}

}  // namespace soak
