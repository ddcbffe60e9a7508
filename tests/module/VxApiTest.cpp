// The shell's filter table: registration by extension without regard to
// case, the results of adding and removing, and the look-ups of the host.
#include <gtest/gtest.h>

#include <vector>

#include "support/Threads.h"
#include "vxapi.h"

namespace {

HBITMAP WINAPI FirstFilter(int32_t, const char*) { return nullptr; }
HBITMAP WINAPI SecondFilter(int32_t, const char*) { return nullptr; }

TEST(FilterTable, AddAndRemoveReportWhetherThePairWasThere) {
  EXPECT_EQ(AddImageFilter("tst", FirstFilter), 1);
  EXPECT_EQ(AddImageFilter("TST", FirstFilter), 0);  // the same pair
  EXPECT_EQ(FindImageFilter("Tst"), FirstFilter);
  EXPECT_EQ(RemoveImageFilter("tst", SecondFilter), 0);  // never added
  EXPECT_EQ(RemoveImageFilter("tSt", FirstFilter), 1);
  EXPECT_EQ(RemoveImageFilter("tst", FirstFilter), 0);
  EXPECT_EQ(FindImageFilter("tst"), nullptr);
}

TEST(FilterTable, RefusesMissingArguments) {
  EXPECT_EQ(AddImageFilter(nullptr, FirstFilter), 0);
  EXPECT_EQ(AddImageFilter("", FirstFilter), 0);
  EXPECT_EQ(AddImageFilter("tst", nullptr), 0);
  EXPECT_EQ(RemoveImageFilter(nullptr, FirstFilter), 0);
  EXPECT_EQ(FindImageFilter(nullptr), nullptr);
  EXPECT_EQ(FindImageFilter(""), nullptr);
  EXPECT_EQ(FindImageFilterForFile(nullptr), nullptr);
}

// The latest filter for an extension is found; removing it uncovers the one
// before.
TEST(FilterTable, TheLatestFilterForAnExtensionWins) {
  ASSERT_EQ(AddImageFilter("tst", FirstFilter), 1);
  ASSERT_EQ(AddImageFilter("tst", SecondFilter), 1);
  EXPECT_EQ(FindImageFilter("tst"), SecondFilter);
  EXPECT_EQ(RemoveImageFilter("tst", SecondFilter), 1);
  EXPECT_EQ(FindImageFilter("tst"), FirstFilter);
  EXPECT_EQ(RemoveImageFilter("tst", FirstFilter), 1);
}

TEST(FilterTable, FindsTheFilterForAFileByItsExtension) {
  ASSERT_EQ(AddImageFilter("tst", FirstFilter), 1);
  struct Case {
    const char* path;
    VX_IMAGE_FILTER filter;
  };
  const Case cases[] = {
      {"picture.tst", FirstFilter},
      {"/some/dir/PICTURE.TST", FirstFilter},
      {"archive.tar.tst", FirstFilter},
      {"dir\\picture.tst", FirstFilter},
      {"picture.tst.bak", nullptr},
      {"picture", nullptr},
      {"dir.tst/picture", nullptr},
      {"picture.", nullptr},
      {"tst", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(FindImageFilterForFile(c.path), c.filter) << c.path;
  EXPECT_EQ(RemoveImageFilter("tst", FirstFilter), 1);
}

// Threads adding, looking up and removing at once leave the table whole.
TEST(FilterTable, IsSafeAcrossThreads) {
  const char* extensions[] = {"t0", "t1", "t2", "t3"};
  threads::RunOnThreads(4, [&extensions](int t) {
    for (int i = 0; i < 2000; ++i) {
      EXPECT_EQ(AddImageFilter(extensions[t], FirstFilter), 1);
      EXPECT_EQ(FindImageFilter(extensions[t]), FirstFilter);
      EXPECT_EQ(RemoveImageFilter(extensions[t], FirstFilter), 1);
    }
  });
  for (const char* extension : extensions) EXPECT_EQ(FindImageFilter(extension), nullptr);
}

}  // namespace
