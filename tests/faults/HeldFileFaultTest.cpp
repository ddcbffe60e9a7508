// Files that change under the decoder: truncated by another process while a
// view of them is held, shrinking and growing while they are being opened,
// deleted or replaced between decodes or while held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "FaultSupport.h"
#include "InputSource.h"
#include "support/DecoderErrorText.h"
#include "support/TempDir.h"
#include "support/TestHost.h"
#include "support/posix/ProcessMaps.h"

namespace {

using faults::Bitmap;
using faults::DecodePath;
using faults::DecodeSource;
using faults::Outcome;

void ExpectSamePicture(const Outcome& actual, const Outcome& expected) {
  EXPECT_EQ(actual.code, 0) << actual.text;
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  EXPECT_EQ(actual.digest, expected.digest);
}

// Runs action in another process and waits for it.
void InAnotherProcess(void (*action)(const char*), const std::string& path) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    action(path.c_str());
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
}

TEST(HeldFile, TruncatedByAnotherProcessReadsAsZerosAndFailsCleanly) {
  TempDir dir;
  const std::vector<uint8_t> bytes = faults::MappedBitmap();
  const std::string path = dir.Write("picture.bmp", bytes);

  CMappedFileSource source;
  ASSERT_EQ(source.Open(path.c_str()), 0);
  InAnotherProcess([](const char* p) { (void)!truncate(p, 0); }, path);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  ASSERT_EQ(st.st_size, 0);

  // The pages of the view have vanished with the file's bytes: each reads as
  // zeros, to the end of the view's last page, instead of raising SIGBUS.
  ASSERT_EQ(source.m_Size, static_cast<int32_t>(bytes.size()));
  const size_t page = testhost::PageSize();
  for (size_t i = 0; i < bytes.size() || i % page != 0; ++i) ASSERT_EQ(source.m_pData[i], 0) << i;
  EXPECT_EQ(DecodeSource(&source).code, DERR_UNRECOGNISED);  // no "BM" any more
  source.Close();

  EXPECT_EQ(DecodePath(path).code, DERR_FILE_ACCESS);  // empty now
}

// Opens the file again and again while another process shrinks it to one
// byte and grows it back: every open either fails with the access code or
// gives a block of one of the two sizes that can be read to its end.
void ExpectSourcesWithinTheirBlock(const std::vector<uint8_t>& bytes) {
  TempDir dir;
  const std::string path = dir.Write("picture.bmp", bytes);
  // Another process that ignores share modes shrinks the file to one byte
  // and grows it again, without pause, until the test ends (or, should the
  // test die, with it, and after a minute at most).
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int fd = open(path.c_str(), O_WRONLY);
    for (const time_t end = time(nullptr) + 60; time(nullptr) < end;) {
      for (int i = 0; i < 1000; ++i) {
        (void)!ftruncate(fd, 1);
        (void)!ftruncate(fd, static_cast<off_t>(bytes.size()));
      }
    }
    _exit(0);
  }
  const faults::KillOnExit stop{child};
  int opened = 0;
  for (int i = 0; i < 3000; ++i) {
    CMappedFileSource source;
    const int32_t result = source.Open(path.c_str());
    if (result != 0) {
      ASSERT_EQ(result, DERR_FILE_ACCESS) << "iteration " << i;
      continue;
    }
    ++opened;
    if (source.m_pBuffer == nullptr) {
      ASSERT_LE(static_cast<uint64_t>(source.m_Size), testhost::MappingsNaming(path).bytes)
          << "iteration " << i;
    }
    ASSERT_TRUE(source.m_Size == 1 || source.m_Size == static_cast<int32_t>(bytes.size()))
        << "iteration " << i << ": " << source.m_Size;
    volatile uint8_t last = 0;
    for (int32_t k = 0; k < source.m_Size; ++k) last = source.m_pData[k];  // never faults
    (void)last;
  }
  EXPECT_GT(opened, 0);
}

// Read or mapped, a source holds exactly the bytes it was given, or the open
// fails with the access code.
TEST(HeldFile, ASourceNeverReachesBeyondItsBlockWhileTheFileChangesSize) {
  for (const std::vector<uint8_t>& bytes : {Bitmap(24, 64, 64), faults::MappedBitmap()}) {
    SCOPED_TRACE(bytes.size());
    ExpectSourcesWithinTheirBlock(bytes);
  }
}

TEST(HeldFile, DeletedOrReplacedWhileHeldStillDecodesAsOpened) {
  TempDir dir;
  const std::string path = dir.Write("picture.bmp", Bitmap(24, 5, 3, 1));
  const Outcome expected = DecodePath(path);
  ASSERT_EQ(expected.code, 0) << expected.text;
  struct Case {
    const char* name;
    void (*change)(const TempDir&, const std::string&);
  } cases[] = {
      {"deleted", [](const TempDir&, const std::string& p) { unlink(p.c_str()); }},
      {"replaced",
       [](const TempDir& d, const std::string& p) {
         rename(d.Write("other.bmp", Bitmap(24, 2, 2, 9)).c_str(), p.c_str());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("picture.bmp", Bitmap(24, 5, 3, 1));
    CMappedFileSource source;
    ASSERT_EQ(source.Open(path.c_str()), 0);
    c.change(dir, path);
    ExpectSamePicture(DecodeSource(&source), expected);
  }
}

TEST(FileBetweenDecodes, VanishedOrReplacedFileIsTakenAsItIsNow) {
  TempDir dir;
  const std::string path = dir.Write("picture.bmp", Bitmap(24, 5, 3, 1));
  ASSERT_EQ(DecodePath(path).code, 0);

  unlink(path.c_str());
  const Outcome vanished = DecodePath(path);
  EXPECT_EQ(vanished.code, DERR_OPEN_FAILED);
  EXPECT_EQ(vanished.text, OpeningFailedText(path));

  dir.Write("picture.bmp", Bitmap(24, 5, 3, 1));
  const Outcome before = DecodePath(path);
  ASSERT_EQ(before.code, 0) << before.text;
  rename(dir.Write("new.bmp", Bitmap(24, 7, 2, 5)).c_str(), path.c_str());
  const Outcome after = DecodePath(path);
  ASSERT_EQ(after.code, 0) << after.text;
  EXPECT_EQ(after.width, 7);
  EXPECT_EQ(after.height, 2);
  EXPECT_NE(after.digest, before.digest);

  rename(dir.Write("text.bmp", "not a picture at all").c_str(), path.c_str());
  EXPECT_EQ(DecodePath(path).code, DERR_UNRECOGNISED);
}

}  // namespace
