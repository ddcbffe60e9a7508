// The catalogue of inputs: one row per generated input (its picture, how the
// file stores it and the targets its row is held to), then the corpus.
#include "InputCatalogue.h"

#include <map>
#include <stdexcept>
#include <tuple>

#include "ImageFiles.h"
#include "support/Files.h"

namespace {

// What a generated input shows: made by the generators of Pictures.h at the
// row's size, once, and shared by every row that stores it.
enum class Picture { kPhoto, kPhotoWithAlpha, kSkin, kIcon, kPalette, kThemeOfIcons };

// How the file stores the picture: PNG, or a bitmap of the row's bits a
// pixel, uncompressed or run-length coded. The bitmaps below 24 bits store a
// reduction of it to fewer colours (the palette picture: its own). The PNG
// storages come first (IsPng).
enum class Storage {
  kPngRgb,
  kPngRgba,
  kPngRgbInterlaced,
  kPngGrey,
  kPngRgb16,
  kPngPalette,
  kBmp,
  kBmpRle
};
enum class Reduction {
  kNone,
  kDither332,
  kDitherGrey16,
  kDitherBlackWhite,
  kExact16,
  kExact256,
  kCutBlackWhite
};

struct GeneratedInput {
  const char* name;
  Picture picture;
  int32_t width;
  int32_t height;
  Storage storage;
  int32_t bits;  // a bitmap's bits a pixel
  Reduction reduction;
  InputTargets targets;  // the filter at most this many times libpng, memcpy, open-map
};

using P = Picture;
using S = Storage;
using R = Reduction;

// The photos of 160 to 800 pixels (34 KB to 770 KB) lie around the size up
// to which the module reads files rather than mapping them. The bitmaps'
// run-length forms are noisy for the photo (mostly absolute runs) and
// run-heavy for the skin.
// clang-format off
const GeneratedInput kGenerated[] = {
  // name                           picture           width  height storage             bits  reduction             targets
  {"png/photo-rgb-1080",            P::kPhoto,          1920, 1080, S::kPngRgb,            0, R::kNone,             {1.03}},
  {"png/photo-rgba-1080",           P::kPhotoWithAlpha, 1920, 1080, S::kPngRgba,           0, R::kNone,             {1.03}},
  {"png/skin-1080",                 P::kSkin,           1920, 1080, S::kPngRgb,            0, R::kNone,             {1.03}},
  {"png/photo-rgb-1080-interlaced", P::kPhoto,          1920, 1080, S::kPngRgbInterlaced,  0, R::kNone,             {1.03}},
  {"png/photo-grey-1080",           P::kPhoto,          1920, 1080, S::kPngGrey,           0, R::kNone,             {1.03}},
  {"png/photo-rgb16-1080",          P::kPhoto,          1920, 1080, S::kPngRgb16,          0, R::kNone,             {1.03}},
  {"png/palette-1024",              P::kPalette,        1024, 1024, S::kPngPalette,        0, R::kNone,             {}},
  {"png/photo-rgb-160",             P::kPhoto,           160,  160, S::kPngRgb,            0, R::kNone,             {}},
  {"png/photo-rgb-240",             P::kPhoto,           240,  240, S::kPngRgb,            0, R::kNone,             {}},
  {"png/photo-rgb-320",             P::kPhoto,           320,  320, S::kPngRgb,            0, R::kNone,             {}},
  {"png/photo-rgb-400",             P::kPhoto,           400,  400, S::kPngRgb,            0, R::kNone,             {}},
  {"png/photo-rgb-480",             P::kPhoto,           480,  480, S::kPngRgb,            0, R::kNone,             {}},
  {"png/photo-rgb-560",             P::kPhoto,           560,  560, S::kPngRgb,            0, R::kNone,             {}},
  {"png/photo-rgb-800",             P::kPhoto,           800,  800, S::kPngRgb,            0, R::kNone,             {}},
  {"png/icon-16",                   P::kIcon,             16,   16, S::kPngRgba,           0, R::kNone,             {}},
  {"png/icon-32",                   P::kIcon,             32,   32, S::kPngRgba,           0, R::kNone,             {1.10}},
  {"png/icon-48",                   P::kIcon,             48,   48, S::kPngRgba,           0, R::kNone,             {}},
  {"png/icon-256",                  P::kIcon,            256,  256, S::kPngRgba,           0, R::kNone,             {}},
  {"png/theme-300-icons",           P::kThemeOfIcons,      0,    0, S::kPngRgba,           0, R::kNone,             {}},
  {"bmp/photo-1080-32bpp",          P::kPhotoWithAlpha, 1920, 1080, S::kBmp,              32, R::kNone,             {0, 1.1}},
  {"bmp/photo-1080-24bpp",          P::kPhoto,          1920, 1080, S::kBmp,              24, R::kNone,             {0, 1.3}},
  {"bmp/photo-1080-8bpp",           P::kPhoto,          1920, 1080, S::kBmp,               8, R::kDither332,        {0, 3}},
  {"bmp/photo-1080-4bpp",           P::kPhoto,          1920, 1080, S::kBmp,               4, R::kDitherGrey16,     {0, 4}},
  {"bmp/photo-1080-1bpp",           P::kPhoto,          1920, 1080, S::kBmp,               1, R::kDitherBlackWhite, {0, 4}},
  {"bmp/photo-1080-rle8",           P::kPhoto,          1920, 1080, S::kBmpRle,            8, R::kDither332,        {}},
  {"bmp/photo-1080-rle4",           P::kPhoto,          1920, 1080, S::kBmpRle,            4, R::kDitherGrey16,     {}},
  {"bmp/skin-1080-32bpp",           P::kSkin,           1920, 1080, S::kBmp,              32, R::kNone,             {0, 1.1}},
  {"bmp/skin-1080-24bpp",           P::kSkin,           1920, 1080, S::kBmp,              24, R::kNone,             {0, 1.3}},
  {"bmp/skin-1080-8bpp",            P::kSkin,           1920, 1080, S::kBmp,               8, R::kExact256,         {0, 3}},
  {"bmp/skin-1080-4bpp",            P::kSkin,           1920, 1080, S::kBmp,               4, R::kExact16,          {0, 4}},
  {"bmp/skin-1080-1bpp",            P::kSkin,           1920, 1080, S::kBmp,               1, R::kCutBlackWhite,    {0, 4}},
  {"bmp/skin-1080-rle8",            P::kSkin,           1920, 1080, S::kBmpRle,            8, R::kExact256,         {0, 7}},
  {"bmp/skin-1080-rle4",            P::kSkin,           1920, 1080, S::kBmpRle,            4, R::kExact16,          {0, 7}},
  {"bmp/palette-1024-8bpp",         P::kPalette,        1024, 1024, S::kBmp,               8, R::kNone,             {0, 3}},
  {"bmp/icon-16-32bpp",             P::kIcon,             16,   16, S::kBmp,              32, R::kNone,             {}},
  {"bmp/icon-32-32bpp",             P::kIcon,             32,   32, S::kBmp,              32, R::kNone,             {0, 0, 1.05}},
  {"bmp/icon-48-32bpp",             P::kIcon,             48,   48, S::kBmp,              32, R::kNone,             {}},
  {"bmp/icon-256-32bpp",            P::kIcon,            256,  256, S::kBmp,              32, R::kNone,             {}},
  {"bmp/icon-32-8bpp",              P::kIcon,             32,   32, S::kBmp,               8, R::kDither332,        {}},
};
// clang-format on

// The sides of a theme's icons and how many of each: 300 in all, in the
// proportions of a desktop theme's icon folders.
constexpr struct {
  int32_t size;
  int count;
} kThemeIcons[] = {{16, 60}, {22, 40}, {24, 40},  {32, 50},
                   {48, 50}, {64, 20}, {128, 20}, {256, 20}};

bool IsPng(Storage storage) { return storage <= Storage::kPngPalette; }

RgbaPicture MakePicture(const GeneratedInput& row) {
  switch (row.picture) {
    case Picture::kSkin:
      return MakeSkin(row.width, row.height);
    case Picture::kIcon:
      return MakeIcon(row.width);
    default:
      return MakePhoto(row.width, row.height, row.picture == Picture::kPhotoWithAlpha);
  }
}

const RgbaPicture& RgbaOf(const GeneratedInput& row) {
  static std::map<std::tuple<Picture, int32_t, int32_t>, RgbaPicture> cache;
  const auto key = std::make_tuple(row.picture, row.width, row.height);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, MakePicture(row)).first;
  return it->second;
}

