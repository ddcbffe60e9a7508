// The built module as the shell drives it: loading, starting, decoding
// through the registered filter, stopping and unloading within this process.
#include <gtest/gtest.h>

#include <string>

#include "FilterCall.h"
#include "Fixtures.h"
#include "ModuleLoader.h"
#include "TextException.h"
#include "Win32Api.h"
#include "support/DecoderErrorText.h"
#include "support/TestHost.h"
#include "vxapi.h"

namespace {

const std::string kModulePath = VX_MODULE_FILE;

DWORD LiveGdiObjects() { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); }

// The section behind a bitmap handle.
bool ReadSection(HBITMAP bitmap, DIBSECTION* section) {
  return GetObjectA(bitmap, sizeof *section, section) == static_cast<int>(sizeof *section);
}

// Runs the filter for path and returns the CTextException it raised (code 0
// when it raised none). Catching it here proves that the exception thrown in
// the module is recognised by type in the host.
CTextException FilterFailure(VX_IMAGE_FILTER filter, const std::string& path) {
  const FilterResult result = CallImageFilter(filter, path.c_str());
  if (result.outcome == VX_FILTER_DECODED) DeleteObject(result.bitmap);
  if (result.outcome != VX_FILTER_FAILED) return CTextException(0, "no failure");
  return CTextException(result.code, result.text.c_str());
}

// One module lifetime, as the shell lives it: load, start, decode, stop,
// unload.
void LoadDecodeUnload(const TempDir& dir) {
  const DWORD gdiAtStart = LiveGdiObjects();
  std::string error;
  void* module = OpenModule(kModulePath, &error);
  ASSERT_NE(module, nullptr) << error;
  auto init = reinterpret_cast<VX_INIT_MODULE>(ModuleExport(module, "initModule"));
  auto quit = reinterpret_cast<VX_QUIT_MODULE>(ModuleExport(module, "quitModule"));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(quit, nullptr);

  const uint8_t record[VX_SHELL_RECORD_SIZE] = {};
  EXPECT_EQ(init(1, 2, record), 0);
  const VX_IMAGE_FILTER filter = FindImageFilter("png");
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(FindImageFilter("PNG"), filter);

  // A PNG file: a 32-bit bottom-up section of its pixels.
  HBITMAP bitmap = filter(0, fixtures::WritePng(dir, "picture.png").c_str());
  ASSERT_NE(bitmap, nullptr);
  DIBSECTION section;
  ASSERT_TRUE(ReadSection(bitmap, &section));
  EXPECT_EQ(section.dsBmih.biWidth, fixtures::kPngWidth);
  EXPECT_EQ(section.dsBmih.biHeight, fixtures::kPngHeight);
  EXPECT_EQ(section.dsBmih.biBitCount, 32);
  const uint8_t* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
  EXPECT_EQ(fixtures::Bytes(bits, bits + 4 * fixtures::kPngWidth * fixtures::kPngHeight),
            fixtures::PngSectionBytes());
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(LiveGdiObjects(), gdiAtStart);  // the caller's bitmap was all there was

  // A failure leaves the module as a CTextException and leaves nothing behind.
  const CTextException failure = FilterFailure(filter, dir.Write("note.png", fixtures::Text()));
  EXPECT_EQ(failure.GetCode(), DERR_UNRECOGNISED);
  EXPECT_EQ(failure.GetText(), DecoderErrorText(kUnknownFileTypeText));
  EXPECT_EQ(LiveGdiObjects(), gdiAtStart);

  EXPECT_EQ(quit(), 1);  // the pair was registered
  EXPECT_EQ(FindImageFilter("png"), nullptr);
  EXPECT_EQ(quit(), 0);  // and now it is not
  EXPECT_TRUE(CloseModule(module));
  EXPECT_FALSE(testhost::IsModuleLoaded(kModulePath)) << "the module stayed loaded";
}

TEST(ModuleLifetime, LoadDecodeUnloadTwice) {
  TempDir dir;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    LoadDecodeUnload(dir);
  }
}

// Every refused input fails with its code and text, and no GDI object and no
// bitmap remain.
TEST(ModuleLifetime, RefusalsLeaveNoGdiObject) {
  TempDir dir;
  std::string error;
  void* module = OpenModule(kModulePath, &error);
  ASSERT_NE(module, nullptr) << error;
  auto init = reinterpret_cast<VX_INIT_MODULE>(ModuleExport(module, "initModule"));
  auto quit = reinterpret_cast<VX_QUIT_MODULE>(ModuleExport(module, "quitModule"));
  const uint8_t record[VX_SHELL_RECORD_SIZE] = {};
  init(0, 0, record);
  const VX_IMAGE_FILTER filter = FindImageFilter("png");
  ASSERT_NE(filter, nullptr);
  const DWORD gdiAtStart = LiveGdiObjects();
  for (const fixtures::Refusal& refusal : fixtures::Refusals()) {
    SCOPED_TRACE(refusal.name);
    const std::string name = std::string(refusal.name) + ".png";
    const std::string path = refusal.missing ? dir.File(name) : dir.Write(name, refusal.bytes);
    const CTextException failure = FilterFailure(filter, path);
    EXPECT_EQ(failure.GetCode(), refusal.code);
    EXPECT_EQ(failure.GetText(), fixtures::RefusalText(refusal, path));
    EXPECT_EQ(LiveGdiObjects(), gdiAtStart);
  }
  EXPECT_EQ(quit(), 1);
  CloseModule(module);
}

}  // namespace
