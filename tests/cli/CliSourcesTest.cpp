/*
 * Tests the assistant and snapshot commands of the CLI against FixtureHome, a home with prepared
 * desktop, mail-profile and application-data folders. Results are checked through the exact output
 * text and, with Monitor, through the monitor records written to the settings file.
 */
#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "settings/FolderMonitors.h"
#include "sources/EmailStores.h"
#include "sources/FixtureHome.h"
#include "sources/SystemSnapshot.h"
#include "support/CliRunner.h"

using testing_support::RunCli;

namespace {

class CliSourcesTest : public ::testing::Test {
 protected:
  settings::MonitorRecord Monitor(int n) {
    // Reads monitor n straight from the fixture's settings file, with EditDefaults for whatever is
    // unset.
    settings::TSECURITYINI ini(fixture.WorkingFolder() + "tallowickbackup.ini", settings::ProgramPassphrases);
    return settings::ReadMonitor(ini, n, settings::EditDefaults);
  }
  testing_support::FixtureHome fixture;
};

TEST_F(CliSourcesTest, AssistantListsAndAppliesOnce) {
  auto listed = RunCli({"assistant", "list"});
  ASSERT_EQ(listed.code, 0) << listed.err;
  EXPECT_NE(listed.out.find("[ ] 2\tMy Desktop\t" + fixture.Path("Schreibtisch") + "\n"), std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("[ ] 15\tMy CD Burning Folder\t(not on this computer)\n"), std::string::npos);

  // Entry 2 exists and becomes monitor 1. Entry 15 has no folder on this computer, so it is
  // reported and skipped.
  auto applied = RunCli({"assistant", "apply", "--my-data", "2", "15"});
  ASSERT_EQ(applied.code, 0) << applied.err;
  EXPECT_EQ(applied.out, "Added monitor 1: My Desktop\t" + fixture.Path("Schreibtisch") +
                             "\nNot added: My CD burning Folder (not on this computer)\n");
  // Without entries: the ticks saved by the last apply, which add nothing now.
  auto again = RunCli({"assistant", "apply"});
  // Entry 2 is already a monitor, so only the missing entry is reported again.
  EXPECT_EQ(again.out, "Not added: My CD burning Folder (not on this computer)\nNo new monitors.\n");
  // Entry 18 is refused with usage code 2.
  EXPECT_EQ(RunCli({"assistant", "apply", "--my-data", "18"}).code, 2);
}

TEST_F(CliSourcesTest, EmailAndApplicationFolders) {
  auto located = RunCli({"assistant", "email"});
  ASSERT_EQ(located.code, 0) << located.err;
  EXPECT_NE(located.out.find("  " + fixture.Path(".thunderbird/Profiles/d0.default") + "\n"), std::string::npos);

  // Choosing a mail program without --profile fails with code 1.
  EXPECT_EQ(RunCli({"assistant", "email", "--choose", "Mozilla Thunderbird"}).code, 1);  // no profile chosen
  auto chosen = RunCli({"assistant", "email", "--choose", "Mozilla Thunderbird", "--profile",
                        fixture.Path(".thunderbird/Profiles/d0.default")});
  ASSERT_EQ(chosen.code, 0) << chosen.err << chosen.out;
  // The monitor takes the Profiles folder, the parent of the chosen profile, and not the profile
  // itself.
  EXPECT_EQ(chosen.out,
            std::string(sources::TEmailForm::SearchingProfiles) +
                "\nMail from  Mozilla Thunderbird, will be backed up.\nAdded monitor 1: Mozilla Thunderbird "
                "backup - folder 1\t" +
                fixture.Path(".thunderbird/Profiles/") + "\n");

  auto apps = RunCli({"assistant", "apps"});
  EXPECT_NE(apps.out.find("Inkwell\n    " + fixture.Path(".config/inkwell") + "\n"), std::string::npos) << apps.out;
  auto added = RunCli({"assistant", "apps", "--add", fixture.Path(".inkwell"), "--name", "Inkwell", "--no-subfolders"});
  EXPECT_EQ(added.code, 0);
  EXPECT_EQ(added.out, "Inkwell - .inkwell folder ADDED FOR BACKUP\n");
  // --no-subfolders is stored as includeSubdirectories 0 on monitor 2.
  EXPECT_EQ(Monitor(2).includeSubdirectories, 0);
  // Adding the same folder a second time is refused with code 1.
  auto twice = RunCli({"assistant", "apps", "--add", fixture.Path(".inkwell")});
  EXPECT_EQ(twice.code, 1);
  EXPECT_EQ(twice.out, "The Selected Folder has already been included for backup.\n");
}

TEST_F(CliSourcesTest, SnapshotSetupAndTake) {
  // --keep 3 is stored as Days 3 with Keepfiles 1, and 32 is refused with usage code 2.
  auto setup = RunCli({"snapshot", "setup", "--enable", "--keep", "3"});
  ASSERT_EQ(setup.code, 0) << setup.err;
  EXPECT_EQ(setup.out, "System State Backup Enabled\n");
  EXPECT_EQ(RunCli({"settings", "get", "SystemState", "Days"}).out, "3\n");
  EXPECT_EQ(RunCli({"settings", "get", "SystemState", "Keepfiles"}).out, "1\n");
  EXPECT_EQ(RunCli({"snapshot", "setup", "--keep", "32"}).code, 2);
  // Taking a snapshot needs tar, so the rest is skipped where snapshots are unavailable.
  if (!sources::SnapshotsAvailable()) GTEST_SKIP() << "no tar here";
  auto taken = RunCli({"snapshot", "take"});
  ASSERT_EQ(taken.code, 0) << taken.err << taken.out;
  const std::string prefix = "System snapshot: " + fixture.WorkingFolder() + "System State backups/SystemStateBackup-";
  EXPECT_TRUE(taken.out.starts_with(prefix)) << taken.out;
  // Cutting the 17 characters of the leading label and the trailing newline leaves the path of the
  // written file.
  EXPECT_TRUE(platform::IsRegularFile(taken.out.substr(17, taken.out.size() - 18)));
}

}  // namespace
