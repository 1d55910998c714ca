#pragma once
// The folders extraction writes into, held open as descriptors. Entries come
// folder by folder, so keeping the chain of the last folder open checks each
// folder once instead of every step of every path, and every later step
// (the file's own check, its temporary file, the rename) is made relative
// to a descriptor that a folder swapped for a link cannot redirect.

#include <string>
#include <utility>
#include <vector>

namespace archive {

class TargetFolders {
 public:
  enum class Failure { None, CannotCreate, IsLink };
  struct Result {
    int fd = -1;
    Failure failure = Failure::None;
    std::string path;  // the folder reached, or the one that failed
  };

  TargetFolders() = default;
  ~TargetFolders();
  TargetFolders(const TargetFolders&) = delete;
  TargetFolders& operator=(const TargetFolders&) = delete;

  // Opens root/parts..., making the folders that are missing. root itself
  // may be a link; a step below it may be one only when followLinks.
  Result Open(const std::string& root, const std::vector<std::string>& parts, bool followLinks);
  // Whether root is open already.
  bool Holds(const std::string& root) const { return !chain_.empty() && root_ == root; }
  // Closes every descriptor.
  void Reset();

 private:
  Result Step(int parent, const std::string& parentPath, const std::string& part, bool followLinks);

  std::string root_;
  bool followLinks_ = false;
  std::vector<std::pair<std::string, int>> chain_;  // the root, then each part below it
};

}  // namespace archive
