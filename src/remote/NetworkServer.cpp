#include "remote/NetworkServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/DateTime.h"
#include "platform/FileSearch.h"
#include "platform/Paths.h"
#include "platform/UserPort.h"
#include "settings/SecurityIni.h"

namespace remote {
namespace {

constexpr const char* Section = "NetworkServer";

}  // namespace

NetworkServerSettings LoadNetworkServer(settings::TSECURITYINI& ini) {
  return {ini.ReadBool(Section, "Enabled", false), ini.ReadInteger(Section, "BackupType", 0),
          ini.ReadString(Section, "Path", "")};
}

TNetworkForm::TNetworkForm(settings::TSECURITYINI& ini) : ini_(ini) {
  auto s = LoadNetworkServer(ini);
  IsNetworkServer = s.enabled;
  RadioGroup1 = s.backupType;
  BackupPath = s.path;
}

void TNetworkForm::FolderChosen(const std::string& folder) {
  if (!folder.empty()) BackupPath = folder;
}

TNetworkForm::ServerStatus TNetworkForm::Done(platform::UserPort& port) {
  ini_.WriteBool(Section, "Enabled", IsNetworkServer);
  ini_.WriteInteger(Section, "BackupType", RadioGroup1);
  ini_.WriteString(Section, "Path", BackupPath);
  if (IsNetworkServer) {
    port.ShowMessage({}, "Network Server Backup Enabled");
    return {IsServerText, true};
  }
  port.ShowMessage({}, "Network Server Backup disabled");
  return {IsNotServerText, false};
}

NetworkStepResult RunNetworkStep(settings::TSECURITYINI& ini, std::optional<std::time_t> changedAfter,
                                 std::vector<std::string>& catalogText, std::stop_token stop) {
  NetworkStepResult result;
  const auto s = LoadNetworkServer(ini);
  if (!s.enabled) return result;
  result.ran = true;
  result.deleteAfterBackup = s.backupType == 1;
  // An empty path would be the root of the whole machine: it counts as a
  // folder that is not there.
  result.folderExists = !s.path.empty() && platform::IsFolder(s.path);
  if (result.folderExists) {
    platform::FileSearchOptions options;
    options.root = s.path;
    if (s.backupType == 0) options.changedAfter = changedAfter;
    auto found = platform::SearchFiles(
        options,
        [&](const platform::FoundFile& f) {
          result.files.push_back(f.path);
          result.stamps.push_back({f.size, f.lastWrite});
        },
        stop);
    result.bytes = found.bytesFound;
  }
  catalogText.push_back("Network Server Backup : ");
  catalogText.push_back(platform::DateTimeStamp());
  catalogText.push_back("PATH : " + s.path);
  if (result.folderExists) {
    catalogText.push_back("    Files Found : " + std::to_string(result.files.size()));
    catalogText.push_back("Total Byte Size : " + std::to_string(result.bytes) + "K");
    catalogText.push_back(std::string(54, '-'));
  } else {
    catalogText.push_back("WARNING! This folder does not exist or is currently offline.");
    catalogText.push_back(std::string(61, '-'));
  }
  return result;
}

std::size_t DeleteBackedUpServerFiles(const NetworkStepResult& step, const std::vector<std::string>& archived) {
  if (!step.ran || !step.deleteAfterBackup) return 0;
  std::vector<std::string> taken = archived;
  std::sort(taken.begin(), taken.end());
  std::size_t deleted = 0;
  for (std::size_t i = 0; i < step.files.size(); ++i) {
    const std::string& file = step.files[i];
    if (!std::binary_search(taken.begin(), taken.end(), file)) continue;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) != step.stamps[i].size ||
        st.st_mtime != step.stamps[i].lastWrite)
      continue;  // changed since the archive took it
    if (::unlink(file.c_str()) == 0) ++deleted;
  }
  return deleted;
}

}  // namespace remote
