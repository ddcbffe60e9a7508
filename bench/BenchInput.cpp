// CBenchInput: making an input file on first use, and the catalogue of inputs.
#include "BenchInput.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace {

// The generated pictures, each made once and shared by every file that
// stores it.
const RgbaPicture& Photo(bool withAlpha) {
  // Inserting into a std::map does not move its other elements, so a reference handed out for one
  // key stays valid when the other picture is made later.
  static std::map<bool, RgbaPicture> cache;
  auto it = cache.find(withAlpha);
  if (it == cache.end()) it = cache.emplace(withAlpha, MakePhoto(1920, 1080, withAlpha)).first;
  return it->second;
}

const RgbaPicture& Skin() {
  static const RgbaPicture skin = MakeSkin(1920, 1080);
  return skin;
}

// A picture of one side, made by make on first use.
const RgbaPicture& OfSide(std::map<int32_t, RgbaPicture>* cache, int32_t side,
                          RgbaPicture (*make)(int32_t)) {
  auto it = cache->find(side);
  if (it == cache->end()) it = cache->emplace(side, make(side)).first;
  return it->second;
}

// Icon and SquarePhoto each have a cache of their own, because the side alone is the key: an icon
// and a photo of the same side would otherwise be taken for each other.
const RgbaPicture& Icon(int32_t size) {
  static std::map<int32_t, RgbaPicture> cache;
  return OfSide(&cache, size, MakeIcon);
}

const RgbaPicture& SquarePhoto(int32_t side) {
  static std::map<int32_t, RgbaPicture> cache;
  return OfSide(&cache, side, [](int32_t s) { return MakePhoto(s, s, false); });
}

const IndexedPicture& PalettePicture() {
  static const IndexedPicture picture = MakePalettePicture(1024, 1024);
  return picture;
}

// The reductions of a picture that the bitmaps below 24 bits store.
enum class Reduction { kDither332, kDitherGrey16, kDitherBlackWhite, kExact16, kExact256, kCutBlackWhite };

// The two exact reductions can fail: a result with no indices means that the picture has more
// colours than asked for, and IndexedBitmapOf turns that into an exception.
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
  }
  throw std::logic_error("unknown reduction");
}

using PictureSource = std::function<const RgbaPicture&()>;

// Captures the function that gives the picture, not the picture, so nothing is drawn until Prepare
// calls the maker. The maker fills in the expected pixels from the same picture that it encodes.
CBenchInput::Maker PngOf(PictureSource source, PngKind kind, bool interlaced) {
  return [source, kind, interlaced](Bytes* expected) {
    *expected = BottomUpBgra(source(), kind == PngKind::kRgb);
    return EncodePng(source(), kind, interlaced);
  };
}

CBenchInput::Maker BitmapOf(PictureSource source, int32_t bitsPerPixel) {
  return [source, bitsPerPixel](Bytes* expected) {
    *expected = BottomUpBgra(source(), bitsPerPixel == 24);
    return EncodeBitmap(source(), bitsPerPixel);
  };
}

// The expected pixels come from the reduced picture, expanded again, and not from the source:
// dithering or cutting has already changed the colours by the time the file is encoded.
CBenchInput::Maker IndexedBitmapOf(PictureSource source, Reduction reduction,
                                   int32_t bitsPerPixel, bool rle) {
  return [source, reduction, bitsPerPixel, rle](Bytes* expected) {
    const IndexedPicture indexed = Reduce(source(), reduction);
    // Prepare catches this and keeps the text as the input's Error, so one unsuitable picture does
    // not stop the others.
    if (indexed.indices.empty()) throw std::runtime_error("picture has too many colours");
    *expected = BottomUpBgra(Expand(indexed), true);
    return EncodeBitmap(indexed, bitsPerPixel, rle);
  };
}

Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A folder that cannot be opened gives an empty list, not an error. The names are sorted because
// readdir promises no order and the inputs should come in the same order on each run.
std::vector<std::string> PngFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // The size test keeps the start offset from going below zero and leaves out a file named just
    // ".png". For "a.png" the comparison starts at offset 1. Upper-case endings do not match.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// The bytes are joined as unsigned values, since shifting a high byte into the sign bit of an int
// is best avoided, and converted last. FF FF FF FF gives -1, so a negative bitmap height stays
// negative and ReadSize refuses it.
int32_t LittleEndian32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) |
                              (uint32_t{p[3]} << 24));
}

