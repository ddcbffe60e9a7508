// The file layer: open errors, share modes between openers and processes,
// reading, mappings of empty and short files, full path names, per-thread
// last error.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "Win32Api.h"
#include "support/OpenFile.h"
#include "support/TempDir.h"
#include "support/TestHost.h"
#include "support/Threads.h"

namespace {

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
      {dir.Path(), ERROR_ACCESS_DENIED},                  // a folder is not a file
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ExpectOpenFails(OpenForReading(c.path), c.error);
  }
}

TEST(Files, ReadFileReadsOnFromThePositionUntilTheEnd) {
  TempDir dir;
  HANDLE file = OpenForReading(dir.Write("f", "abcdef"));
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char bytes[8] = {};
  DWORD got = 99;
  ASSERT_TRUE(ReadFile(file, bytes, 4, &got, nullptr));
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(bytes, 4), "abcd");
  ASSERT_TRUE(ReadFile(file, bytes, 8, &got, nullptr));  // fewer bytes are left
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(bytes, 2), "ef");
  ASSERT_TRUE(ReadFile(file, bytes, 8, &got, nullptr));  // at the end: nothing, no failure
  EXPECT_EQ(got, 0u);
  CloseHandle(file);
}

TEST(Files, FullPathNamesPutTheCurrentFolderBeforeARelativeName) {
  const char name[] = "vx-relative.log";
  const DWORD needed = GetFullPathNameA(name, 0, nullptr, nullptr);
  ASSERT_GT(needed, sizeof name);  // the size with its NUL
  std::string full(needed, '\0');
  char* filePart = nullptr;
  ASSERT_EQ(GetFullPathNameA(name, needed, &full[0], &filePart), needed - 1);
  full.resize(needed - 1);
  EXPECT_EQ(full.substr(full.size() - std::strlen(name)), name);
  EXPECT_STREQ(filePart, name);
  EXPECT_EQ(GetFullPathNameA(name, needed - 1, &full[0], nullptr), needed);  // one too small

  // An absolute name stays itself.
  TempDir dir;
  const std::string absolute = dir.Path();
  std::string again(absolute.size() + 1, '\0');
  ASSERT_EQ(
      GetFullPathNameA(absolute.c_str(), static_cast<DWORD>(again.size()), &again[0], nullptr),
      absolute.size());
  EXPECT_EQ(again.c_str(), absolute);
}

TEST(Files, ReadersShareButWritersAreKeptOut) {
  TempDir dir;
  const std::string path = dir.Write("f", "abc");

  HANDLE first = OpenForReading(path);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  HANDLE second = OpenForReading(path);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  ExpectOpenFails(OpenForWriting(path), ERROR_SHARING_VIOLATION);
  CloseHandle(second);
  CloseHandle(first);

  HANDLE writer = OpenForWriting(path);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  ExpectOpenFails(OpenForReading(path), ERROR_SHARING_VIOLATION);
  // A reader that itself allows writers may join.
  HANDLE tolerant = OpenForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_NE(tolerant, INVALID_HANDLE_VALUE);
  CloseHandle(tolerant);
  CloseHandle(writer);
}

TEST(Files, AMappingKeepsWritersOutAfterItsFileHandleIsClosed) {
  TempDir dir;
  const std::string path = dir.Write("f", "abcdef");
  HANDLE file = OpenForReading(path);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  CloseHandle(file);
  CloseHandle(mapping);
  if (testhost::RunningUnderWine()) {
    // Wine drops a file's share mode with its last handle, as Windows does:
    // a read-only view keeps no writer out (Windows refuses only truncating
    // a mapped file). Our stand-in keeps writers out while a view exists.
    EXPECT_TRUE(CanOpenForWriting(path));
  } else {
    ExpectOpenFails(OpenForWriting(path), ERROR_SHARING_VIOLATION);
  }
  EXPECT_EQ(std::memcmp(view, "abcdef", 6), 0);
  EXPECT_TRUE(UnmapViewOfFile(view));

  EXPECT_TRUE(CanOpenForWriting(path));
}

TEST(Files, EmptyFileCannotBeMapped) {
  TempDir dir;
  const std::string path = dir.Write("empty", "");
  HANDLE file = OpenForReading(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(file, nullptr), 0u);
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
  CloseHandle(file);
}

TEST(Files, ViewReadsZerosPastTheEndToItsLastPage) {
  TempDir dir;
  const std::string path = dir.Write("short", "BM");
  HANDLE file = OpenForReading(path);
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(file, &high), 2u);
  EXPECT_EQ(high, 0u);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const auto* view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[0], 'B');
  EXPECT_EQ(view[1], 'M');
  const size_t page = testhost::PageSize();
  for (size_t i = 2; i < page; ++i) ASSERT_EQ(view[i], 0) << i;
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  CloseHandle(mapping);
  CloseHandle(file);
}

TEST(Files, StaleHandlesAreRefused) {
  TempDir dir;
  HANDLE file = OpenForReading(dir.Write("f", "x"));
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_FALSE(CloseHandle(file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
}

TEST(Files, LastErrorIsPerThreadAndErrorModeIsPerProcess) {
  // The threads meet through atomics only: starting and waiting for a thread
  // are system calls that may set the caller's last error themselves.
  std::atomic<bool> go{false}, done{false};
  threads::RunOnThreads(2, [&](int t) {
    if (t == 0) {
      SetLastError(1234);
      go = true;
      while (!done) {
      }
      EXPECT_EQ(GetLastError(), 1234u);
      return;
    }
    while (!go) {
    }
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(42);
    SetErrorMode(SEM_FAILCRITICALERRORS);
    done = true;
  });
  EXPECT_EQ(SetErrorMode(0), static_cast<UINT>(SEM_FAILCRITICALERRORS));
  EXPECT_EQ(GetErrorMode(), 0u);
}

}  // namespace
