#include <gtest/gtest.h>
#include "TextException.h"
TEST(TextException, Placeholder) { CTextException e(8, "x"); EXPECT_EQ(e.GetCode(), 8); }
