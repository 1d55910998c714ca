/*
 * Reads and writes the three network server settings, and holds the setup dialog's fields so that
 * Done can save them and give the main window its status text and colour.
 */
#include "remote/NetworkServer.h"

#include "platform/UserPort.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"

namespace remote {
namespace keys = settings::keys::networkserver;

NetworkServerSettings LoadNetworkServer(settings::TSECURITYINI& ini) {
  return {ini.Read(keys::Enabled), ini.Read(keys::BackupType), ini.Read(keys::Path)};
}

TNetworkForm::TNetworkForm(settings::TSECURITYINI& ini) : ini_(ini) {
  auto s = LoadNetworkServer(ini);
  IsNetworkServer = s.enabled;
  RadioGroup1 = s.backupType;
  BackupPath = s.path;
}

// An empty choice means the browser was cancelled, so the previous path stays.
void TNetworkForm::FolderChosen(const std::string& folder) {
  if (!folder.empty()) BackupPath = folder;
}

// All three fields are written even when the role is off, so the chosen type and path remain for
// the next time it is ticked.
TNetworkForm::ServerStatus TNetworkForm::Done(platform::UserPort& port) {
  ini_.Write(keys::Enabled, IsNetworkServer);
  ini_.Write(keys::BackupType, RadioGroup1);
  ini_.Write(keys::Path, BackupPath);
  if (IsNetworkServer) {
    port.ShowMessage({}, "Network Server Backup Enabled");
    return {IsServerText, true};
  }
  port.ShowMessage({}, "Network Server Backup disabled");
  return {IsNotServerText, false};
}

}  // namespace remote
