#include "engine/PathList.h"

#include <algorithm>
#include <cstring>

#include "platform/AsciiCase.h"

namespace engine {
namespace {

unsigned char Fold(char c) { return static_cast<unsigned char>(platform::AsciiLower(c)); }

bool Before(const PathEntry& a, const PathEntry& b) { return ComparePathOrder(a.path, b.path) < 0; }
bool Same(const PathEntry& a, const PathEntry& b) { return a.path == b.path; }

}  // namespace

int ComparePathText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  // Paths of one list share long prefixes: skip the identical bytes eight
  // at a time before folding letters one by one.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  for (; i < n; ++i) {
    unsigned char x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int ComparePathOrder(std::string_view a, std::string_view b) {
  int c = ComparePathText(a, b);
  return c != 0 ? c : a.compare(b);
}

void PathList::Add(std::string path, std::uint64_t size) { entries_.push_back({std::move(path), size}); }

void PathList::Clear() {
  entries_.clear();
  settled_ = 0;
}

// Stable sort and merge keep the earlier of equal paths in front, and unique
// keeps the front one: the same outcome as refusing each duplicate on entry.
void PathList::Settle() const {
  if (settled_ == entries_.size()) return;
  auto middle = entries_.begin() + std::ptrdiff_t(settled_);
  std::stable_sort(middle, entries_.end(), Before);
  std::inplace_merge(entries_.begin(), middle, entries_.end(), Before);
  entries_.erase(std::unique(entries_.begin(), entries_.end(), Same), entries_.end());
  settled_ = entries_.size();
}

std::size_t PathList::Count() const {
  Settle();
  return entries_.size();
}

bool PathList::Contains(std::string_view path) const {
  Settle();
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const PathEntry& e, std::string_view p) { return ComparePathOrder(e.path, p) < 0; });
  return it != entries_.end() && it->path == path;
}

const std::vector<PathEntry>& PathList::Entries() const {
  Settle();
  return entries_;
}

std::vector<std::string> PathList::Paths() const {
  Settle();
  std::vector<std::string> paths;
  paths.reserve(entries_.size());
  for (const auto& e : entries_) paths.push_back(e.path);
  return paths;
}

std::uint64_t PathList::FoundBytes() const {
  Settle();
  std::uint64_t total = 0;
  for (const auto& e : entries_) total += e.size;
  return total;
}

}  // namespace engine
