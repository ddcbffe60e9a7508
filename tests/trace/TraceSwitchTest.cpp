// CTraceSwitch on its own: which values of VXIMPPNG_TRACE turn the trace log
// on, with which level and file, and what applying it does to the decoders'
// settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ImageDecoder.h"
#include "TraceSwitch.h"

namespace {

struct ParseCase {
  const char* value;  // null: the variable is not set
  bool on;
  int32_t level;
  const char* file;  // the file's name relative to the current folder
};

class TraceSwitchParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(TraceSwitchParseTest, TakesTheLevelAndFileOrTurnsOff) {
  const ParseCase& c = GetParam();
  CTraceSwitch traceSwitch;
  EXPECT_EQ(traceSwitch.Parse(c.value), c.on);
  EXPECT_EQ(traceSwitch.IsOn(), c.on);
  if (!c.on) {
    EXPECT_EQ(traceSwitch.Level(), 0);
    EXPECT_EQ(traceSwitch.File(), "");
    return;
  }
  EXPECT_EQ(traceSwitch.Level(), c.level);
  EXPECT_EQ(traceSwitch.File(), std::filesystem::absolute(c.file).string());
}

INSTANTIATE_TEST_SUITE_P(
    Values, TraceSwitchParseTest,
    testing::Values(ParseCase{"3", true, 3, CTraceSwitch::kDefaultFile},
                    ParseCase{"0", true, 0, CTraceSwitch::kDefaultFile},
                    ParseCase{"+1", true, 1, CTraceSwitch::kDefaultFile},
                    ParseCase{"-1", true, -1,
                              CTraceSwitch::kDefaultFile},  // on, but nothing is written
                    ParseCase{"2147483647", true, INT32_MAX, CTraceSwitch::kDefaultFile},
                    ParseCase{"2,trace.txt", true, 2, "trace.txt"},
                    ParseCase{"1,logs/a,b.log", true, 1,
                              "logs/a,b.log"},  // the path is all after the first comma
                    ParseCase{nullptr, false, 0, ""}, ParseCase{"", false, 0, ""},
                    ParseCase{"yes", false, 0, ""}, ParseCase{"3x", false, 0, ""},
                    ParseCase{" 3", false, 0, ""}, ParseCase{"3 ", false, 0, ""},
                    ParseCase{"-", false, 0, ""}, ParseCase{"2147483648", false, 0, ""},
                    ParseCase{"99999999999999999999", false, 0, ""},
                    ParseCase{",trace.txt", false, 0, ""}, ParseCase{"3,", false, 0, ""}));

TEST(TraceSwitch, AnAbsolutePathStaysAsGiven) {
  const std::string path = std::filesystem::absolute("elsewhere/trace.log").string();
  CTraceSwitch traceSwitch;
  ASSERT_TRUE(traceSwitch.Parse(("2," + path).c_str()));
  EXPECT_EQ(traceSwitch.File(), path);
}

// A bad value after a good one leaves the switch off, not as it was.
TEST(TraceSwitch, ABadValueTurnsItOff) {
  CTraceSwitch traceSwitch;
  ASSERT_TRUE(traceSwitch.Parse("3,trace.txt"));
  EXPECT_FALSE(traceSwitch.Parse("three"));
  EXPECT_FALSE(traceSwitch.IsOn());
}

TEST(TraceSwitch, ApplySetsTheSettingsOnlyWhenOn) {
  CTraceSwitch on;
  ASSERT_TRUE(on.Parse("2,trace.txt"));
  on.Apply();
  EXPECT_EQ(CImageDecoder::s_TraceLevel.load(), 2);
  ASSERT_NE(CImageDecoder::s_pTraceFile.load(), nullptr);
  EXPECT_EQ(std::string(CImageDecoder::s_pTraceFile.load()), on.File());

  CTraceSwitch off;
  off.Parse("bad");
  off.Apply();
  EXPECT_EQ(CImageDecoder::s_TraceLevel.load(), 2);
  ASSERT_NE(CImageDecoder::s_pTraceFile.load(), nullptr);
  EXPECT_EQ(std::string(CImageDecoder::s_pTraceFile.load()), on.File());
  CImageDecoder::SetTraceSettings(0, nullptr);
}

}  // namespace
