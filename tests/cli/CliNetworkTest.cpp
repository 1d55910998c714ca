/*
 * Checks that "network setup" stores the NetworkServer fields, says whether this computer is a
 * backup server, and changes only the fields it is given on a later call.
 */
#include <gtest/gtest.h>

#include "support/CliRunner.h"
#include "support/TempDir.h"

namespace {

const auto Cli = testing_support::RunCli;

TEST(CliNetwork, SetupWritesTheFieldsAndSaysWhatTheComputerIs) {
  testing_support::TempHome home;
  auto on = Cli({"network", "setup", "--enable", "--type", "1", "--path", "/srv/backups"});
  ASSERT_EQ(on.code, 0) << on.err;
  EXPECT_NE(on.out.find("Network Server Backup Enabled"), std::string::npos) << on.out;
  EXPECT_NE(on.out.find("This Computer is a Backup Server\n"), std::string::npos) << on.out;
  // --enable is stored as 1, and "settings get" prints the stored value followed by a newline.
  EXPECT_EQ(Cli({"settings", "get", "NetworkServer", "Enabled"}).out, "1\n");
  EXPECT_EQ(Cli({"settings", "get", "NetworkServer", "BackupType"}).out, "1\n");

  // Fields not given keep their values.
  auto off = Cli({"network", "setup", "--disable"});
  ASSERT_EQ(off.code, 0) << off.err;
  EXPECT_NE(off.out.find("Network Server Backup disabled"), std::string::npos) << off.out;
  EXPECT_NE(off.out.find("This Computer is not a Backup Server\n"), std::string::npos) << off.out;
  EXPECT_EQ(Cli({"settings", "get", "NetworkServer", "Path"}).out, "/srv/backups\n");
  EXPECT_EQ(Cli({"settings", "get", "NetworkServer", "BackupType"}).out, "1\n");
  EXPECT_NE(Cli({"network", "setup", "--type", "2"}).code, 0);
}

}  // namespace
