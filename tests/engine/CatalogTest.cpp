/*
 * Checks how backup runs are written to and read back from the catalog, and how the device log is
 * cleared, filled and saved. Each fixture test starts from a fresh temp folder that holds the
 * catalog subfolders. Run records go in through WriteRunCatalog and come back out through
 * CatalogItems and LoadRunDetails. The tests check the shared index, each run's process and error
 * logs, and which archive path a run resolves to. The device log tests use a scripted port that
 * supplies answers and records each prompt.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "engine/Catalog.h"
#include "engine/DeviceLog.h"
#include "platform/TextFile.h"
#include "platform/UserPort.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

class CatalogTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  // The trailing separator is needed because SetUp joins Folder() and each subfolder name without
  // inserting one.
  CatalogPaths paths{dir.path() + "/"};
  void SetUp() override {
    // The empty entry creates the catalog root itself before its four subfolders.
    for (auto sub : {"", "files", "filelists", "process", "errors"})
      std::filesystem::create_directories(paths.Folder() + sub);
  }
  // Each run lists two files, while the index line records 2 files and 300 bytes, but it has three
  // processed lines. The third differs only in letter case, which lets tests tell counted
  // processed lines apart from listed files.
  RunRecord Run(const std::string& base, const std::string& target, const std::string& code) {
    RunRecord r;
    r.base = base;
    r.index = {"13/12/2026 10:00:00", code, target, base + ".HKN", 2, 300};
    r.catalogText = MonitorBlock("Monitor : ", "13/12/2026 10:00:00", "/home/u/docs", true, 2, 300);
    for (auto& l : TotalsBlock(2, 300)) r.catalogText.push_back(l);
    r.files = {"/home/u/docs/a", "/home/u/docs/b"};
    r.processed = {"Archived >home/u/docs/a", "Archived >home/u/docs/b", "Archived >HOME/u/docs/a"};
    return r;
  }
};

// A present folder gets count and size lines, with the size suffixed "K". A missing folder gets
// one warning line instead. The dash rules are 54 and 61 long for the two headers.
TEST_F(CatalogTest, BlocksHaveTheirExactLines) {
  EXPECT_EQ(MonitorBlock("Monitor : ", "s", "/x", true, 3, 4096),
            (std::vector<std::string>{"Monitor : ", "s", "PATH : /x", "    Files Found : 3", "Total Byte Size : 4096K",
                                      std::string(54, '-')}));
  EXPECT_EQ(
      MonitorBlock("Network Server Backup : ", "s", "/gone", false, 0, 0),
      (std::vector<std::string>{"Network Server Backup : ", "s", "PATH : /gone",
                                "WARNING! This folder does not exist or is currently offline.", std::string(61, '-')}));
  EXPECT_EQ(TotalsBlock(7, 99)[0], "Files in all monitors (Excluding Duplicates): 7");
  EXPECT_EQ(TotalsBlock(7, 99)[1], "File Size total (Excluding Duplicates) : 99");
}

// Format joins the six fields with bare commas, so a folder holding a comma round-trips only if
// Parse locates the fields around the folder without splitting on every comma.
TEST_F(CatalogTest, IndexLinesRoundTripAndKeepCommasInTheFolder) {
  IndexLine l{"13/12/2026 10:00:00", "1", "/srv/a,b/backups", "BACKUP-FULL-000001-X-13-12-2026-10-0-0.HKN", 12, 123456};
  EXPECT_EQ(l.Format(), "13/12/2026 10:00:00,1,/srv/a,b/backups,BACKUP-FULL-000001-X-13-12-2026-10-0-0.HKN,12,123456");
  auto back = IndexLine::Parse(l.Format());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->target, "/srv/a,b/backups");
  EXPECT_EQ(back->archiveName, l.archiveName);
  EXPECT_EQ(back->bytes, 123456u);
  // Too few fields, or a non-numeric file count, gives no value rather than a partial line.
  EXPECT_FALSE(IndexLine::Parse("too,few,fields"));
  EXPECT_FALSE(IndexLine::Parse("a,b,c,d,notanumber,5"));
}

TEST_F(CatalogTest, RunFilesReadBackIntoItsDetails) {
  std::string backups = dir.path() + "/backups";  // no trailing separator, as the user typed it
  // Only the full run's archive exists on disk, so the incremental run must resolve to no archive.
  testing_support::WriteWhole(backups + "/BACKUP-FULL-000001-X.HKN", "archive");
  WriteRunCatalog(paths, Run("BACKUP-FULL-000001-X", backups, "1"));
  RunRecord empty = Run("BACKUP-INC-000002-X", backups, "1");
  // With no processed lines, the process log holds a placeholder line instead of being empty.
  empty.processed.clear();
  WriteRunCatalog(paths, empty);

  EXPECT_EQ(platform::ReadTextLines(paths.ProcessLog("BACKUP-INC-000002-X")),
            (std::vector<std::string>{"No Files to Backup."}));
  EXPECT_EQ(platform::ReadTextLines(paths.ErrorsLog("BACKUP-FULL-000001-X")),
            (std::vector<std::string>{"No Errors during backup."}));
  // The index gets one line per run, and it uses CRLF line endings.
  EXPECT_EQ(platform::ReadTextLines(paths.Index()).size(), 2u);
  EXPECT_NE(platform::ReadFileText(paths.Index()).find("\r\n"), std::string::npos);

  EXPECT_EQ(CatalogItems(paths), (std::vector<std::string>{"BACKUP-FULL-000001-X.CAT", "BACKUP-INC-000002-X.CAT"}));
  RunDetails d = LoadRunDetails(paths, "BACKUP-FULL-000001-X.CAT");
  EXPECT_EQ(d.backedUp, "Backed Up: 13/12/2026 10:00:00");
  // Code "1" with a folder target gives this text, while code "2" with target "FTP" gives the
  // upload text.
  EXPECT_EQ(d.destination, "Backed up to Path");
  EXPECT_EQ(d.filesInArchive, 3u);  // "a" and "A" are two files here
  EXPECT_EQ(d.filesText, "Files in archive : 3");
  ASSERT_TRUE(d.archive);
  EXPECT_EQ(*d.archive, backups + "/BACKUP-FULL-000001-X.HKN");
  EXPECT_EQ(d.general.front(), "Monitor : ");
  // Its archive is gone: the details show, but nothing to restore.
  EXPECT_FALSE(LoadRunDetails(paths, "BACKUP-INC-000002-X.CAT").archive);
}

TEST_F(CatalogTest, FtpRunsCannotBeRestoredFromTheCatalog) {
  WriteRunCatalog(paths, Run("BACKUP-FULL-000003-X", "FTP", "2"));
  RunDetails d = LoadRunDetails(paths, "BACKUP-FULL-000003-X.CAT");
  EXPECT_EQ(d.destination, "Uploaded to FTP server");
  EXPECT_FALSE(d.archive);
}

// Both index lines name B.HKN. The second line's folder holds the file, so both the stamp and the
// path come from that line.
TEST_F(CatalogTest, AnArchiveWrittenTwiceShowsTheFirstLineWhoseFileExists) {
  std::string gone = dir.path() + "/gone", here = dir.path() + "/here";
  testing_support::WriteWhole(here + "/B.HKN", "x");
  WriteRunCatalog(paths, Run("B", gone, "1"));
  RunRecord second = Run("B", here, "1");
  second.index.stamp = "14/12/2026 09:00:00";
  WriteRunCatalog(paths, second);
  RunDetails d = LoadRunDetails(paths, "B.CAT");
  EXPECT_EQ(d.backedUp, "Backed Up: 14/12/2026 09:00:00");
  EXPECT_EQ(*d.archive, here + "/B.HKN");
}

// An unknown item gives empty lists and no archive, with nothing thrown.
TEST_F(CatalogTest, MissingFilesShowAsEmptyLists) {
  RunDetails d = LoadRunDetails(paths, "NOPE.CAT");
  EXPECT_TRUE(d.general.empty());
  EXPECT_TRUE(d.processed.empty());
  EXPECT_FALSE(d.archive);
}

TEST(DeviceLog, ClearingAsksAndLeavesTwoLines) {
  testing_support::TempDir dir;
  std::string file = dir / "devicelog.log";
  TDeviceLog log;
  log.Append("one");
  log.Append("two");
  platform::ScriptedPort port;
  port.QueueAnswer(platform::Answer::Cancel);
  // Cancel returns false and leaves the two in-memory lines. Ok then rewrites the file with a
  // header and a 73-star rule.
  EXPECT_FALSE(ClearDeviceLog(log, file, port));
  EXPECT_EQ(log.Count(), 2u);
  port.QueueAnswer(platform::Answer::Ok);
  EXPECT_TRUE(ClearDeviceLog(log, file, port));
  auto lines = platform::ReadTextLines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("Tallowick Backup! Log Re-Initialised at : ", 0), 0u);
  EXPECT_EQ(lines[1], std::string(73, '*'));
  auto records = port.Records();
  EXPECT_EQ(records[0].title, "Warning!");
  EXPECT_EQ(records[0].text, "You are about to Clear the Log. Are you sure that you want to do this?");
}

TEST(DeviceLog, AppendsFromManyThreadsAndSurvivesASaveAndLoad) {
  testing_support::TempDir dir;
  TDeviceLog log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 500; ++i) log.Append("thread " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& t : threads) t.join();
  // 4 threads × 500 appends must total exactly 2000, so no concurrent Append may be lost.
  EXPECT_EQ(log.Count(), 2000u);
  log.Save(dir / "d.log");
  TDeviceLog again;
  EXPECT_TRUE(again.Load(dir / "d.log"));
  EXPECT_EQ(again.Lines(), log.Lines());
  // A failed Load returns false and keeps the lines loaded earlier, as the count of 2000
  // afterwards shows.
  EXPECT_FALSE(again.Load(dir / "missing.log"));
  EXPECT_EQ(again.Count(), 2000u);
}

}  // namespace
