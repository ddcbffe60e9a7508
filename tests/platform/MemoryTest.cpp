// Tests of the Win32 global memory stand-in: handles, locks, sizes, filling
// and the count of live blocks.
#include <gtest/gtest.h>

#include <vector>

#include "Win32Api.h"
#include "support/GdiFixture.h"
#include "support/Threads.h"

namespace {

using MemoryTest = GdiFixture;

// Last-error values: GlobalLock leaves this one for a moveable block of 0 bytes, and GlobalUnlock
// leaves the next when the lock count is already zero.
constexpr DWORD kErrorDiscarded = 157;
constexpr DWORD kErrorNotLocked = 158;

TEST_F(MemoryTest, MoveableBlockIsReachedThroughLocks) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 10);
  ASSERT_NE(block, nullptr);
  uint32_t blocks = 0;
  // The count is compared only where the host can supply it; 1 means that no other block is alive
  // at this point.
  if (testhost::CountGlobalBlocks(&blocks)) {
    EXPECT_EQ(blocks, 1u);
  }
  EXPECT_EQ(GlobalSize(block), 10u);
  auto* first = static_cast<uint8_t*>(GlobalLock(block));
  ASSERT_NE(first, nullptr);
  EXPECT_NE(static_cast<void*>(first), block) << "a moveable handle is not the pointer";
  if (testhost::StandInPlatform()) {
    EXPECT_EQ(first[9], 0xBD) << "not zero-filled unless asked (the stand-in's own fill)";
  }
  // A second lock returns the same address and raises the count to 2. The unlocks below then go
  // from 2 to 1 (TRUE), from 1 to 0 (FALSE without an error), and at 0 fail.
  EXPECT_EQ(GlobalLock(block), first);

  EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
  // GlobalUnlock returns FALSE both for the last unlock and for a failure, so only the last error
  // tells them apart. Setting it to 1 first proves that the call itself writes ERROR_SUCCESS.
  SetLastError(1);
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_SUCCESS});
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), kErrorNotLocked);
  EXPECT_EQ(GlobalFree(block), nullptr);
  // GlobalFree reports success as null and failure by handing the handle back.
  EXPECT_EQ(GlobalFree(block), block) << "no longer a block";
  EXPECT_EQ(GlobalLock(block), nullptr);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

TEST_F(MemoryTest, FixedBlockHandleIsItsPointer) {
  HGLOBAL block = GlobalAlloc(GPTR, 6);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalLock(block), block);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + 6),
            std::vector<uint8_t>(6, 0));
  // A fixed block keeps no lock count, so unlocking returns TRUE here, where the last unlock of a
  // moveable block returns FALSE.
  EXPECT_TRUE(GlobalUnlock(block));
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST_F(MemoryTest, LockedBlockIsFreedAndBadRequestsAreRefused) {
  HGLOBAL block = GlobalAlloc(GHND, 2);
  ASSERT_NE(block, nullptr);
  EXPECT_NE(GlobalLock(block), nullptr);
  // The lock taken above is still held; freeing succeeds regardless of the count.
  EXPECT_EQ(GlobalFree(block), nullptr);

  HGLOBAL empty = GlobalAlloc(GHND, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalSize(empty), 0u);
  EXPECT_EQ(GlobalLock(empty), nullptr) << "a moveable block of 0 bytes counts as discarded";
  EXPECT_EQ(GetLastError(), kErrorDiscarded);
  EXPECT_EQ(GlobalFree(empty), nullptr);

  HGLOBAL discardable = GlobalAlloc(0x0100 /* GMEM_DISCARDABLE */, 4);
  EXPECT_NE(discardable, nullptr) << "an obsolete flag, accepted and ignored";
  GlobalFree(discardable);
  if (!testhost::RunningUnderWine()) {  // Wine takes any flags
    EXPECT_EQ(GlobalAlloc(0x8000, 4), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  }
  EXPECT_EQ(GlobalSize(nullptr), 0u);
}

TEST_F(MemoryTest, ThreadsShareOneBlockTable) {
  // 4 threads run 500 cycles each, so 2000 blocks come and go while the threads compete for the
  // table. The write goes to index 15, the last byte of the 16.
  threads::RunOnThreads(4, [](int) {
    for (int i = 0; i < 500; ++i) {
      HGLOBAL block = GlobalAlloc(GHND, 16);
      static_cast<uint8_t*>(GlobalLock(block))[15] = 1;
      GlobalUnlock(block);
      GlobalFree(block);
    }
  });
}

}  // namespace
