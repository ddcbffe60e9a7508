// The soak's input set: one file of every kind the module decodes (every PNG
// colour type and bit depth, interlaced or not, with and without tRNS; every
// bitmap depth, uncompressed and run-length coded) and one of every way to
// fail (each refused kind, damaged and truncated files, pictures over the
// limit, chunks that declare two billion bytes, paths that are no file), each
// with the code it must give; and the shared corpus, when it is there.
#pragma once

#include <dirent.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "TextException.h"
#include "support/TempDir.h"

namespace soak {

using Bytes = std::vector<uint8_t>;

// Code kUnchecked: the file's outcome is not known beforehand; only that it
// never changes.
constexpr int32_t kUnchecked = -1;

struct Input {
  std::string name;
  std::string path;
  int32_t code;  // 0: decodes
};

// ---- PNG --------------------------------------------------------------------
struct PngShape {
  int colorType;
  int bitDepth;
  int interlace;
  bool transparency;
};

// A 13 × 7 picture of the shape, its samples varying across every bit.
inline Bytes WritePng(const PngShape& shape) {
  const png_uint_32 width = 13, height = 7;
  Bytes file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &file,
      [](png_structp p, png_bytep data, size_t length) {
        auto* out = static_cast<Bytes*>(png_get_io_ptr(p));
        out->insert(out->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, width, height, shape.bitDepth, shape.colorType, shape.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const int entries = shape.colorType == PNG_COLOR_TYPE_PALETTE ? 1 << shape.bitDepth : 0;
  std::vector<png_color> palette(entries);
  for (int i = 0; i < entries; ++i)
    palette[i] = {static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i),
                  static_cast<png_byte>(i * 91)};
  if (entries > 0) png_set_PLTE(png, info, palette.data(), entries);
  if (shape.transparency) {
    if (shape.colorType == PNG_COLOR_TYPE_PALETTE) {
      const png_byte alpha[3] = {0, 128, 200};
      png_set_tRNS(png, info, alpha, std::min(3, entries), nullptr);
    } else {
      png_color_16 key = {};
      key.gray = key.red = key.green = key.blue = 1;
      png_set_tRNS(png, info, nullptr, 0, &key);
    }
  }
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<Bytes> rows(height, Bytes(rowBytes));
  std::vector<png_bytep> pointers;
  for (png_uint_32 y = 0; y < height; ++y) {
    // Palettes have 2^depth entries, so every index is within them.
    for (size_t i = 0; i < rowBytes; ++i) rows[y][i] = static_cast<uint8_t>(i * 29 + y * 71);
    pointers.push_back(rows[y].data());
  }
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

// Chunk by chunk, for the damaged files.
inline void PutChunk(Bytes& file, const char* type, const Bytes& data, uint32_t declared) {
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(declared >> shift));
  const size_t start = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  const uLong crc = crc32(0, &file[start], static_cast<uInt>(file.size() - start));
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<uint8_t>(crc >> shift));
}

inline Bytes Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType) {
  Bytes ihdr;
  for (uint32_t side : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<uint8_t>(side >> shift));
  ihdr.insert(ihdr.end(), {depth, colorType, 0, 0, 0});
  return ihdr;
}

inline Bytes PngSignature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }

// A valid header, then a chunk of the type that declares two billion bytes
// and holds a few: the decoder must neither allocate nor wait for them.
inline Bytes HugeChunkPng(const char* type) {
  Bytes file = PngSignature();
  PutChunk(file, "IHDR", Ihdr(4, 4, 8, 2), 13);
  const Bytes some(64, 'x');
  PutChunk(file, type, some, 2000000000u);
  return file;
}

// A picture of the given size, colour type and depth, all zeros: a few
// bytes of file for any size.
inline Bytes ZeroPng(uint32_t width, uint32_t height, uint8_t colorType, uint8_t depth) {
  const int channels = colorType == 6 ? 4 : colorType == 2 ? 3 : colorType == 4 ? 2 : 1;
  const size_t rowBytes = (size_t{width} * channels * depth + 7) / 8;
  const Bytes rows((rowBytes + 1) * height, 0);  // each row: filter byte 0, then the samples
  uLongf packed = compressBound(static_cast<uLong>(rows.size()));
  Bytes idat(packed);
  compress2(idat.data(), &packed, rows.data(), static_cast<uLong>(rows.size()), 9);
  idat.resize(packed);
  Bytes file = PngSignature();
  PutChunk(file, "IHDR", Ihdr(width, height, depth, colorType), 13);
  PutChunk(file, "IDAT", idat, static_cast<uint32_t>(idat.size()));
  PutChunk(file, "IEND", {}, 0);
  return file;
}

// ---- Windows bitmaps ----------------------------------------------------------
inline void Put16(Bytes& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
inline void Put32(Bytes& out, uint32_t v) {
  out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

inline Bytes Bmp(uint16_t bits, int32_t width, int32_t height, uint32_t compression,
                 uint32_t clrUsed, uint32_t tableEntries, const Bytes& data,
                 uint32_t infoSize = 40) {
  Bytes out = {'B', 'M'};
  Put32(out, static_cast<uint32_t>(54 + 4 * tableEntries + data.size()));
  Put32(out, 0);
  Put32(out, 54 + 4 * tableEntries);
  Put32(out, infoSize);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, compression);
  Put32(out, static_cast<uint32_t>(data.size()));
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, clrUsed);
  Put32(out, 0);
  for (uint32_t i = 0; i < tableEntries; ++i) Put32(out, (i * 0x3F1D57u) & 0xFFFFFF);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Uncompressed rows of 13 × 7 pixels at the depth, every byte varying.
inline Bytes BmpRows(uint16_t bits) {
  const size_t stride = (13 * bits + 31) / 32 * 4;
  Bytes rows(stride * 7);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 53 + 7);
  if (bits == 8)
    for (uint8_t& b : rows) b %= 16;
  return rows;
}

