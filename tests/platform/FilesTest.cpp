// The file layer: open errors, share modes between openers and processes,
// mappings of empty and short files, per-thread last error.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "support/TempDir.h"
#include "win32.h"

namespace {

HANDLE OpenRead(const std::string& path, DWORD share = FILE_SHARE_READ) {
  return CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenWrite(const std::string& path, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE) {
  return CreateFileA(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Expects the open to fail with the given last error.
void ExpectOpenFails(HANDLE handle, DWORD error) {
  EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), error);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
}

TEST(Files, OpenErrorsCarryTheirWin32Codes) {
  TempDir dir;
  dir.Write("present", "x");
  struct Case {
    std::string path;
    DWORD error;
  } cases[] = {
      {dir.File("missing"), ERROR_FILE_NOT_FOUND},
      {dir.File("no-folder/missing"), ERROR_PATH_NOT_FOUND},
      {dir.File("present/below"), ERROR_PATH_NOT_FOUND},  // a file used as a folder
      {dir.Path(), ERROR_ACCESS_DENIED},                   // a folder is not a file
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ExpectOpenFails(OpenRead(c.path), c.error);
  }
}

TEST(Files, ReadersShareButWritersAreKeptOut) {
  TempDir dir;
  const std::string path = dir.Write("f", "abc");

  HANDLE first = OpenRead(path);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  HANDLE second = OpenRead(path);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  ExpectOpenFails(OpenWrite(path), ERROR_SHARING_VIOLATION);
  CloseHandle(second);
  CloseHandle(first);

  HANDLE writer = OpenWrite(path);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  ExpectOpenFails(OpenRead(path), ERROR_SHARING_VIOLATION);
  // A reader that itself allows writers may join.
  HANDLE tolerant = OpenRead(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_NE(tolerant, INVALID_HANDLE_VALUE);
  CloseHandle(tolerant);
  CloseHandle(writer);
}

TEST(Files, AnotherProcessHoldingTheFileForWritingIsASharingViolation) {
  TempDir dir;
  const std::string path = dir.Write("f", "abc");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HANDLE writer = OpenWrite(path);
    char byte = writer != INVALID_HANDLE_VALUE ? 1 : 0;
    (void)!write(ready[1], &byte, 1);
    (void)!read(release[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  ExpectOpenFails(OpenRead(path), ERROR_SHARING_VIOLATION);
  (void)!write(release[1], &byte, 1);
  int status = 0;
  waitpid(child, &status, 0);
  HANDLE reader = OpenRead(path);  // the child's exit released its share mode
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST(Files, AMappingKeepsWritersOutAfterItsFileHandleIsClosed) {
  TempDir dir;
  const std::string path = dir.Write("f", "abcdef");
  HANDLE file = OpenRead(path);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  CloseHandle(file);
  CloseHandle(mapping);
  ExpectOpenFails(OpenWrite(path), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(std::memcmp(view, "abcdef", 6), 0);
  EXPECT_TRUE(UnmapViewOfFile(view));

  HANDLE writer = OpenWrite(path);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  CloseHandle(writer);
}

TEST(Files, EmptyFileCannotBeMapped) {
  TempDir dir;
  const std::string path = dir.Write("empty", "");
  HANDLE file = OpenRead(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(file, nullptr), 0u);
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
  CloseHandle(file);
}

TEST(Files, ViewReadsZerosPastTheEndToItsLastPage) {
  TempDir dir;
  const std::string path = dir.Write("short", "BM");
  HANDLE file = OpenRead(path);
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(file, &high), 2u);
  EXPECT_EQ(high, 0u);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const auto* view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[0], 'B');
  EXPECT_EQ(view[1], 'M');
  const long page = sysconf(_SC_PAGESIZE);
  for (long i = 2; i < page; ++i) ASSERT_EQ(view[i], 0) << i;
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  CloseHandle(mapping);
  CloseHandle(file);
}

TEST(Files, StaleHandlesAreRefused) {
  TempDir dir;
  HANDLE file = OpenRead(dir.Write("f", "x"));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
}

TEST(Files, LastErrorIsPerThreadAndErrorModeIsPerProcess) {
  SetLastError(1234);
  std::thread other([] {
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(42);
    SetErrorMode(SEM_FAILCRITICALERRORS);
  });
  other.join();
  EXPECT_EQ(GetLastError(), 1234u);
  EXPECT_EQ(SetErrorMode(0), static_cast<UINT>(SEM_FAILCRITICALERRORS));
  EXPECT_EQ(GetErrorMode(), 0u);
}

}  // namespace