const IndexedPicture& PaletteOf(const GeneratedInput& row) {
  static std::map<std::pair<int32_t, int32_t>, IndexedPicture> cache;
  const auto key = std::make_pair(row.width, row.height);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, MakePalettePicture(row.width, row.height)).first;
  return it->second;
}

IndexedPicture Reduce(const RgbaPicture& picture, Reduction reduction) {
  switch (reduction) {
    case Reduction::kDither332:
      return Dither332(picture);
    case Reduction::kDitherGrey16:
      return DitherGrey16(picture);
    case Reduction::kDitherBlackWhite:
      return ToBlackAndWhite(picture, true);
    case Reduction::kExact16:
      return ExactColors(picture, 16);
    case Reduction::kExact256:
      return ExactColors(picture, 256);
    case Reduction::kCutBlackWhite:
      return ToBlackAndWhite(picture, false);
    case Reduction::kNone:
      break;
  }
  throw std::logic_error("a bitmap below 24 bits stores a reduction");
}

// The file of a row, and into *expected the pixels a 32-bit decode of it
// must give: blue, green, red, alpha, rows bottom first.
Bytes Encode(const GeneratedInput& row, Bytes* expected) {
  if (row.picture == Picture::kPalette) {
    const IndexedPicture& palette = PaletteOf(row);
    *expected = BottomUpBgra(Expand(palette), true);
    return IsPng(row.storage) ? EncodePng(palette) : EncodeBitmap(palette, row.bits, false);
  }
  const RgbaPicture& picture = RgbaOf(row);
  switch (row.storage) {
    case Storage::kPngRgb:
    case Storage::kPngRgbInterlaced:
      *expected = BottomUpBgra(picture, true);
      return EncodePng(picture, PngKind::kRgb, row.storage == Storage::kPngRgbInterlaced);
    case Storage::kPngRgba:
      *expected = BottomUpBgra(picture, false);
      return EncodePng(picture, PngKind::kRgba, false);
    case Storage::kPngRgb16:
      *expected = BottomUpBgra(picture, true);
      return EncodePng(picture, PngKind::kRgb16, false);
    case Storage::kPngGrey: {
      const RgbaPicture grey = ToGrey(picture);
      *expected = BottomUpBgra(grey, true);
      return EncodePng(grey, PngKind::kGrey, false);
    }
    default:
      break;
  }
  if (row.bits >= 24) {
    *expected = BottomUpBgra(picture, row.bits == 24);
    return EncodeBitmap(picture, row.bits);
  }
  const IndexedPicture indexed = Reduce(picture, row.reduction);
  if (indexed.indices.empty()) throw std::runtime_error("picture has too many colours");
  *expected = BottomUpBgra(Expand(indexed), true);
  return EncodeBitmap(indexed, row.bits, row.storage == Storage::kBmpRle);
}

