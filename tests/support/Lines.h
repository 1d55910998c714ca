#pragma once
// Lines of a log or a catalog, looked for by how they begin: most of them
// end in a date and time that a test cannot know.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

inline std::size_t CountLinesStarting(const std::vector<std::string>& lines, std::string_view prefix) {
  return std::size_t(std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.starts_with(prefix); }));
}

// A failed EXPECT_TRUE shows the lines there were.
inline ::testing::AssertionResult HasLineStarting(const std::vector<std::string>& lines, std::string_view prefix) {
  for (const auto& l : lines)
    if (l.starts_with(prefix)) return ::testing::AssertionSuccess() << "a line begins \"" << prefix << "\": " << l;
  auto failure = ::testing::AssertionFailure()
                 << "no line begins \"" << prefix << "\" among " << lines.size() << " lines:";
  for (const auto& l : lines) failure << "\n  " << l;
  return failure;
}

}  // namespace testing_support
