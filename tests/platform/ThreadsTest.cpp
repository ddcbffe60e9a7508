// Threads and critical sections: the stand-in against what Windows does (the
// same tests run under Wine).
#include <gtest/gtest.h>

#include <atomic>

#include "Win32Api.h"
#include "support/Threads.h"

namespace {

// Holds the threads of both tests in their loop. It is set to false before each thread starts, and
// is atomic so that the spinning thread sees the store.
std::atomic<bool> g_release{false};

DWORD WINAPI WaitForRelease(LPVOID) {
  while (!g_release) {
  }
  return 7;
}

TEST(Threads, HandleIsSignalledWithTheExitCodeWhenTheThreadReturns) {
  g_release = false;
  HANDLE thread = CreateThread(nullptr, 0, WaitForRelease, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  DWORD code = 0;
  // A timeout of 0 only polls. The thread cannot have returned yet, since g_release is still
  // false, so the result does not depend on timing.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 259u);  // STILL_ACTIVE
  g_release = true;
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  // A finished thread stays signalled; the first wait does not use the signal up.
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_FALSE(CloseHandle(thread));
}

TEST(Threads, ClosingARunningThreadsHandleLetsItFinish) {
  g_release = false;
  HANDLE thread = CreateThread(nullptr, 0, WaitForRelease, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // Closing gives up the handle, not the thread, which spins until the store below.
  EXPECT_TRUE(CloseHandle(thread));
  g_release = true;
}

TEST(CriticalSection, ExcludesOtherThreadsAndMayBeEnteredAgain) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  int counter = 0;  // not atomic: only the section keeps the increments whole
  threads::RunOnThreads(4, [&](int) {
    for (int i = 0; i < 20000; ++i) {
      EnterCriticalSection(&section);
      // The owning thread enters again without blocking and must leave as often as it entered.
      // With 4 threads of 20000 rounds, a lost increment would leave the counter below 80000.
      EnterCriticalSection(&section);
      ++counter;
      LeaveCriticalSection(&section);
      LeaveCriticalSection(&section);
    }
  });
  DeleteCriticalSection(&section);
  EXPECT_EQ(counter, 80000);
}

}  // namespace
