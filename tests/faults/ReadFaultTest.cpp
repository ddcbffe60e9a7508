// Reading a small file: a read refused where a view is not, a block that
// cannot be had, and a file that comes up short.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "FaultSupport.h"
#include "InputSource.h"
#include "support/AllocationSeam.h"
#include "support/HeapCounter.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

namespace {

TEST(ReadFault, ARefusedReadOrMissingBlockIsMappedInsteadAndAShortReadFails) {
  struct Case {
    const char* name;
    std::function<void()> arm;
    int32_t code;  // of Open; 0: opened, by mapping the file
  } cases[] = {
      // Win32 refuses to read a range another process has locked; a view of
      // it reads regardless.
      {"locked range", [] { seam::FailNextRead(ERROR_LOCK_VIOLATION); }, 0},
      {"no memory for the block", [] { CHeapCounter::FailFrom(1, false); }, 0},
      // The file shrank after its size was taken.
      {"short read", [] { seam::ShortenNextRead(1); }, DERR_FILE_ACCESS},
  };
  TempDir dir;
  const std::string path = dir.Write("picture.bmp", faults::Bitmap(24, 5, 3));
  const faults::Outcome expected = faults::DecodePath(path);
  ASSERT_EQ(expected.code, 0) << expected.text;
  const int handles = testhost::OpenHandleCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMappedFileSource source;
    c.arm();
    const int32_t result = source.Open(path.c_str());
    CHeapCounter::FailFrom(0, false);
    ASSERT_EQ(result, c.code);
    if (result == 0) {
      EXPECT_EQ(source.m_pBuffer, nullptr);
      EXPECT_EQ(testhost::MappingsOf(path), 1);
      const faults::Outcome decoded = faults::DecodeSource(&source);
      EXPECT_EQ(decoded.code, 0) << decoded.text;
      EXPECT_EQ(decoded.digest, expected.digest);
    }
    source.Close();
    EXPECT_EQ(testhost::MappingsOf(path), 0);
    EXPECT_EQ(testhost::OpenHandleCount(), handles);
  }
}

}  // namespace
