#include "remote/NetworkServer.h"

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

}  // namespace remote
