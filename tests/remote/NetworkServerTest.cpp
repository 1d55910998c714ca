/*
 * Checks TNetworkForm against stored NetworkServer settings. The form starts from the stored
 * values, ignores an empty folder choice, and enables its choices only while the server box is
 * set. Done writes the values back, returns a status text with its colour flag and tells the user
 * whether backup was enabled.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/DateTime.h"
#include "platform/UserPort.h"
#include "remote/NetworkServer.h"
#include "settings/Passphrases.h"
#include "settings/SecurityIni.h"
#include "support/TempDir.h"

namespace remote {
namespace {

namespace fs = std::filesystem;

struct NetworkServer : ::testing::Test {
  testing_support::TempDir dir;
  settings::TSECURITYINI ini{dir / "tallowickbackup.ini", settings::ProgramPassphrases};
  std::string server = dir / "server";

  void SetUp() override { fs::create_directories(server); }
  void Configure(bool enabled, int type, const std::string& path) {
    ini.WriteBool("NetworkServer", "Enabled", enabled);
    ini.WriteInteger("NetworkServer", "BackupType", type);
    ini.WriteString("NetworkServer", "Path", path);
  }
};

TEST_F(NetworkServer, SetupDialog) {
  Configure(true, 1, server);
  TNetworkForm form(ini);
  EXPECT_TRUE(form.IsNetworkServer);
  EXPECT_TRUE(form.ChoicesEnabled());
  EXPECT_EQ(form.RadioGroup1, 1);
  EXPECT_EQ(form.BackupPath, server);
  // An empty choice keeps the previous path.
  form.FolderChosen("");
  EXPECT_EQ(form.BackupPath, server);
  form.FolderChosen("/srv/backups");
  form.IsNetworkServer = false;
  // Clearing the server box disables the choices.
  EXPECT_FALSE(form.ChoicesEnabled());
  form.RadioGroup1 = 0;

  platform::ScriptedPort port;
  auto status = form.Done(port);
  EXPECT_EQ(status.text, "This Computer is not a Backup Server");
  EXPECT_FALSE(status.red);
  EXPECT_EQ(port.Records().back().text, "Network Server Backup disabled");
  // Done stored all three values, including the newly chosen folder.
  auto stored = LoadNetworkServer(ini);
  EXPECT_FALSE(stored.enabled);
  EXPECT_EQ(stored.backupType, 0);
  EXPECT_EQ(stored.path, "/srv/backups");

  // A fresh form reads back the stored values. Turning the server on gives the red status and the
  // enabled message.
  TNetworkForm again(ini);
  again.IsNetworkServer = true;
  status = again.Done(port);
  EXPECT_EQ(status.text, "This Computer is a Backup Server");
  EXPECT_TRUE(status.red);
  EXPECT_EQ(port.Records().back().text, "Network Server Backup Enabled");
}

}  // namespace
}  // namespace remote