std::unique_ptr<CBenchInput> Generated(std::string name, const GeneratedInput& row) {
  return std::make_unique<CBenchInput>(
      std::move(name), IsPng(row.storage) ? InputKind::kPng : InputKind::kBitmap, row.targets,
      [row](Bytes* expected) { return Encode(row, expected); });
}

// A theme's worth of icon files, decoded one after the other: what a shell
// does when it loads a theme.
std::unique_ptr<CBenchInput> ThemeIcons(const GeneratedInput& theme) {
  std::vector<std::unique_ptr<CBenchInput>> members;
  for (const auto& icons : kThemeIcons) {
    const GeneratedInput icon{"", Picture::kIcon,   icons.size, icons.size, theme.storage,
                              0,  Reduction::kNone, {}};
    for (int n = 0; n < icons.count; ++n)
      members.push_back(
          Generated("theme/icon-" + std::to_string(icons.size) + "-" + std::to_string(n), icon));
  }
  return std::make_unique<CBenchInput>(theme.name, std::move(members));
}

// The file at path, or std::runtime_error.
Bytes ReadCorpusFile(const std::string& path) {
  Bytes bytes;
  if (!ReadWholeFile(path, &bytes)) throw std::runtime_error("cannot read " + path);
  return bytes;
}

}  // namespace

std::vector<std::unique_ptr<CBenchInput>> MakeBenchInputs(const std::string& corpusDir,
                                                          std::string* corpusNote) {
  std::vector<std::unique_ptr<CBenchInput>> inputs;
  for (const GeneratedInput& row : kGenerated)
    inputs.push_back(row.picture == Picture::kThemeOfIcons ? ThemeIcons(row)
                                                           : Generated(row.name, row));

  // The corpus, as it is.
  if (corpusDir.empty()) {
    *corpusNote = "no corpus folder configured (VX_CORPUS_DIR): corpus inputs skipped";
    return inputs;
  }
  int corpusFiles = 0;
  for (const char* group : {"pngsuite", "png-bench"}) {
    const std::string folder = corpusDir + "/" + group;
    for (const std::string& file : PngFilesIn(folder)) {
      const std::string path = folder + "/" + file;
      inputs.push_back(std::make_unique<CBenchInput>(
          std::string(group) + "/" + file, InputKind::kPng, InputTargets(),
          [path](Bytes*) { return ReadCorpusFile(path); }, path));
      ++corpusFiles;
    }
  }
  if (corpusFiles == 0) *corpusNote = "no PNG files under " + corpusDir + ": corpus inputs skipped";
  return inputs;
}
