// A small theme folder for the check command's tests, written by the test:
// pictures it decodes (with and without alpha, a bitmap named .png, one in a
// subfolder), files it refuses (cut short, a JPEG, text: each with its
// note), a file no filter is registered for, an empty folder and a link back
// up the tree.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ShellRun.h"
#include "module/Fixtures.h"
#include "support/BytePacking.h"
#include "support/TempDir.h"

namespace fixtures {

struct ThemeFile {
  std::string name;  // below the theme folder
  Bytes bytes;
  std::string line;     // what check prints after "PATH: "; empty: the file is skipped
  std::string lineAll;  // the same with --all
  int width = 0;        // a decoded picture: its size and pixels (RGBA, top row first)
  int height = 0;
  Bytes rgba;
  std::string linkTo;  // not empty: a link to this folder, not a file
  std::string note;    // after the line's "; ": what the file's bytes tell of a failure
};

// A 2 × 2 picture whose one pixel lets the background through barely.
inline Bytes NearlyOpaqueRgba() {
  Bytes rgba = SolidRgba(2, 2, 90, 160, 30, 255);
  rgba[7] = 254;
  return rgba;
}

// The theme's files in the order check goes through them: byte order of the
// names, so "Wallpaper.png" comes before "alpha.png", and the subfolder's
// files where "icons" falls.
inline std::vector<ThemeFile> ThemeFiles() {
  const Bytes wallpaper = SolidRgba(4, 4, 20, 40, 200, 255);
  const Bytes picture = PngBytes(kPngWidth, kPngHeight, PngRgba());
  const std::string unknown = ErrorLine(DERR_UNRECOGNISED, DecoderErrorText(kUnknownFileTypeText));
  const std::string unsupported =
      ErrorLine(DERR_UNSUPPORTED, DecoderErrorText(kTypeNotCompiledText));
  const std::string cut = ErrorLine(DERR_FORMAT, DecoderErrorText(kPngReadErrorText));
  const auto decoded = [](const std::string& name, const Bytes& bytes, int width, int height,
                          const Bytes& rgba, const std::string& line) {
    return ThemeFile{name, bytes, line, line, width, height, rgba, "", ""};
  };
  const auto refused = [](const std::string& name, const Bytes& bytes, const std::string& line,
                          const std::string& lineAll, const std::string& note) {
    return ThemeFile{name, bytes, line, lineAll, 0, 0, {}, "", note};
  };
  const std::string decodes = "; the filter decodes only PNG files and Windows bitmaps";
  const std::string text =
      "the file is text, beginning \"This is a plain text file, not an image.\"" + decodes;
  return {
      // An RGBA PNG whose every alpha byte is 255 is opaque.
      decoded("Wallpaper.png", PngBytes(4, 4, wallpaper), 4, 4, wallpaper, "4 x 4, 32 bpp, opaque"),
      decoded("alpha.png", picture, kPngWidth, kPngHeight, PngRgba(), "3 x 2, 32 bpp, alpha"),
      decoded("bitmap.PNG", Bitmap24(), 2, 2, Bitmap24Rgba(), "2 x 2, 32 bpp, opaque"),
      refused("cut.png", Bytes(picture.begin(), picture.begin() + 60), cut, cut,
              "the file ends after 60 bytes, inside the IDAT chunk (image data) at byte 33, "
              "which needs " +
                  std::to_string(33 + 12 + GetBe32(&picture[33]))),
      decoded("icons/nearly.png", PngBytes(2, 2, NearlyOpaqueRgba()), 2, 2, NearlyOpaqueRgba(),
              "2 x 2, 32 bpp, alpha"),
      // A link back up the tree: never walked, never opened.
      ThemeFile{"icons/up", {}, "", "skipped: a link to a folder, not opened", 0, 0, {}, "..", ""},
      refused("notes.txt", Text(), "", unknown, text),
      refused("photo.png", Jpeg(), unsupported, unsupported,
              "the file is a JPEG picture" + decodes),
      refused("readme.png", Text(), unknown, unknown, text),
  };
}

// Writes the files under dir/folder, with an empty subfolder "empty", and
// the links (a link "icons/up" to the theme folder itself must not be
// followed: the walk would never end); returns the theme folder's path.
inline std::string WriteTheme(const TempDir& dir, const std::vector<ThemeFile>& files,
                              const std::string& folder = "theme") {
  std::filesystem::create_directories(dir.File(folder + "/icons"));
  std::filesystem::create_directories(dir.File(folder + "/empty"));
  for (const ThemeFile& file : files) {
    if (file.linkTo.empty()) {
      dir.Write(folder + "/" + file.name, file.bytes);
    } else {
      std::filesystem::create_directory_symlink(file.linkTo, dir.File(folder + "/" + file.name));
    }
  }
  return dir.File(folder);
}

}  // namespace fixtures
