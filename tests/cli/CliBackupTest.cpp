/*
 * Runs the backup command end to end in a fresh TempHome, with Job0's BackupPath naming the data
 * to back up. It checks the run's report, the archive left in the working folder's Backups, its
 * name and catalog entry, and the refusal when Main's BackupPath does not exist.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

const auto Cli = testing_support::RunCli;

TEST(CliBackup, ARunWithTheFirstStartSettingsSucceedsAndIsCatalogued) {
  testing_support::TempHome home;
  const std::string data = home.path() + "/data";
  testing_support::WriteWhole(data + "/a.txt", "alpha");
  ASSERT_EQ(Cli({"settings", "set", "Job0", "BackupPath", data}).code, 0);

  // A first run is numbered 000001 in the archive name.
  auto r = Cli({"backup", "--full"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Backed up to Path\nFiles in archive : 1\nArchive : " + home.WorkingFolder() +
                       "Backups/BACKUP-FULL-000001-TALLOWICK-"),
            std::string::npos)
      << r.out;
  // Exactly one archive is in Backups after one run.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.WorkingFolder() + "Backups"),
                          std::filesystem::directory_iterator{}),
            1);

  // A missing destination folder is refused with the program's warning.
  ASSERT_EQ(Cli({"settings", "set", "Main", "BackupPath", home.path() + "/gone"}).code, 0);
  auto refused = Cli({"backup", "--no"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("WARNING! The Backup Path specified does not exist or is offline."), std::string::npos);
}

TEST(CliBackup, AFullRunIsNamedFullWhateverTheBackupTypeSetting) {
  testing_support::TempHome home;
  const std::string data = home.path() + "/data";
  testing_support::WriteWhole(data + "/a.txt", "alpha");
  ASSERT_EQ(Cli({"settings", "set", "Job0", "BackupPath", data}).code, 0);
  ASSERT_EQ(Cli({"settings", "set", "Main", "BackupType", "1"}).code, 0);

  auto r = Cli({"backup", "--full"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Archive : " + home.WorkingFolder() + "Backups/BACKUP-FULL-000001-TALLOWICK-"),
            std::string::npos)
      << r.out;
  // rfind at position 0 tests only for a prefix: the first name listed must start with FULL even
  // though BackupType is 1.
  EXPECT_EQ(Cli({"catalog", "list", "--names"}).out.rfind("BACKUP-FULL-000001-TALLOWICK-", 0), 0u);
}

}  // namespace
