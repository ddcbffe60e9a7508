// The built module with VXIMPPNG_TRACE set as a shell user sets it: read once
// when the module starts, then every decode traced (not only the first,
// although each decode ends by clearing the decoders' trace settings), and
// nothing traced when the value is missing or bad.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FilterCall.h"
#include "ModuleHost.h"
#include "TextException.h"
#include "TraceSwitch.h"
#include "Win32Api.h"
#include "module/Fixtures.h"
#include "support/DecoderErrorText.h"
#include "support/TestHost.h"
#include "vxapi.h"

namespace {

const std::string kModulePath = VX_MODULE_FILE;

// Sets VXIMPPNG_TRACE for this process (null: removes it).
void SetTraceVariable(const char* value) {
  testhost::SetEnvironment(CTraceSwitch::kVariable, value);
}

// Runs with the process in another current folder, and back afterwards.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& path) : m_saved(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentFolder() { std::filesystem::current_path(m_saved); }

 private:
  std::filesystem::path m_saved;
};

// The module loaded and started as the shell does, its filter, and at the
// end stopped and unloaded. The variable is reset when the module has
// started, so that only what the module read at start can matter.
class StartedModule {
 public:
  explicit StartedModule(const char* traceValue) : m_host(0) {
    SetTraceVariable(traceValue);
    std::string error;
    const bool loaded = m_host.Load(kModulePath, &error);
    SetTraceVariable(nullptr);
    if (loaded) m_filter = FindImageFilter("png");
  }
  StartedModule(const StartedModule&) = delete;
  StartedModule& operator=(const StartedModule&) = delete;

  bool Ready() const { return m_filter != nullptr; }

  // Decodes the file through the filter; the exception's code, 0 on success.
  int32_t Decode(const std::string& path) const {
    const FilterResult result = CallImageFilter(m_filter, path.c_str());
    if (result.outcome == VX_FILTER_DECODED) {
      DeleteObject(result.bitmap);
      return 0;
    }
    return result.outcome == VX_FILTER_FAILED ? result.code : -1;
  }

 private:
  CModuleHost m_host;  // stops and unloads the module at the end
  VX_IMAGE_FILTER m_filter = nullptr;
};

std::string Banner(const std::string& path) { return "--- Decoding file " + path + ". ---\n"; }

// A PNG file, a bitmap and a text file, decoded in that order.
struct Inputs {
  std::string png, bitmap, text;
  explicit Inputs(const TempDir& dir)
      : png(fixtures::WritePng(dir, "picture.png")),
        bitmap(dir.Write("picture.bmp", fixtures::Bitmap24())),
        text(dir.Write("note.png", fixtures::Text())) {}
};

void DecodeAll(const StartedModule& module, const Inputs& inputs) {
  EXPECT_EQ(module.Decode(inputs.png), 0);
  EXPECT_EQ(module.Decode(inputs.bitmap), 0);
  EXPECT_EQ(module.Decode(inputs.text), DERR_UNRECOGNISED);
}

// What the log of the three decodes holds at one level: for each decode, in
// order, the lines its banner starts; at level 1 nothing else.
struct LevelCase {
  const char* name;
  const char* level;
  const char* pngLines;
  const char* bitmapLines;
  bool nothingElse;
};

class ModuleTraceLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(ModuleTraceLevel, TracesEveryDecodeAfterItsBanner) {
  const LevelCase& c = GetParam();
  TempDir dir;
  const Inputs inputs(dir);
  const std::string log = dir.File("trace.log");
  {
    StartedModule module((std::string(c.level) + "," + log).c_str());
    ASSERT_TRUE(module.Ready());
    DecodeAll(module, inputs);
  }
  const std::string text = ReadTextLines(log);
  const std::string decodes[] = {Banner(inputs.png) + c.pngLines,
                                 Banner(inputs.bitmap) + c.bitmapLines,
                                 Banner(inputs.text) + DecoderErrorText(kUnknownFileTypeText)};
  size_t from = 0;
  for (const std::string& lines : decodes) {
    const size_t at = text.find(lines, from);
    ASSERT_NE(at, std::string::npos) << "no " << lines << "after " << from << " in\n" << text;
    from = at + lines.size();
  }
  if (c.nothingElse) {
    EXPECT_EQ(text, decodes[0] + decodes[1] + decodes[2]);
  }
}

const LevelCase kLevels[] = {
    {"Banners", "1", "", "", true},
    {"Progress", "3", "PNG file recognized.\n", "Windows bitmap recognized.\n", false},
};

INSTANTIATE_TEST_SUITE_P(Levels, ModuleTraceLevel, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a path the log is vximppng.log in the folder that was current when
// the module started, even after the shell has moved on to another.
TEST(ModuleTrace, TheDefaultFileIsInTheFolderCurrentAtStart) {
  TempDir dir, later;
  const Inputs inputs(dir);
  CurrentFolder atStart(dir.Path());
  StartedModule module("0");
  ASSERT_TRUE(module.Ready());
  CurrentFolder moved(later.Path());
  EXPECT_EQ(module.Decode(inputs.png), 0);
  EXPECT_EQ(module.Decode(inputs.text), DERR_UNRECOGNISED);
  EXPECT_EQ(ReadTextLines(dir.File(CTraceSwitch::kDefaultFile)),
            DecoderErrorText(kUnknownFileTypeText));
  EXPECT_FALSE(std::filesystem::exists(later.File(CTraceSwitch::kDefaultFile)));
}

// A missing or bad value traces nothing and changes nothing else; so does a
// value set only after the module started.
TEST(ModuleTrace, AMissingOrBadValueTracesNothing) {
  for (const char* value : {static_cast<const char*>(nullptr), "", "on", "3,", ",x.log", "3x"}) {
    SCOPED_TRACE(value != nullptr ? value : "(not set)");
    TempDir dir;
    const Inputs inputs(dir);
    CurrentFolder current(dir.Path());
    StartedModule module(value);
    ASSERT_TRUE(module.Ready());
    SetTraceVariable(("1," + dir.File("late.log")).c_str());
    DecodeAll(module, inputs);
    SetTraceVariable(nullptr);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, 3u) << "a log was written";
  }
}

}  // namespace
