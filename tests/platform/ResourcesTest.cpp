// Tests of the Win32 resource stand-in: bitmaps the executable adds by
// integer identifier, found, loaded and locked like those of a .rc file.
#include <gtest/gtest.h>

#include <vector>

#include "Win32Api.h"
#include "support/TestHost.h"

namespace {

// Arbitrary bytes, not a real bitmap: the tests compare content and size only.
const std::vector<uint8_t> kBytes = {1, 2, 3, 4, 5};

TEST(ResourcesTest, AddedBitmapIsFoundLoadedAndLocked) {
  // Each test provides its own identifier (7, 8, 10), because one that has been provided keeps its
  // bytes for later tests in the same process.
  ASSERT_TRUE(testhost::ProvideBitmapResource(7, kBytes.data(), 5));
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(7), RT_BITMAP);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(SizeofResource(nullptr, found), 5u);
  HGLOBAL loaded = LoadResource(nullptr, found);
  ASSERT_NE(loaded, nullptr);
  const auto* bytes = static_cast<const uint8_t*>(LockResource(loaded));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), kBytes);
  EXPECT_FALSE(FreeResource(loaded)) << "obsolete in 32-bit Windows: always FALSE";
  // Freeing leaves the handle usable, and locking it again gives the same address as before.
  EXPECT_EQ(LockResource(loaded), bytes) << "the data stays for the process's life";
}

TEST(ResourcesTest, AnIdentifierKeepsItsFirstBytes) {
  const std::vector<uint8_t> other = {9, 9};
  ASSERT_TRUE(testhost::ProvideBitmapResource(8, kBytes.data(), 5));
  EXPECT_TRUE(testhost::ProvideBitmapResource(8, kBytes.data(), 5)) << "the same bytes again";
  // Different bytes under a used identifier are refused, and so is a null pointer with a nonzero
  // length.
  EXPECT_FALSE(testhost::ProvideBitmapResource(8, other.data(), 2));
  EXPECT_FALSE(testhost::ProvideBitmapResource(9, nullptr, 2));
  // Still 5, not 2: the refused call replaced nothing.
  EXPECT_EQ(SizeofResource(nullptr, FindResourceA(nullptr, MAKEINTRESOURCEA(8), RT_BITMAP)), 5u);
}

TEST(ResourcesTest, MissingResourcesAreNotFound) {
  ASSERT_TRUE(testhost::ProvideBitmapResource(10, kBytes.data(), 5));
  struct Case {
    HMODULE module;
    LPCSTR name, type;
    DWORD error;
  };
  // Its address serves as a module handle that is not null and belongs to no loaded module.
  int otherModule = 0;
  // Identifier 10 exists, so each row has one thing wrong: an unused number, a string name that
  // does not match the integer 10, a type with no resources, or a foreign module. The error shows
  // which part of the lookup failed.
  const Case cases[] = {
      {nullptr, MAKEINTRESOURCEA(11), RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
      {nullptr, "TEN", RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
      {nullptr, MAKEINTRESOURCEA(10), MAKEINTRESOURCEA(3), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {reinterpret_cast<HMODULE>(&otherModule), MAKEINTRESOURCEA(10), RT_BITMAP,
       ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Cleared for each row, so that an error left by the row before cannot pass for this one's.
    SetLastError(0);
    EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  if (!testhost::StandInPlatform()) return;  // Win32 leaves foreign handles undefined
  int foreign = 0;
  EXPECT_EQ(LoadResource(nullptr, reinterpret_cast<HRSRC>(&foreign)), nullptr);
  EXPECT_EQ(LockResource(&foreign), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, reinterpret_cast<HRSRC>(&foreign)), 0u);
}

}  // namespace
