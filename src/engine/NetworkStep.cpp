/*
 * Runs the network step of a backup run and later deletes the files it took. RunNetworkStep loads
 * the server settings and searches the server folder. It stores each file's path in files, with
 * its size and last write time at the same index in stamps, and adds the catalog block.
 * DeleteBackedUpServerFiles then uses those stamps to delete only the files the archive took that
 * are still as they were found.
 */
#include "engine/NetworkStep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "engine/Catalog.h"
#include "platform/DateTime.h"
#include "platform/FileSearch.h"
#include "platform/Paths.h"
#include "remote/NetworkServer.h"

namespace engine {

NetworkStepResult RunNetworkStep(settings::TSECURITYINI& ini, std::optional<std::time_t> changedAfter,
                                 std::vector<std::string>& catalogText, std::stop_token stop) {
  NetworkStepResult result;
  const auto s = remote::LoadNetworkServer(ini);
  if (!s.enabled) return result;
  result.ran = true;
  result.deleteAfterBackup = s.backupType == 1;
  // An empty path would be the root of the whole machine: it counts as a
  // folder that is not there.
  result.folderExists = !s.path.empty() && platform::IsFolder(s.path);
  if (result.folderExists) {
    platform::FileSearchOptions options;
    options.root = s.path;
    // Only BackupType 0 limits the search to changed files; with 1 every file is taken.
    if (s.backupType == 0) options.changedAfter = changedAfter;
    auto found = platform::SearchFiles(
        options,
        [&](const platform::FoundFile& f) {
          result.files.push_back(f.path);
          // The delete step finds a file's stamp by the file's index in files.
          result.stamps.push_back({f.size, f.lastWrite});
        },
        stop);
    result.bytes = found.bytesFound;
  }
  for (auto& line : MonitorBlock("Network Server Backup : ", platform::DateTimeStamp(), s.path, result.folderExists,
                                 result.files.size(), result.bytes))
    catalogText.push_back(std::move(line));
  return result;
}

std::size_t DeleteBackedUpServerFiles(const NetworkStepResult& step, const std::vector<std::string>& archived) {
  if (!step.ran || !step.deleteAfterBackup) return 0;
  // A sorted copy lets each lookup be a binary search without reordering the caller's list.
  std::vector<std::string> taken = archived;
  std::sort(taken.begin(), taken.end());
  std::size_t deleted = 0;
  for (std::size_t i = 0; i < step.files.size(); ++i) {
    const std::string& file = step.files[i];
    if (!std::binary_search(taken.begin(), taken.end(), file)) continue;
    struct stat st {};
    // A file that is missing, not a regular file, or differs in size or in last write time is
    // skipped. For example, the same size with a newer time still counts as changed.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) != step.stamps[i].size ||
        st.st_mtime != step.stamps[i].lastWrite)
      continue;  // changed since the archive took it
    // A file that cannot be removed stays and is not counted.
    if (::unlink(file.c_str()) == 0) ++deleted;
  }
  return deleted;
}

}  // namespace engine
