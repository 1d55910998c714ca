#pragma once
// The sorted path lists of file selection: full paths in order, letters
// sorted without regard to case, duplicates dropped. Only the very same path
// is a duplicate: on Linux "/d/Foo" and "/d/foo" are two files, and dropping
// one would leave it out of the backup.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// <0, 0, >0 like strcmp, with ASCII letters folded to lower case. Names are
// UTF-8 bytes; letters beyond ASCII compare as they are.
int ComparePathText(std::string_view a, std::string_view b);
// The lists' order: ComparePathText, and paths that differ only in case by
// their bytes, so every path has one place.
int ComparePathOrder(std::string_view a, std::string_view b);

struct PathEntry {
  std::string path;
  std::uint64_t size = 0;  // as the search found it
};

// Adding only appends; the order is put right when the list is next read, so
// filling it from a search of 100,000 files costs one sort instead of
// 100,000 insertions. Not for use from two threads at once.
class PathList {
 public:
  void Add(std::string path, std::uint64_t size = 0);
  void Clear();

  std::size_t Count() const;
  bool Contains(std::string_view path) const;
  const std::vector<PathEntry>& Entries() const;
  std::vector<std::string> Paths() const;
  // The sum of the sizes recorded when the paths were added: the bytes of
  // the distinct files without another status call per file.
  std::uint64_t FoundBytes() const;

 private:
  void Settle() const;

  mutable std::vector<PathEntry> entries_;
  mutable std::size_t settled_ = 0;  // entries_[0, settled_) are in order and distinct
};

}  // namespace engine
