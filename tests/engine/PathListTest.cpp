#include <gtest/gtest.h>

#include "engine/PathList.h"

using engine::PathList;

namespace {

using Paths = std::vector<std::string>;

TEST(PathListTest, SortsWithoutRegardToCaseAndDropsOnlyTheSamePath) {
  PathList list;
  list.Add("/data/b.txt", 2);
  list.Add("/data/A.txt", 1);
  list.Add("/data/a.TXT", 100);  // another file on Linux: kept, next to its namesake
  list.Add("/data/b.txt", 200);  // the same path again: dropped, the first stays
  list.Add("/data/sub/c.txt", 3);
  list.Add("/data/a.txt/", 4);  // longer, so after the plain name
  EXPECT_EQ(list.Paths(), (Paths{"/data/A.txt", "/data/a.TXT", "/data/a.txt/", "/data/b.txt", "/data/sub/c.txt"}));
  EXPECT_EQ(list.FoundBytes(), 1u + 100 + 4 + 2 + 3);
  EXPECT_TRUE(list.Contains("/data/sub/c.txt"));
  EXPECT_FALSE(list.Contains("/DATA/SUB/C.TXT"));
  EXPECT_FALSE(list.Contains("/data/c.txt"));

  // Paths added after the list was read merge in the same way.
  list.Add("/data/0.txt", 5);
  list.Add("/data/b.txt", 300);
  EXPECT_EQ(list.Paths(),
            (Paths{"/data/0.txt", "/data/A.txt", "/data/a.TXT", "/data/a.txt/", "/data/b.txt", "/data/sub/c.txt"}));
  EXPECT_EQ(list.Count(), 6u);
  EXPECT_EQ(list.FoundBytes(), 1u + 100 + 4 + 2 + 3 + 5);

  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

TEST(PathListTest, OnlyAsciiLettersFold) {
  EXPECT_EQ(engine::ComparePathText("/X/Äb", "/x/Äb"), 0);
  EXPECT_NE(engine::ComparePathText("/x/Ä", "/x/ä"), 0);
  // Letters fold to lower case, so "_" comes before every letter in either case.
  EXPECT_LT(engine::ComparePathText("/x/_", "/x/Z"), 0);
  EXPECT_LT(engine::ComparePathText("/x/_", "/x/a"), 0);
}

}  // namespace
