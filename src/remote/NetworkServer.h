#pragma once
// The network server role: this computer backs up a folder that the other
// computers of the network write their archives into. Its settings and the
// setup dialog's logic; the backup run's network step is the engine's.

#include <string>
#include <vector>

namespace platform {
class UserPort;
}
namespace settings {
class TSECURITYINI;
}

namespace remote {

struct NetworkServerSettings {
  bool enabled = false;
  int backupType = 0;  // 0: changed files only; 1: all files, deleted after the backup
  std::string path;
};
NetworkServerSettings LoadNetworkServer(settings::TSECURITYINI& ini);

// The setup dialog without its window: the fields as the controls hold them.
class TNetworkForm {
 public:
  // Opening: the fields from the settings.
  explicit TNetworkForm(settings::TSECURITYINI& ini);

  bool IsNetworkServer = false;
  int RadioGroup1 = 0;
  std::string BackupPath;
  // The choice and the folder field are usable only while the box is ticked.
  bool ChoicesEnabled() const { return IsNetworkServer; }
  // The folder browser's choice (empty: cancelled, the field stays).
  void FolderChosen(const std::string& folder);

  struct ServerStatus {
    std::string text;
    bool red = false;
  };
  // "Done": writes the fields, shows the message and gives the main
  // window's server status line. "Cancel" writes nothing.
  ServerStatus Done(platform::UserPort& port);

  static constexpr const char* IsServerText = "This Computer is a Backup Server";
  static constexpr const char* IsNotServerText = "This Computer is not a Backup Server";

 private:
  settings::TSECURITYINI& ini_;
};

}  // namespace remote