inline Bytes PlainBmp(uint16_t bits) {
  const uint32_t entries = bits == 8 ? 16 : bits < 8 ? 1u << bits : 0;
  return Bmp(bits, 13, 7, 0, bits == 8 ? 16 : 0, entries, BmpRows(bits));
}

// ---- The set ------------------------------------------------------------------
inline std::string Write(const TempDir& dir, const std::string& name, const Bytes& bytes) {
  return dir.Write(name, bytes);
}

inline void AddCorpus(const std::string& folder, std::vector<Input>* inputs) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    inputs->push_back({"corpus " + name, folder + "/" + name, kUnchecked});
}

inline std::vector<Input> WriteInputs(const TempDir& dir) {
  std::vector<Input> inputs;
  auto add = [&](const std::string& name, const Bytes& bytes, int32_t code) {
    inputs.push_back({name, Write(dir, name, bytes), code});
  };

  // Every PNG colour type and depth, plain and interlaced; tRNS where it
  // can be.
  const struct {
    int colorType;
    std::vector<int> depths;
  } kinds[] = {{PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
               {PNG_COLOR_TYPE_RGB, {8, 16}},
               {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
               {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
               {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}}};
  for (const auto& kind : kinds) {
    for (int depth : kind.depths) {
      for (int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
        const bool canHaveTrns = !(kind.colorType & PNG_COLOR_MASK_ALPHA);
        for (bool trns : {false, true}) {
          if (trns && !canHaveTrns) continue;
          const std::string name = "png-c" + std::to_string(kind.colorType) + "-d" +
                                   std::to_string(depth) + (interlace ? "-adam7" : "") +
                                   (trns ? "-trns" : "") + ".png";
          add(name, WritePng({kind.colorType, depth, interlace, trns}), 0);
        }
      }
    }
  }

  // Every bitmap depth, top-down rows, and both run-length codings.
  for (uint16_t bits : {1, 4, 8, 24, 32})
    add("bmp-" + std::to_string(bits) + ".bmp", PlainBmp(bits), 0);
  add("bmp-rle8.bmp",
      Bmp(8, 6, 3, 1, 0, 256, {3, 1, 0, 3, 4, 5, 6, 0, 0, 0, 6, 2, 0, 0, 2, 7, 0, 1}), 0);
  add("bmp-top-down.bmp", Bmp(24, 13, -7, 0, 0, 0, BmpRows(24)), 0);
  add("bmp-rle4.bmp",
      Bmp(4, 6, 3, 2, 0, 16, {4, 0x12, 0, 3, 0x34, 0x50, 0, 0, 6, 0x77, 0, 0, 2, 0x31, 0, 1}), 0);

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

  // Damaged PNG files.
  const Bytes good = WritePng({PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE, false});
  add("png-truncated.png", Bytes(good.begin(), good.begin() + good.size() / 2), DERR_FORMAT);
  add("png-no-iend.png", Bytes(good.begin(), good.end() - 12), DERR_FORMAT);
  Bytes badCrc = good;
  badCrc[29] ^= 0xFF;  // the IHDR checksum
  add("png-bad-crc.png", badCrc, DERR_FORMAT);
  Bytes badZlib = PngSignature();
  PutChunk(badZlib, "IHDR", Ihdr(4, 4, 8, 2), 13);
  PutChunk(badZlib, "IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 2, 3}, 10);
  PutChunk(badZlib, "IEND", {}, 0);
  add("png-bad-zlib.png", badZlib, DERR_FORMAT);
  Bytes tooLarge = PngSignature();  // the header is read up to the first IDAT
  PutChunk(tooLarge, "IHDR", Ihdr(5000, 5000, 8, 6), 13);
  PutChunk(tooLarge, "IDAT", {0x78, 0x9C}, 2);
  add("png-too-large.png", tooLarge, DERR_TOO_LARGE);
  Bytes zeroWidth = PngSignature();
  PutChunk(zeroWidth, "IHDR", Ihdr(0, 4, 8, 2), 13);
  add("png-zero-width.png", zeroWidth, DERR_FORMAT);
  add("png-signature-only.png", {0x89, 'P', 'N', 'G'}, DERR_FORMAT);
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "eXIf", "sPLT", "prVt", "IDAT"})
    add(std::string("png-huge-") + type + ".png", HugeChunkPng(type), DERR_FORMAT);

  // Damaged and refused bitmaps.
  const Bytes rows24 = BmpRows(24);
  add("bmp-truncated.bmp", Bmp(24, 13, 7, 0, 0, 0, Bytes(rows24.begin(), rows24.begin() + 100)),
      DERR_FORMAT);
  add("bmp-16-bit.bmp", Bmp(16, 13, 7, 0, 0, 0, rows24), DERR_FORMAT);
  add("bmp-core-header.bmp", Bmp(24, 13, 7, 0, 0, 0, rows24, 12), DERR_FORMAT);
  add("bmp-rle-delta.bmp", Bmp(8, 4, 4, 1, 0, 256, {2, 1, 0, 2, 1, 1, 0, 1}), DERR_UNSUPPORTED);
  add("bmp-too-large.bmp", Bmp(24, 30000, 30000, 0, 0, 0, rows24), DERR_TOO_LARGE);
  add("bmp-huge-table.bmp", Bmp(8, 13, 7, 0, 1000000000u, 16, BmpRows(8)), DERR_FORMAT);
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
