#pragma once
// Watching folders for changes to their entries (inotify), so a count that
// is redone every minute reads only the folders that changed since.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class FolderWatch {
 public:
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // False when the system gives no watches at all (no inotify).
  bool Usable() const { return fd_ >= 0; }
  // Starts watching folder (with its trailing "/"). False when the watch
  // cannot be set: the user's watch limit is reached, or the folder went.
  bool Add(const std::string& folder);
  // Stops watching every folder at or below folder.
  void RemoveTree(const std::string& folder);

  struct Changes {
    std::vector<std::string> folders;  // whose entries changed, each once
    // Events were lost (the queue overflowed): anything may have changed.
    bool overflow = false;
  };
  // What happened since the last call; never waits.
  Changes Take();
  std::size_t Watched() const { return byPath_.size(); }
  bool Watching(const std::string& folder) const { return byPath_.count(folder) > 0; }

 private:
  int fd_ = -1;
  std::unordered_map<int, std::string> byWatch_;
  std::unordered_map<std::string, int> byPath_;
};

}  // namespace platform
