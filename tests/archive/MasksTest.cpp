/*
 * Tests Mask, which matches text against wildcard masks, without regard to case, with bracket sets
 * when its second argument is true. A malformed set throws EMaskException, whose message gives the
 * mask and a position. Further tests cover the entry-name helpers and SourceMask, which resolves a
 * mask against a base folder. NormalizePath removes "." steps, resolves ".." and collapses
 * separators.
 */
#include <gtest/gtest.h>

#include "archive/Masks.h"

using namespace archive;

namespace {

// Case is ignored in names and in set ranges ("[a-f]*" takes "Beta"), "*.*" also takes names
// without a dot, and an empty mask matches only empty text. The last case must fail although its
// stars can be placed in very many ways.
TEST(Mask, WildcardsSetsAndCase) {
  struct Case {
    const char *mask, *text;
    bool match;
  } cases[] = {
      {"*.txt", "notes.TXT", true},
      {"*.txt", "notes.txt.bak", false},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"?.c", "a.c", true},
      {"?.c", "ab.c", false},
      {"[a-f]*", "Beta", true},
      {"[a-f]*", "gamma", false},
      {"[!0-9]x", "ax", true},
      {"[!0-9]x", "5x", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"photo[1].jpg", "photo1.jpg", true},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Mask(c.mask, true).Matches(c.text), c.match) << c.mask << " / " << c.text;
  // Without sets a bracket is an ordinary character.
  EXPECT_TRUE(Mask("photo[1].jpg", false).Matches("photo[1].jpg"));
}

TEST(Mask, MalformedSetsAreRefusedWithTheirPosition) {
  // Three faults: an unclosed set, an unclosed negated set, and a reversed range.
  for (const char* bad : {"[abc", "x[!", "a[z-a]"}) {
    try {
      Mask(bad, true);
      ADD_FAILURE() << bad;
    } catch (const EMaskException& e) {
      // rfind(prefix, 0) == 0 checks that what() starts with the prefix, leaving the position in
      // the message open.
      EXPECT_EQ(std::string(e.what()).rfind(std::string("'") + bad + "' is an invalid mask at (", 0), 0u) << e.what();
    }
  }
  EXPECT_STREQ(EMaskException("[abc", 1).what(), "'[abc' is an invalid mask at (1)");
}

TEST(EntryMask, StarDotStarAndTrailingDot) {
  // For entries "*.*" matches a name without extension, and a trailing dot in the mask matches
  // only a name without extension. Backslashes in the mask match slashes in the name.
  EXPECT_TRUE(MatchesEntryMask("home/u/README", "*.*"));
  EXPECT_TRUE(MatchesEntryMask("home/u/README", "home/u/README."));
  EXPECT_FALSE(MatchesEntryMask("home/u/notes.txt", "home/u/notes.txt."));
  EXPECT_TRUE(MatchesEntryMask("home/u/a.txt", "home\\u\\*.txt"));
  EXPECT_FALSE(MatchesEntryMask("home/u/a.txt", "*.doc"));
  // Only the variant that may match against the last path element alone accepts a bare name mask
  // for a path with folders.
  EXPECT_TRUE(MatchesEntryMaskOrLastElement("home/u/a.txt", "a.*"));
  EXPECT_FALSE(MatchesEntryMask("home/u/a.txt", "a.*"));
}

TEST(SourceMask, ResolvesAgainstTheBaseFolder) {
  struct Case {
    const char *mask, *path;
    bool match;
  } cases[] = {
      {"*.txt", "/base/deep/down/a.txt", true},  // a name alone matches anywhere
      {"sub/*.txt", "/base/sub/a.txt", true},    // relative to the base folder
      {"sub/*.txt", "/other/sub/a.txt", false},
      {"sub/*.txt", "/base/sub/x/a.txt", true},  // "*" spans folders here
      {"/data/*.txt", "/data/a.txt", true},      // absolute: same folder only
      {"/data/*.txt", "/data/x/a.txt", false},
      {"/data/*.*", "/data/x/y/a.bin", true},  // "*.*" takes the folder and below
      {"/data/*.*", "/database/a.bin", false},
      {"../base2/*.c", "/base2/m.c", true},  // a parent step makes it absolute
      {"/DATA/*.TXT", "/data/a.txt", true},
  };
  // Every case resolves against the base folder "/base".
  for (const auto& c : cases)
    EXPECT_EQ(SourceMask(c.mask, "/base").Matches(c.path), c.match) << c.mask << " / " << c.path;
}

TEST(Paths, Normalize) {
  EXPECT_EQ(NormalizePath("/a/./b/../c//d/"), "/a/c/d");
  // ".." above the root stays at the root.
  EXPECT_EQ(NormalizePath("/.."), "/");
}

}  // namespace
