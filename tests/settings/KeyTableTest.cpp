/*
 * Tests the static key table: the ordered list of exclude types, lookups that ignore case and map
 * every JobN section to one set of monitor keys, and the value ranges. It also checks the defaults
 * that OpenProgramSettings writes into a fresh working folder on first start, and that a second
 * open no longer counts as a first run.
 */
#include "settings/KeyTable.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings/FirstRun.h"
#include "support/TempDir.h"

using namespace settings;

namespace {

// Spot checks at the ends and two inner positions pin the list's order as well as its size of 93.
TEST(KeyTable, ExcludeTypesAreTheNinetyThreeInOrder) {
  auto types = ExcludeTypes();
  ASSERT_EQ(types.size(), 93u);
  EXPECT_EQ(types.front(), "BMP");
  EXPECT_EQ(types[22], "TGA");
  EXPECT_EQ(types[41], "SCT");
  EXPECT_EQ(types.back(), "CUE");
}

// Both section and key ignore case. A "Job" section needs a number after it: Job12 finds the
// monitor key, JobX finds nothing.
TEST(KeyTable, LooksUpKeysWithoutRegardToCaseAndMapsMonitorSections) {
  ASSERT_NE(FindKey("main", "backupto"), nullptr);
  EXPECT_EQ(FindKey("Main", "Backupto")->whenMissing, "1");
  EXPECT_EQ(FindKey("Main", "UseEncryption")->whenMissing, "1");
  EXPECT_EQ(FindKey("Job12", "BackupPath")->type, KeyType::Text);
  EXPECT_EQ(FindKey("JobX", "BackupPath"), nullptr);
  EXPECT_EQ(FindKey("Main", "NoSuchKey"), nullptr);
  EXPECT_EQ(FindKey("Exclude", "TGA")->type, KeyType::Flag);
}

// A limit that shuts out the value a first start writes, or the one readers
// assume, would make the program refuse its own settings.
TEST(KeyTable, AllowedValuesTakeTheDefaultsAndOnlyApplyToNumbers) {
  // For each key that has a range, the range must be valid, apply only to Integer or Flag keys,
  // and contain both the first-start value (or whenMissing when there is none) and whenMissing.
  int limited = 0;
  for (const auto& k : KeyTable()) {
    auto range = AllowedValues(k);
    if (!range) continue;
    SCOPED_TRACE(std::string(k.section) + " " + std::string(k.key));
    ++limited;
    EXPECT_TRUE(k.type == KeyType::Integer || k.type == KeyType::Flag);
    EXPECT_LE(range->min, range->max);
    for (auto v : {k.firstStart.value_or(k.whenMissing), k.whenMissing}) {
      int n = std::stoi(std::string(v));
      EXPECT_GE(n, range->min);
      EXPECT_LE(n, range->max);
    }
  }
  // The 93 exclusion flags alone give 93, so more than 93 means at least one other key is limited
  // too.
  EXPECT_GT(limited, 93);  // every exclusion flag and the choices
  ASSERT_TRUE(AllowedValues(*FindKey("Main", "BackupHour")));
  EXPECT_EQ(AllowedValues(*FindKey("Main", "BackupHour"))->max, 23);
  // Jobs has no range.
  EXPECT_FALSE(AllowedValues(*FindKey("Main", "Jobs")));
}

TEST(FirstRun, WritesTheDefaultsInOrderAndOneSave) {
  testing_support::TempHome home;
  std::string working = home.WorkingFolder();
  std::filesystem::create_directories(working);
  // A working folder with no settings file yet counts as a first run.
  auto opened = OpenProgramSettings(working);
  ASSERT_TRUE(opened.firstRun);
  auto& ini = *opened.ini;

  // Sections and Main's keys must appear in exactly this order.
  EXPECT_EQ(ini.ReadSections(),
            (std::vector<std::string>{"Main", "Restore", "Exclude", "ExcludeFiles", "FTP", "Job0"}));
  EXPECT_EQ(ini.ReadSection("Main"),
            (std::vector<std::string>{"Jobs", "Frequency", "BackupDay", "BackupHour", "BackupMinute", "BackupType",
                                      "CompressionLevel", "Backupto", "BackupPath", "LockWriter", "FileName",
                                      "Method", "UseEncryption", "DefaultArchiveSize", "ShutdownMachine",
                                      "CurrentBackupVolume", "UseFilename", "FormatCD", "Tipoftheday", "Backingup",
                                      "EncryptionType", "BackupSystemState", "BackupEmail", "Path"}));
  EXPECT_EQ(ini.ReadSection("Exclude").size(), 93u);
  EXPECT_EQ(ini.ReadString("Exclude", "CUE", ""), "1");
  EXPECT_EQ(ini.ReadInteger("ExcludeFiles", "qty", 0), 1);
  EXPECT_EQ(ini.ReadString("ExcludeFiles", "0", ""), "*.sys");
  EXPECT_EQ(ini.ReadSection("FTP"), (std::vector<std::string>{"Port", "UseProxy", "StoreLocalCopy", "LocalCopyFolder"}));
  EXPECT_EQ(ini.ReadString("Main", "FileName", ""), "TALLOWICK");
  EXPECT_EQ(ini.ReadString("Main", "BackupSystemState", ""), "0");
  // First start writes UseEncryption off, although a missing value reads as "1" in the table.
  EXPECT_FALSE(ini.ReadBool("Main", "UseEncryption", true));
  EXPECT_FALSE(ini.ValueExists("Main", "Password"));

  // The folders a first start points at must exist, so a backup with the
  // defaults needs nothing from the user.
  EXPECT_EQ(ini.ReadString("Main", "Path", ""), working);
  std::string backupPath = ini.ReadString("Main", "BackupPath", "");
  // The backup folder is working + "Backups/" and must have been created.
  EXPECT_EQ(backupPath, working + "Backups/");
  EXPECT_TRUE(std::filesystem::is_directory(backupPath));
  EXPECT_EQ(ini.ReadString("Job0", "Description", ""), "Fonts -Demo Backup");
  EXPECT_EQ(ini.ReadSection("Job0"), (std::vector<std::string>{"Description", "JobType", "DefaultFolderIndex",
                                                                "BackupPath", "IncludeSubdirectories", "Active"}));
  EXPECT_EQ(ini.ReadInteger("Job0", "DefaultFolderIndex", 0), -1);
  std::string fonts = ini.ReadString("Job0", "BackupPath", "");
  EXPECT_FALSE(fonts.empty());
  // The Fonts path has no trailing slash, unlike BackupPath.
  EXPECT_NE(fonts.back(), '/');

  // Opening the same folder again finds the settings and is not a first run.
  EXPECT_FALSE(OpenProgramSettings(working).firstRun);
}

}  // namespace
