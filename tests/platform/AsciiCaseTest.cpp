#include <gtest/gtest.h>

#include "platform/AsciiCase.h"

using namespace platform;

namespace {

TEST(AsciiCase, FoldsAsciiLettersOnly) {
  EXPECT_EQ(AsciiLower("Shell Folders\\AppData [A-Z@`{]"), "shell folders\\appdata [a-z@`{]");
  // UTF-8 letters keep their bytes: "Ä" and "É" are not "ä" and "é" here.
  EXPECT_EQ(AsciiLower("\xC3\x84\xC3\x89 X"), "\xC3\x84\xC3\x89 x");
  EXPECT_TRUE(AsciiSameText("Start Menu", "START menu"));
  EXPECT_FALSE(AsciiSameText("\xC3\x84", "\xC3\xA4"));
  EXPECT_FALSE(AsciiSameText("abc", "abcd"));
  EXPECT_FALSE(AsciiSameText("[", "{"));  // 0x5B and 0x7B differ by the case bit, but are not letters
}

}  // namespace