// The sides of a theme's icons and how many of each: 300 in all, in the
// proportions of a desktop theme's icon folders.
constexpr struct {
  int32_t size;
  int count;
} kThemeIcons[] = {{16, 60}, {22, 40}, {24, 40}, {32, 50}, {48, 50}, {64, 20}, {128, 20},
                   {256, 20}};

// A theme's worth of icon files, decoded one after the other: what a shell
// does when it loads a theme.
std::unique_ptr<CBenchInput> ThemeIcons(const std::function<PictureSource(int32_t)>& icon) {
  std::vector<std::unique_ptr<CBenchInput>> members;
  for (const auto& icons : kThemeIcons) {
    for (int n = 0; n < icons.count; ++n) {
      // All files of one side encode the same cached picture and differ only in name; the 60 files
      // of side 16 need one drawing. Each still gets its own bytes and its own file.
      members.push_back(std::make_unique<CBenchInput>(
          "theme/icon-" + std::to_string(icons.size) + "-" + std::to_string(n), InputKind::kPng,
          InputTargets(), PngOf(icon(icons.size), PngKind::kRgba, false)));
    }
  }
  return std::make_unique<CBenchInput>("png/theme-300-icons", std::move(members));
}

}  // namespace

// Only stores its arguments; the work waits for Prepare. A non-empty existingPath later tells
// Prepare not to write a file.
CBenchInput::CBenchInput(std::string name, InputKind kind, InputTargets targets, Maker make,
                         std::string existingPath)
    : m_Name(std::move(name)),
      m_Kind(kind),
      m_Targets(targets),
      m_Make(std::move(make)),
      m_Path(std::move(existingPath)) {}

// Members are initialised in the order the class declares them, so m_Kind reads members.front()
// before m_Members takes the vector over. Declaring m_Members ahead of m_Kind would break this.
// m_Make stays empty, which is why Prepare must handle a set before it calls the maker.
CBenchInput::CBenchInput(std::string name, std::vector<std::unique_ptr<CBenchInput>> members)
    : m_Name(std::move(name)),
      m_Kind(members.empty() ? InputKind::kPng : members.front()->Kind()),
      m_Targets(),
      m_Members(std::move(members)) {}

// Counts bytes held in memory, so the total is 0 until Prepare has run.
int64_t CBenchInput::StoredBytes() const {
  int64_t total = static_cast<int64_t>(m_Bytes.size());
  for (const auto& member : m_Members) total += member->StoredBytes();
  return total;
}

bool CBenchInput::Prepare(const std::string& folder) {
  if (m_Prepared) return m_Error.empty();
  // Set before the work starts, so that a failure is remembered as well: a later call returns
  // false from m_Error without trying again.
  m_Prepared = true;
  if (!m_Members.empty()) {
    for (const auto& member : m_Members) {
      if (!member->Prepare(folder)) {
        // The first member that fails makes the whole set unusable, and those after it are left
        // unprepared. The member's name goes in front so that the message tells which file it was.
        m_Error = member->Name() + ": " + member->Error();
        return false;
      }
      m_OutputBytes += member->OutputBytes();
    }
    return true;
  }
  try {
    m_Bytes = m_Make(&m_Expected);
    // A corpus file has its path from the constructor and is left untouched; a generated one gets
    // its path in WriteFile.
    if (m_Path.empty()) WriteFile(folder);
  } catch (const std::exception& e) {
    m_Error = e.what();
    return false;
  }
  if (!ReadSize()) m_Error = "no picture size in the file's header";
  // Widened before multiplying, so large sides do not overflow 32 bits. 1920 × 1080 gives
  // 8,294,400 bytes.
  m_OutputBytes = int64_t{m_Width} * m_Height * 4;
  return m_Error.empty();
}

// Slashes in the name become dashes, so no subfolder is needed: "png/icon-32" is written as
// "png-icon-32.png" in folder. Names must stay distinct after this change, or one input would
// overwrite another's file.
void CBenchInput::WriteFile(const std::string& folder) {
  std::string file = m_Name;
  std::replace(file.begin(), file.end(), '/', '-');
  m_Path = folder + "/" + file + (m_Kind == InputKind::kPng ? ".png" : ".bmp");
  std::ofstream out(m_Path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(m_Bytes.data()),
            static_cast<std::streamsize>(m_Bytes.size()));
  // A failed open leaves the stream in a failed state, so this one test covers both opening and
  // writing.
  if (!out) throw std::runtime_error("cannot write " + m_Path);
}

