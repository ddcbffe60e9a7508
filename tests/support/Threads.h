// Threads for tests that run on Windows and POSIX alike, through the Win32
// calls of platform/ (the Windows build has no std::thread).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Win32Api.h"

namespace threads {

// Runs work(index) for index 0 to count - 1, each on a thread of its own, all
// at once, and returns when every one has returned.
template <typename Work>
void RunOnThreads(int count, const Work& work) {
  struct Start {
    const Work* work;
    int index;
    static DWORD WINAPI Run(LPVOID self) {
      const Start* start = static_cast<const Start*>(self);
      (*start->work)(start->index);
      return 0;
    }
  };
  std::vector<Start> starts;
  for (int i = 0; i < count; ++i) starts.push_back({&work, i});
  std::vector<HANDLE> handles;
  for (Start& start : starts) {
    HANDLE handle = CreateThread(nullptr, 0, &Start::Run, &start, 0, nullptr);
    EXPECT_NE(handle, nullptr) << "thread " << start.index << " did not start";
    if (handle != nullptr) handles.push_back(handle);
  }
  for (HANDLE handle : handles) {
    EXPECT_EQ(WaitForSingleObject(handle, INFINITE), WAIT_OBJECT_0);
    CloseHandle(handle);
  }
}

}  // namespace threads
