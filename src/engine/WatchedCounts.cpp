#include "engine/WatchedCounts.h"

#include <algorithm>

#include "platform/FileSearch.h"
#include "platform/FolderWatch.h"
#include "platform/Paths.h"

namespace engine {
namespace {

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string ParentOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

}  // namespace

WatchedCounts::WatchedCounts(std::function<void(const std::string&)> note)
    : watch_(std::make_unique<platform::FolderWatch>()), note_(std::move(note)) {}

WatchedCounts::~WatchedCounts() = default;

// A whole tree, each folder watched before it is read so no change between
// the two is missed. false when stopped or a watch could not be set.
bool WatchedCounts::ScanTree(const std::string& folder, std::stop_token stop) {
  bool watched = watch_->Add(folder);
  platform::FileSearchOptions options;
  options.root = folder;
  options.onSubFolder = [&](const std::string& sub) {
    if (!watch_->Add(sub)) watched = false;
    folders_[ParentOf(sub.substr(0, sub.size() - 1))].subFolders.push_back(sub);
    folders_.try_emplace(sub);
  };
  folders_[folder] = {};
  const auto end = platform::SearchFiles(
      options,
      [&](const platform::FoundFile& f) {
        const auto slash = f.path.rfind('/');
        folders_[f.path.substr(0, slash + 1)].files.push_back({f.path.substr(slash + 1), f.size, f.changed});
      },
      stop);
  foldersRead_ += 1;
  return end.end != platform::SearchEnd::Cancelled && watched;
}

// One folder again: its files, and its sub-folders compared with those kept
// (a new one is read whole, one gone is forgotten with its tree).
bool WatchedCounts::Relist(const std::string& folder, std::stop_token stop) {
  std::vector<std::string> subFolders;
  Folder fresh;
  platform::FileSearchOptions options;
  options.root = folder;
  options.includeSubFolders = false;
  options.onSubFolder = [&](const std::string& sub) { subFolders.push_back(sub); };
  const auto end = platform::SearchFiles(
      options,
      [&](const platform::FoundFile& f) {
        fresh.files.push_back({f.path.substr(f.path.rfind('/') + 1), f.size, f.changed});
      },
      stop);
  ++foldersRead_;
  if (end.end == platform::SearchEnd::Cancelled) return false;
  auto& kept = folders_[folder];
  for (const auto& old : kept.subFolders)
    if (std::find(subFolders.begin(), subFolders.end(), old) == subFolders.end()) DropTree(old);
  kept.files = std::move(fresh.files);
  const auto before = kept.subFolders;
  kept.subFolders = subFolders;
  for (const auto& sub : subFolders)
    if (std::find(before.begin(), before.end(), sub) == before.end() && !ScanTree(sub, stop) && stop.stop_requested())
      return false;
  return true;
}

void WatchedCounts::DropTree(const std::string& folder) {
  std::erase_if(folders_, [&](const auto& entry) { return entry.first.starts_with(folder); });
  watch_->RemoveTree(folder);
}

bool WatchedCounts::Covered(const std::string& folder, const std::vector<std::string>& roots) const {
  return std::any_of(roots.begin(), roots.end(), [&](const std::string& r) { return folder.starts_with(r); });
}

std::optional<WatchedCounts::Counts> WatchedCounts::Count(const std::vector<std::string>& rootsAsStored,
                                                          std::optional<std::time_t> changedAfter,
                                                          std::stop_token stop) {
  foldersRead_ = 0;
  std::vector<std::string> roots;
  // An empty folder is a deleted monitor's record: it counts nothing.
  for (const auto& r : rootsAsStored) roots.push_back(r.empty() ? std::string() : WithSlash(r));

  auto changes = watch_->Take();
  bool rescanAll = changes.overflow || !watch_->Usable();
  // Trees no longer monitored are forgotten; new ones are read whole.
  std::vector<std::string> wanted;
  for (const auto& r : roots)
    if (!r.empty() && std::find(wanted.begin(), wanted.end(), r) == wanted.end()) wanted.push_back(r);
  for (const auto& old : roots_)
    if (!Covered(old, wanted)) DropTree(old);
  if (rescanAll)
    for (const auto& r : roots_) DropTree(r);
  for (const auto& r : wanted) {
    // A tree whose own folder lost its watch (removed, moved away, or never
    // there) is read again until it can be watched.
    const bool walkAgain = !watch_->Watching(r);
    if (folders_.count(r) && !walkAgain) continue;
    DropTree(r);
    if (!ScanTree(r, stop)) {
      if (stop.stop_requested()) return std::nullopt;
      if (!noted_ && note_ && platform::IsFolder(r)) {
        noted_ = true;
        note_("The folder watch limit is reached: " + r +
              " is counted by reading its whole tree at each count (raise fs.inotify.max_user_watches)");
      }
      // Read whole at every count: a folder of it may be missing its watch.
      watch_->RemoveTree(r);
    }
  }
  roots_ = wanted;
  // The folders the system reported, each read once; a folder read whole
  // above needs nothing more.
  std::sort(changes.folders.begin(), changes.folders.end());
  for (const auto& folder : changes.folders) {
    if (!folders_.count(folder) && !Covered(folder, roots_)) continue;
    if (!Relist(folder, stop)) return std::nullopt;
  }

  Counts counts;
  counts.perRoot.assign(roots.size(), 0);
  for (const auto& [path, folder] : folders_) {
    std::uint64_t taken = 0, bytes = 0;
    for (const auto& f : folder.files)
      if (!changedAfter || f.changed >= *changedAfter) ++taken, bytes += f.size;
    if (!taken) continue;
    bool any = false;
    for (std::size_t i = 0; i < roots.size(); ++i)
      if (!roots[i].empty() && path.starts_with(roots[i])) counts.perRoot[i] += taken, any = true;
    if (any) counts.files += taken, counts.bytes += bytes;
  }
  return counts;
}

}  // namespace engine