// Reads the sides at fixed offsets. In a PNG, the 8-byte signature and the IHDR chunk's length and
// type put the width at 16 and the height at 20, so 24 bytes are needed. In a bitmap, the 14-byte
// file header and the 4-byte header size put them at 18 and 22, so 26 are needed. Zero or negative
// sides are refused, including a PNG side too large for int32_t.
bool CBenchInput::ReadSize() {
  const uint8_t* b = m_Bytes.data();
  if (m_Kind == InputKind::kPng) {
    if (m_Bytes.size() < 24) return false;
    m_Width = static_cast<int32_t>(BigEndian32(b + 16));
    m_Height = static_cast<int32_t>(BigEndian32(b + 20));
  } else {
    if (m_Bytes.size() < 26) return false;
    m_Width = LittleEndian32(b + 18);
    m_Height = LittleEndian32(b + 22);
  }
  return m_Width > 0 && m_Height > 0;
}

// Builds the list without drawing or encoding anything; only the corpus folders are listed here.
// The order of the list is the order in which the inputs are added.
std::vector<std::unique_ptr<CBenchInput>> MakeBenchInputs(const std::string& corpusDir,
                                                          std::string* corpusNote) {
  std::vector<std::unique_ptr<CBenchInput>> inputs;
  auto add = [&inputs](std::string name, InputKind kind, InputTargets targets, CBenchInput::Maker make) {
    inputs.push_back(std::make_unique<CBenchInput>(std::move(name), kind, targets, std::move(make)));
  };
  // The return type has to be spelled out: without it the lambda would return a copy, and the
  // reference that PictureSource hands on would outlive it.
  const PictureSource photoRgb = [] () -> const RgbaPicture& { return Photo(false); };
  const PictureSource photoRgba = [] () -> const RgbaPicture& { return Photo(true); };
  const PictureSource skin = [] () -> const RgbaPicture& { return Skin(); };
  auto icon = [](int32_t size) -> PictureSource {
    return [size]() -> const RgbaPicture& { return Icon(size); };
  };

  InputTargets png1080;
  // The filter's median may be at most 3% above bare libpng's.
  png1080.filterVsLibpng = 1.03;
  add("png/photo-rgb-1080", InputKind::kPng, png1080, PngOf(photoRgb, PngKind::kRgb, false));
  add("png/photo-rgba-1080", InputKind::kPng, png1080, PngOf(photoRgba, PngKind::kRgba, false));
  add("png/skin-1080", InputKind::kPng, png1080, PngOf(skin, PngKind::kRgb, false));
  add("png/photo-rgb-1080-interlaced", InputKind::kPng, png1080, PngOf(photoRgb, PngKind::kRgb, true));
  // PngOf takes only RGBA sources, so the palette picture needs a maker of its own, which encodes
  // the indexed picture directly and expands it just for the expected pixels.
  add("png/palette-1024", InputKind::kPng, InputTargets(), [](Bytes* expected) {
    *expected = BottomUpBgra(Expand(PalettePicture()), true);
    return EncodePng(PalettePicture());
  });
  // Photos of 34 KB to 770 KB, around the size up to which the module reads
  // files rather than mapping them.
  for (int32_t side : {160, 240, 320, 400, 480, 560, 800}) {
    add("png/photo-rgb-" + std::to_string(side), InputKind::kPng, InputTargets(),
        PngOf([side]() -> const RgbaPicture& { return SquarePhoto(side); }, PngKind::kRgb, false));
  }
  for (int32_t size : {16, 32, 48, 256}) {
    InputTargets targets;
    if (size == 32) targets.filterVsLibpng = 1.10;
    add("png/icon-" + std::to_string(size), InputKind::kPng, targets,
        PngOf(icon(size), PngKind::kRgba, false));
  }
  inputs.push_back(ThemeIcons(icon));

  // Bitmaps: the photo and the skin at every depth; their run-length forms
  // are noisy (mostly absolute runs) and run-heavy respectively.
  struct Depth {
    const char* suffix;
    int32_t bits;
    bool rle;
    double photoTarget;  // filter against memcpy
    double skinTarget;
  };
  // A photo target of 0 in the run-length rows means that those have no target, while the skin's
  // are held to 7 times a memcpy.
  const Depth depths[] = {{"32bpp", 32, false, 1.1, 1.1}, {"24bpp", 24, false, 1.3, 1.3},
                          {"8bpp", 8, false, 3, 3},       {"4bpp", 4, false, 4, 4},
                          {"1bpp", 1, false, 4, 4},       {"rle8", 8, true, 0, 7},
                          {"rle4", 4, true, 0, 7}};
  for (const char* picture : {"photo", "skin"}) {
    const bool isPhoto = std::string(picture) == "photo";
    for (const Depth& d : depths) {
      InputTargets targets;
      targets.filterVsMemcpy = isPhoto ? d.photoTarget : d.skinTarget;
      const std::string name = std::string("bmp/") + picture + "-1080-" + d.suffix;
      if (d.bits >= 24) {
        // Only the photo at 32 bits uses the picture with alpha; 24 bits cannot store it, and the
        // skin has a single version for both depths.
        add(name, InputKind::kBitmap, targets,
            BitmapOf(d.bits == 32 && isPhoto ? photoRgba : isPhoto ? photoRgb : skin, d.bits));
        continue;
      }
      // Chosen by depth alone, so "rle8" stores the same reduced picture as "8bpp", and "rle4" the
      // same as "4bpp". The photo is dithered down to the palette; the skin must already fit in
      // 256 or 16 colours, or its maker throws. At 1 bit both become black and white, the photo
      // with dithering and the skin without.
      Reduction reduction;
      if (isPhoto) {
        reduction = d.bits == 8 ? Reduction::kDither332
                    : d.bits == 4 ? Reduction::kDitherGrey16
                                  : Reduction::kDitherBlackWhite;
      } else {
        reduction = d.bits == 8 ? Reduction::kExact256
                    : d.bits == 4 ? Reduction::kExact16
                                  : Reduction::kCutBlackWhite;
      }
      add(name, InputKind::kBitmap, targets,
          IndexedBitmapOf(isPhoto ? photoRgb : skin, reduction, d.bits, d.rle));
    }
  }
  InputTargets palette8;
  palette8.filterVsMemcpy = 3;
  add("bmp/palette-1024-8bpp", InputKind::kBitmap, palette8, [](Bytes* expected) {
    *expected = BottomUpBgra(Expand(PalettePicture()), true);
    return EncodeBitmap(PalettePicture(), 8, false);
  });
  for (int32_t size : {16, 32, 48, 256}) {
    InputTargets targets;
    if (size == 32) targets.filterVsOpenMap = 1.05;
    // The lambda behind icon(size) holds its own copy of the size, because it runs in Prepare,
    // long after this loop has ended.
    add("bmp/icon-" + std::to_string(size) + "-32bpp", InputKind::kBitmap, targets,
        BitmapOf(icon(size), 32));
  }
  add("bmp/icon-32-8bpp", InputKind::kBitmap, InputTargets(),
      IndexedBitmapOf(icon(32), Reduction::kDither332, 8, false));

  // The corpus, as it is.
  if (corpusDir.empty()) {
    *corpusNote = "no corpus folder configured (VX_CORPUS_DIR): corpus inputs skipped";
    // The generated inputs are still returned, so a missing corpus shortens the list but is no
    // error.
    return inputs;
  }
  int corpusFiles = 0;
  for (const char* group : {"pngsuite", "png-bench"}) {
    const std::string folder = corpusDir + "/" + group;
    for (const std::string& file : PngFilesIn(folder)) {
      const std::string path = folder + "/" + file;
      // The path is given twice: the maker reads the file from it, and as existingPath it keeps
      // Prepare from writing a copy. The maker ignores its argument, so Expected stays empty and
      // bare libpng's output becomes the reference.
      inputs.push_back(std::make_unique<CBenchInput>(
          std::string(group) + "/" + file, InputKind::kPng, InputTargets(),
          [path](Bytes*) { return ReadWholeFile(path); }, path));
      ++corpusFiles;
    }
  }
  // The count covers both folders, so the note appears only when neither has a PNG file; one
  // missing folder passes without a word.
  if (corpusFiles == 0) *corpusNote = "no PNG files under " + corpusDir + ": corpus inputs skipped";
  return inputs;
}
