// The soak: a long run of decodes through the module, loaded as the shell
// host loads it, checked at the end for heap, descriptors, mappings and GDI
// objects left behind, each decode's peak heap held against its output, and
// eight threads decoding the same files at once with the same results.
//
// The host's check command goes through a folder of the inputs over and over
// with a report, holding one picture at a time.
//
// VX_SOAK_FILES sets the number of decodes of the run (default 2,000), also
// the files of the check, and VX_SOAK_THREAD_FILES the decodes of each of the
// eight threads (default 300); the long form (CTest's soak_long, with
// VX_SOAK_LONG) runs 100,000 and 5,000.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "CheckOutput.h"
#include "FileList.h"
#include "FilterCall.h"
#include "ModuleHost.h"
#include "PictureWriter.h"
#include "ReportFolder.h"
#include "ReportPage.h"
#include "ReportRecords.h"
#include "SoakFixture.h"
#include "SoakInputs.h"
#include "ThemeCheck.h"
#include "Win32Api.h"
#include "support/DecodeOutcome.h"
#include "support/HeapCounter.h"
#include "support/PictureDigest.h"
#include "support/TempDir.h"
#include "support/TestHost.h"
#include "vxapi.h"

namespace {

using soak::ExpectUnchanged;
using soak::Load;
using soak::Resources;
using soak::Result;
using soak::Snapshot;
using Soak = soak::Soak;

// A decode's bound on heap beyond the bitmap it returns: libpng's working
// memory and the block a small file is read into.
constexpr int64_t kHeapSlack = int64_t{1} << 20;

int64_t FromEnvironment(const char* name, int64_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoll(value) : fallback;
}

int64_t FileBytes(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
}

// What a PNG decode may hold besides, where it inflates the image data ahead
// of libpng: the inflated rows, at most the picture plus a byte a row, and
// the compressed data gathered from several chunks, at most the file.
int64_t InflatedAheadBytes(const Result& result, int64_t fileBytes) {
  return result.pixelBytes + result.height + fileBytes;
}

TEST_F(Soak, ManyDecodesThroughTheModuleLeaveNothingBehind) {
  const int64_t files = FromEnvironment("VX_SOAK_FILES", 2000);
  int64_t mismatches = 0, worstExcess = INT64_MIN;
  size_t worstExcessInput = 0;
  // The fastest of each input's decodes: the others may have waited for the
  // processor.
  std::vector<double> fastest(m_Inputs.size(), 1e300);
  std::vector<int64_t> pictureBytes(m_Inputs.size(), 0);
  std::vector<bool> overBound(m_Inputs.size(), false);
  const Resources before = Snapshot(m_Dir.Path());
  for (int64_t i = 0; i < files; ++i) {
    const size_t k = static_cast<size_t>(i) % m_Inputs.size();
    CHeapCounter::ResetPeak();
    const int64_t heapBefore = CHeapCounter::InUse();
    const auto start = std::chrono::steady_clock::now();
    const Result result = Load(m_Filter, m_Inputs[k].path);
    const double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (!(result == m_Expected[k]) && mismatches++ < 10)
      ADD_FAILURE() << m_Inputs[k].name << " gave " << Describe(result) << ", first "
                    << Describe(m_Expected[k]);
    if (CHeapCounter::Exact()) {
      const int64_t excess = CHeapCounter::Peak() - heapBefore - result.outputBytes;
      if (excess > worstExcess) worstExcess = excess, worstExcessInput = k;
      const int64_t bound = kHeapSlack + InflatedAheadBytes(result, FileBytes(m_Inputs[k].path));
      if (excess > bound && !overBound[k]) {
        overBound[k] = true;
        ADD_FAILURE() << m_Inputs[k].name << ": peak heap " << excess
                      << " bytes beyond its output of " << result.outputBytes << ", bound "
                      << bound;
      }
    }
    fastest[k] = std::min(fastest[k], ns);
    pictureBytes[k] = result.pixelBytes;
  }
  ExpectUnchanged(before, Snapshot(m_Dir.Path()));
  EXPECT_EQ(mismatches, 0);

  // Time per byte of input and of picture, each decode charged 4 KiB more for
  // its fixed work (opening, mapping, setting up): bounded when every decode
  // is linear in its sizes.
  size_t slowest = 0, costliest = 0;
  double worstCost = 0;
  for (size_t k = 0; k < m_Inputs.size() && k < static_cast<size_t>(files); ++k) {
    if (fastest[k] > fastest[slowest]) slowest = k;
    const double cost =
        fastest[k] / static_cast<double>(FileBytes(m_Inputs[k].path) + pictureBytes[k] + 4096);
    if (cost > worstCost) worstCost = cost, costliest = k;
  }
  std::printf("soak: %lld decodes of %zu inputs\n", static_cast<long long>(files), m_Inputs.size());
  std::printf("soak: slowest input %s, %.0f us\n", m_Inputs[slowest].name.c_str(),
              fastest[slowest] / 1000);
  std::printf("soak: costliest input per byte %s, %.1f ns per byte of file and picture\n",
              m_Inputs[costliest].name.c_str(), worstCost);
  if (CHeapCounter::Exact()) {
    std::printf("soak: largest peak heap beyond the output %lld bytes (%s)\n",
                static_cast<long long>(worstExcess), m_Inputs[worstExcessInput].name.c_str());
  } else {
    std::printf("soak: peak heap not measured (a sanitizer's or valgrind's allocator)\n");
  }
}

// Eight threads decode perThread files each, every thread starting elsewhere
// in the set so that different kinds are decoded at the same moment. Returns
// how many results differed from the first ones; first gets the first input
// that did.
int64_t DecodeOnEightThreads(VX_IMAGE_FILTER filter, const std::vector<soak::Input>& inputs,
                             const std::vector<Result>& expected, int64_t perThread,
                             int64_t* first) {
  std::atomic<int64_t> mismatches{0};
  std::atomic<int64_t> firstMismatch{-1};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int64_t i = 0; i < perThread; ++i) {
        const size_t k = static_cast<size_t>(i + t * 7) % inputs.size();
        if (!(Load(filter, inputs[k].path) == expected[k])) {
          ++mismatches;
          int64_t none = -1;
          firstMismatch.compare_exchange_strong(none, static_cast<int64_t>(k));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  *first = firstMismatch.load();
  return mismatches.load();
}

TEST_F(Soak, EightThreadsDecodeTheSameFilesAlike) {
  const int64_t perThread = FromEnvironment("VX_SOAK_THREAD_FILES", 300);
  int64_t first = -1;
  // A first round lets the C library set up what it keeps for threads
  // (stacks, arenas), which outlives them.
  EXPECT_EQ(DecodeOnEightThreads(m_Filter, m_Inputs, m_Expected, 20, &first), 0);
  const Resources before = Snapshot(m_Dir.Path(), false);
  const int64_t mismatches =
      DecodeOnEightThreads(m_Filter, m_Inputs, m_Expected, perThread, &first);
  EXPECT_EQ(mismatches, 0) << "first: " << (first >= 0 ? m_Inputs[first].name : "");
  ExpectUnchanged(before, Snapshot(m_Dir.Path(), false));
}

// Standard output goes nowhere while this lives.
class QuietOutput {
 public:
  QuietOutput() : m_Saved(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    close(nowhere);
  }
  ~QuietOutput() {
    std::fflush(stdout);
    dup2(m_Saved, STDOUT_FILENO);
    close(m_Saved);
  }
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  int m_Saved;
};

// The check of a theme of many files, with its report: the names and the
// report's records grow with the files, the pictures do not: one bitmap is
// alive at a time, and the report's pictures wait to be written in a few
// batches of bounded size (CPictureWriter), so the peak heap stays within
// the largest picture, the most a decode may hold besides, those batches
// and the writers' own buffers; nothing is left behind, and pictures of the
// same pixels share one file.
TEST_F(Soak, CheckingManyFilesHoldsOnePictureAtATime) {
  const int64_t files = FromEnvironment("VX_SOAK_FILES", 2000);
  const std::string theme = m_Dir.File("theme");
  std::filesystem::create_directory(theme);
  std::vector<size_t> regular;  // the inputs that are files (some are missing, or folders)
  for (size_t k = 0; k < m_Inputs.size(); ++k) {
    if (std::filesystem::is_regular_file(m_Inputs[k].path)) regular.push_back(k);
  }
  int64_t largest = 0, all = 0, largestExtra = 0;
  std::set<std::tuple<int32_t, int32_t, uint32_t>> pictures;  // size and digest
  for (int64_t i = 0; i < files; ++i) {
    const size_t k = regular[static_cast<size_t>(i) % regular.size()];
    const Result& expected = m_Expected[k];
    if (expected.code == 0) pictures.emplace(expected.width, expected.height, expected.digest);
    char name[32];
    std::snprintf(name, sizeof name, "/%06lld.png", static_cast<long long>(i));
    std::filesystem::copy_file(m_Inputs[k].path, theme + name);
    largest = std::max(largest, m_Expected[k].outputBytes);
    largestExtra =
        std::max(largestExtra, InflatedAheadBytes(m_Expected[k], FileBytes(m_Inputs[k].path)));
    all += m_Expected[k].outputBytes;
  }
  const auto checkWithReport = [&](const std::string& name) {
    QuietOutput quiet;
    CFileList list;
    list.Add(theme);
    CReportFolder folder(m_Dir.File(name), false);
    std::string error, note;
    ASSERT_TRUE(folder.Open(&error)) << error;
    CReportRecords report(folder.Scratch());
    const CCheckOutput output(CCheckOutput::Format::Lines, false);
    CThemeCheck check(false, output, &report);
    EXPECT_TRUE(check.Run(list.Entries(), &error)) << error;
    EXPECT_TRUE(report.Finish(&error)) << error;
    EXPECT_TRUE(CReportPage(folder.Scratch(), report).Write({theme}, check.Tally(), &error))
        << error;
    EXPECT_TRUE(folder.Commit(&note, &error)) << error;
  };
  // Once before, so that what starting the writers' threads sets up for
  // good (the thread table, the C library's stacks and arenas) is there
  // before the count.
  checkWithReport("warm-up");
  const Resources before = Snapshot(m_Dir.Path(), false);
  CHeapCounter::ResetPeak();
  checkWithReport("report");
  ExpectUnchanged(before, Snapshot(m_Dir.Path(), false));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_Dir.File("report/pictures")),
                          std::filesystem::directory_iterator()),
            static_cast<std::ptrdiff_t>(pictures.size()));
  if (CHeapCounter::Exact()) {
    const int64_t peak = CHeapCounter::Peak() - before.heap;
    std::printf("check soak: %lld files, peak heap %lld bytes; largest picture %lld, all %lld\n",
                static_cast<long long>(files), static_cast<long long>(peak),
                static_cast<long long>(largest), static_cast<long long>(all));
    // Each batch within twice the larger of its bound and a picture.
    const int64_t batches = int64_t{CPictureWriter::kWriters + 1} * 2 *
                            std::max<int64_t>(CPictureWriter::kBatchBytes, largest);
    EXPECT_LE(peak, largest + largestExtra + batches + 4 * kHeapSlack);
  }
}

}  // namespace
