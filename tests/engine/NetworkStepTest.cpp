/*
 * Tests the network-server step. RunNetworkStep reads the NetworkServer section, finds the files
 * under its path that were written after the last backup (or every file), and appends a block of
 * catalog lines. DeleteBackedUpServerFiles removes server files afterwards, taking the step's
 * result and the list of archived paths. The fixture makes a server folder with a pc2 sub-folder
 * and writes files with chosen sizes and write times.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/NetworkStep.h"
#include "settings/Passphrases.h"
#include "settings/SecurityIni.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

struct NetworkStep : ::testing::Test {
  testing_support::TempDir dir;
  settings::TSECURITYINI ini{dir / "tallowickbackup.ini", settings::ProgramPassphrases};
  std::string server = dir / "server";

  void SetUp() override { fs::create_directories(server + "/pc2"); }
  // Writes size bytes of 'x' under the server folder and sets the file's write time to mtime.
  void Write(const std::string& rel, std::size_t size, std::time_t mtime) {
    testing_support::WriteWhole(server + "/" + rel, std::string(size, 'x'), mtime);
  }
  // Sets the three NetworkServer keys the step reads.
  void Configure(bool enabled, int type, const std::string& path) {
    ini.WriteBool("NetworkServer", "Enabled", enabled);
    ini.WriteInteger("NetworkServer", "BackupType", type);
    ini.WriteString("NetworkServer", "Path", path);
  }
};

TEST_F(NetworkStep, StepTakesChangedOrAllFilesAndWritesItsBlock) {
  // Times ahead of the clock, so the files' status changes (now) are all
  // before the last backup and their write times decide.
  const std::time_t later = std::time(nullptr) + 2 * 86400;
  Write("old.HKN", 100, later - 86400);
  Write("pc2/new.HKN", 2000, later - 60);  // written after the last backup
  // old.HKN was written 23 hours before the last backup and pc2/new.HKN 59 minutes after it, so a
  // changed-files search takes new.HKN only.
  const std::time_t lastBackup = later - 3600;

  std::vector<std::string> cat;
  Configure(false, 0, server);
  // A disabled step reports that it did not run and appends no catalog lines.
  EXPECT_FALSE(RunNetworkStep(ini, lastBackup, cat).ran);
  EXPECT_TRUE(cat.empty());

  Configure(true, 0, server);
  auto changed = RunNetworkStep(ini, lastBackup, cat);
  EXPECT_EQ(changed.files, std::vector<std::string>{server + "/pc2/new.HKN"});
  EXPECT_EQ(changed.bytes, 2000u);
  ASSERT_EQ(cat.size(), 6u);
  EXPECT_EQ(cat[0], "Network Server Backup : ");
  EXPECT_EQ(cat[2], "PATH : " + server);
  EXPECT_EQ(cat[3], "    Files Found : 1");
  // The byte total is printed as the plain number followed by K: 2000 bytes give "2000K".
  EXPECT_EQ(cat[4], "Total Byte Size : 2000K");
  EXPECT_EQ(cat[5], std::string(54, '-'));

  // No last backup recorded: every file; with type 1 every file regardless.
  cat.clear();
  // With no last backup both files are taken; cat was cleared first so the count check is not
  // muddied by the earlier block.
  EXPECT_EQ(RunNetworkStep(ini, std::nullopt, cat).files.size(), 2u);
  Configure(true, 1, server);
  auto all = RunNetworkStep(ini, lastBackup, cat);
  EXPECT_EQ(all.files.size(), 2u);
  EXPECT_EQ(all.bytes, 2100u);
  // Type 1 takes every file, 100 + 2000 bytes, and marks the files for deletion after the backup.
  EXPECT_TRUE(all.deleteAfterBackup);
}

TEST_F(NetworkStep, MissingOrEmptyFolderWarns) {
  for (const std::string& path : {server + "/gone", std::string()}) {
    SCOPED_TRACE(path.empty() ? "no folder" : path);
    Configure(true, 1, path);
    std::vector<std::string> cat;
    auto r = RunNetworkStep(ini, std::nullopt, cat);
    EXPECT_FALSE(r.folderExists);
    EXPECT_TRUE(r.files.empty());
    // A missing folder or an empty path gives five lines, with the warning in place of the counts.
    ASSERT_EQ(cat.size(), 5u);
    EXPECT_EQ(cat[2], "PATH : " + path);
    EXPECT_EQ(cat[3], "WARNING! This folder does not exist or is currently offline.");
    EXPECT_EQ(cat[4], std::string(61, '-'));
  }
}

TEST_F(NetworkStep, DeletesOnlyArchivedFilesAndOnlyWithTypeOne) {
  const std::time_t now = std::time(nullptr);
  Write("a.HKN", 10, now);
  Write("pc2/b.HKN", 10, now);
  Write("pc2/growing.HKN", 10, now - 10);
  std::vector<std::string> cat;
  Configure(true, 0, server);
  auto keep = RunNetworkStep(ini, std::nullopt, cat);
  // With type 0 nothing is deleted, even though the archived list holds every file found.
  EXPECT_EQ(DeleteBackedUpServerFiles(keep, keep.files), 0u);

  Configure(true, 1, server);
  auto step = RunNetworkStep(ini, std::nullopt, cat);
  // A file written into the folder after the search is not touched, nor is
  // one the archive did not take, nor one a client is still writing.
  Write("late.HKN", 10, now);
  Write("pc2/growing.HKN", 20, now);
  // Only pc2/b.HKN goes. a.HKN is not in the archived list, late.HKN was not found by the search,
  // and growing.HKN has changed size and write time since the search.
  EXPECT_EQ(DeleteBackedUpServerFiles(step, {server + "/pc2/b.HKN", server + "/late.HKN", server + "/pc2/growing.HKN"}),
            1u);
  EXPECT_TRUE(fs::exists(server + "/a.HKN"));
  EXPECT_FALSE(fs::exists(server + "/pc2/b.HKN"));
  EXPECT_TRUE(fs::exists(server + "/late.HKN"));
  EXPECT_TRUE(fs::exists(server + "/pc2/growing.HKN"));
}

}  // namespace
}  // namespace engine
