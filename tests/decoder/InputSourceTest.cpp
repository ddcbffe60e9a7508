// Input sources: the cursor, the one bounds check, and what a mapped file
// holds open and releases.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "InputSource.h"
#include "TextException.h"
#include "support/DecoderErrorText.h"
#include "support/OpenFile.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

namespace {

using testhost::MappingsOf;

// Counts for the whole process, so the tests compare a figure taken before opening with one taken
// after release and never expect a fixed number.
int OpenDescriptors() { return testhost::OpenHandleCount(); }

TEST(InputSource, ReadBytesHandsOutTheCursorAndMovesIt) {
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  CInputSource source;
  source.Attach("memory", bytes, 8);
  EXPECT_STREQ(source.m_pszName, "memory");
  // A read of 0 bytes is allowed: it returns the cursor and leaves it in place, so the next read
  // starts at the same byte.
  EXPECT_EQ(source.ReadBytes(0), bytes);
  EXPECT_EQ(source.ReadBytes(2), bytes);
  EXPECT_EQ(source.ReadBytes(4), bytes + 2);
  EXPECT_EQ(source.m_pCursor, bytes + 6);
  EXPECT_EQ(source.BytesLeft(), 2);
  // Asking for exactly what is left succeeds. The cursor then stands one past the last byte and
  // BytesLeft is 0.
  EXPECT_EQ(source.ReadBytes(2), bytes + 6);
  EXPECT_EQ(source.BytesLeft(), 0);
  source.Close();
  EXPECT_EQ(source.m_pCursor, nullptr);
  EXPECT_EQ(source.m_pData, nullptr);
  EXPECT_EQ(source.m_pszName, nullptr);
  // Close leaves m_Size at 8 although the block is gone. Use BytesLeft or the pointers, not the
  // size, to tell whether anything can be read.
  EXPECT_EQ(source.m_Size, 8);
  EXPECT_EQ(source.BytesLeft(), 0);
}

TEST(InputSource, ReadsOutsideTheBlockAreRefused) {
  const uint8_t bytes[4] = {};
  // With one of the 4 bytes consumed, 3 are left. INT32_MAX is there because adding it to an
  // offset of 1 would overflow 32 bits and could slip past a check written as a sum.
  for (int32_t n : {5, -1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(n);
    CInputSource source;
    source.Attach("memory", bytes, 4);
    // Moves the cursor off the start, so that -1 would land inside the block. It must be refused
    // for being negative, not just for leaving the block.
    source.ReadBytes(1);
    try {
      source.ReadBytes(n);
      FAIL();
    } catch (const CTextException& e) {
      EXPECT_EQ(e.GetCode(), DERR_FORMAT);
      EXPECT_EQ(e.GetText(), DecoderErrorText(kUnexpectedEndText));
    }
    EXPECT_EQ(source.m_pCursor, bytes + 1);  // a refused read moves nothing
  }
}

TEST(InputSource, MoveBackReturnsOverBytesReadOnly) {
  const uint8_t bytes[4] = {};
  CInputSource source;
  source.Attach("memory", bytes, 4);
  source.ReadBytes(3);
  source.MoveBack(2);
  EXPECT_EQ(source.m_pCursor, bytes + 1);
  source.MoveBack(0);
  EXPECT_EQ(source.m_pCursor, bytes + 1);
  // The cursor stands at offset 1, so 2 is one byte too far back. A negative count would move
  // forwards and is refused as well.
  for (int32_t n : {2, -1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(n);
    try {
      source.MoveBack(n);
      FAIL();
    } catch (const CTextException& e) {
      EXPECT_EQ(e.GetCode(), DERR_FORMAT);
      EXPECT_EQ(e.GetText(), DecoderErrorText(kUnexpectedEndText));
    }
    EXPECT_EQ(source.m_pCursor, bytes + 1);
  }
}

// Bytes that differ from one offset to the next, so that a block that is
// shifted or cut short shows.
std::vector<uint8_t> Pattern(int32_t size) {
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // i * 7 alone repeats every 256 bytes, so a shift by 256 would go unseen. Adding i / 251 breaks
  // that: offset 0 holds 0, while offset 256 holds 1792 + 1, cut to 1.
  for (int32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST(MappedFileSource, SmallFilesAreReadLargeOnesMappedAndCloseReleasesBoth) {
  const int32_t limit = CMappedFileSource::kReadLimit;
  // Cannot be 0, because 0 is a real limit in the table below, the one under which even a single
  // byte is mapped.
  constexpr int32_t kShipped = -1;  // Open(path): the built read limit
  struct Case {
    const char* name;
    int32_t size;
    // True when size is greater than the limit in force: a file exactly at the limit is still
    // read, and a megabyte under a limit of 1 << 21 is read too.
    bool mapped;
    int32_t readLimit;
  } cases[] = {{"one byte", 1, false, kShipped},
               {"one below the limit", limit - 1, false, kShipped},
               {"at the limit", limit, false, kShipped},
               {"one above the limit", limit + 1, true, kShipped},
               {"a megabyte", 1 << 20, true, kShipped},
               // Another limit given: the benchmarks' ways of taking every file.
               {"one byte, every file mapped", 1, true, 0},
               {"a megabyte under a larger limit", 1 << 20, false, 1 << 21}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Pattern(c.size);
    const std::string path = dir.Write("data.bin", bytes);
    // Taken after the file is written and before it is opened, so any difference later comes from
    // the source alone.
    const int descriptors = OpenDescriptors();

    CMappedFileSource source;
    ASSERT_EQ(c.readLimit == kShipped ? source.Open(path.c_str())
                                      : source.Open(path.c_str(), c.readLimit),
              0);
    EXPECT_EQ(source.m_pCursor, source.m_pData);
    ASSERT_EQ(source.m_Size, c.size);
    EXPECT_EQ(std::memcmp(source.m_pData, bytes.data(), bytes.size()), 0);
    EXPECT_STREQ(source.m_pszName, path.c_str());
    EXPECT_EQ(MappingsOf(path), c.mapped ? 1 : 0);
    // Exactly one of m_hMapping and m_pBuffer is set while the source is open, and which one tells
    // how the file was taken.
    EXPECT_EQ(source.m_hMapping != nullptr, c.mapped);
    EXPECT_EQ(source.m_pBuffer == nullptr, c.mapped);
    if (!c.mapped) {
      EXPECT_EQ(source.m_pData, source.m_pBuffer);
    }
    // A file read into memory keeps its handle open too, which is what holds writers off in the
    // next check.
    EXPECT_GT(OpenDescriptors(), descriptors);
    EXPECT_EQ(OpenForWriting(path), INVALID_HANDLE_VALUE);  // writers wait for Close

    source.Close();
    EXPECT_EQ(MappingsOf(path), 0);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(source.m_hFile, nullptr);
    EXPECT_EQ(source.m_hMapping, nullptr);
    EXPECT_EQ(source.m_pBuffer, nullptr);
    EXPECT_TRUE(CanOpenForWriting(path));
  }
}

TEST(MappedFileSource, AFileAnotherHolderDoesNotShareIsRefusedWhateverItsSize) {
  TempDir dir;
  // One size below and one above the read limit, so the refusal is checked for files that would be
  // read and for those that would be mapped.
  for (int32_t size : {16, CMappedFileSource::kReadLimit + 1}) {
    SCOPED_TRACE(size);
    const std::string path = dir.Write("held.bin", Pattern(size));
    // A share mode of 0 refuses every other open for as long as this handle is held.
    HANDLE writer = OpenForWriting(path, 0);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    CMappedFileSource source;
    EXPECT_EQ(source.Open(path.c_str()), DERR_FILE_ACCESS);
    EXPECT_EQ(source.m_pCursor, nullptr);
    CloseHandle(writer);
    // The same source object opens the file once the writer has gone, so a refused Open must leave
    // it fit for another try.
    EXPECT_EQ(source.Open(path.c_str()), 0);
  }
}

TEST(MappedFileSource, DestroyingAnOpenSourceReleasesEverything) {
  TempDir dir;
  const std::string path = dir.Write("data.bin", "abc");
  const int descriptors = OpenDescriptors();
  {
    CMappedFileSource source;
    // Close is deliberately not called: leaving the scope has to release the handle and any
    // mapping.
    ASSERT_EQ(source.Open(path.c_str()), 0);
  }
  EXPECT_EQ(MappingsOf(path), 0);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  {
    // Closed, then destroyed: nothing is released twice.
    CMappedFileSource source;
    ASSERT_EQ(source.Open(path.c_str()), 0);
    source.Close();
  }
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

// A sparse file of the given size, holding "BM" at its start.
std::string SparseFile(const TempDir& dir, const std::string& name, uint64_t size) {
  const std::string path = dir.Write(name, "BM");
  // Growing the file this way extends it with zeros, without writing gigabytes of data.
  std::filesystem::resize_file(path, size);
  return path;
}

TEST(MappedFileSource, FailedOpensReportTheirCodeAndHoldNothing) {
  TempDir dir;
  const std::string empty = dir.Write("empty", "");
  // Sizes the signed 32-bit block cannot hold, one of them 0 in its low part.
  const std::string huge = SparseFile(dir, "huge", uint64_t{1} << 31);
  // The file above, at 2147483648 bytes, is one byte past the largest int32_t. This one, at
  // 4294967296, would look empty if only the low 32 bits were read.
  const std::string wraps = SparseFile(dir, "wraps", uint64_t{1} << 32);
  const int descriptors = OpenDescriptors();
  struct Case {
    std::string path;
    int32_t code;
  } cases[] = {{dir.File("none/x"), DERR_NO_PATH},
               {dir.File("x"), DERR_OPEN_FAILED},
               {empty, DERR_FILE_ACCESS},
               {huge, DERR_FILE_ACCESS},
               {wraps, DERR_FILE_ACCESS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CMappedFileSource source;
    EXPECT_EQ(source.Open(c.path.c_str()), c.code);
    EXPECT_EQ(source.m_pCursor, nullptr);
  }
  // Compared once all five sources are destroyed, so a handle leaked by any failed open would
  // leave the count too high.
  EXPECT_EQ(OpenDescriptors(), descriptors);
}

}  // namespace
