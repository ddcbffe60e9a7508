// The file layer's share modes between processes: a POSIX process made with
// fork keeps another out as a Windows process would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "Win32Api.h"
#include "support/OpenFile.h"
#include "support/TempDir.h"

namespace {

TEST(Files, AnotherProcessHoldingTheFileForWritingIsASharingViolation) {
  TempDir dir;
  const std::string path = dir.Write("f", "abc");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE writer = OpenForWriting(path);
    char byte = writer != INVALID_HANDLE_VALUE ? 1 : 0;
    (void)!write(ready[1], &byte, 1);
    (void)!read(release[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  HANDLE refused = OpenForReading(path);
  EXPECT_EQ(refused, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (refused != INVALID_HANDLE_VALUE) CloseHandle(refused);
  (void)!write(release[1], &byte, 1);
  int status = 0;
  waitpid(child, &status, 0);
  HANDLE reader = OpenForReading(path);  // the child's exit released its share mode
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

}  // namespace
