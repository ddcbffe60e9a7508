// CTextException: code and owned text, copies, and the error-mode reset.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TextException.h"
#include "Win32Api.h"

TEST(TextException, CopyOwnsItsTextAfterTheOriginalIsGone) {
  std::string text = kBitmapTooLargeText;
  auto original = std::make_unique<CTextException>(DERR_TOO_LARGE, text.c_str());
  text.assign(text.size(), '?');  // the exception keeps a copy, not the caller's buffer
  CTextException copy(*original);
  original.reset();
  EXPECT_EQ(copy.GetCode(), DERR_TOO_LARGE);
  EXPECT_STREQ(copy.GetText(), kBitmapTooLargeText);
}

TEST(TextException, ConstructionResetsTheErrorModeButCopyingDoesNot) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  CTextException first(DERR_FORMAT, "x");
  EXPECT_EQ(GetErrorMode(), 0u);
  SetErrorMode(SEM_FAILCRITICALERRORS);
  CTextException copy(first);
  EXPECT_EQ(GetErrorMode(), static_cast<UINT>(SEM_FAILCRITICALERRORS));
  SetErrorMode(0);
}
