#pragma once
// The monitor counts of a program that stays running: the files of every
// monitored tree kept from one count to the next, and only the folders the
// system reports changed read again. Counting from what is kept gives the
// same rows and totals as walking every tree, without reading a folder when
// nothing changed.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class FolderWatch;
}

namespace engine {

class WatchedCounts {
 public:
  // note: told once, for the device log, when a folder cannot be watched
  // and its tree is walked at each count instead.
  explicit WatchedCounts(std::function<void(const std::string&)> note = {});
  ~WatchedCounts();

  struct Counts {
    std::vector<std::uint64_t> perRoot;  // files under each root, sub-folders included
    std::uint64_t files = 0, bytes = 0;  // distinct files over all roots
  };
  // Brings the kept trees up to date for roots (monitor folders as stored)
  // and counts the files changed at or after changedAfter (all without it).
  // nullopt when stopped.
  std::optional<Counts> Count(const std::vector<std::string>& roots, std::optional<std::time_t> changedAfter,
                              std::stop_token stop = {});

  // Folders read by the last Count: 0 when nothing changed.
  std::size_t FoldersRead() const { return foldersRead_; }

 private:
  struct File {
    std::string name;
    std::uint64_t size;
    std::time_t changed;
  };
  struct Folder {
    std::vector<File> files;
    std::vector<std::string> subFolders;  // full paths with "/"
  };
  bool ScanTree(const std::string& folder, std::stop_token stop);
  bool Relist(const std::string& folder, std::stop_token stop);
  void DropTree(const std::string& folder);
  bool Covered(const std::string& folder, const std::vector<std::string>& roots) const;

  std::unique_ptr<platform::FolderWatch> watch_;
  std::function<void(const std::string&)> note_;
  bool noted_ = false;
  std::unordered_map<std::string, Folder> folders_;
  std::vector<std::string> roots_;  // as normalised, with "/"
  std::size_t foldersRead_ = 0;
};

}  // namespace engine
