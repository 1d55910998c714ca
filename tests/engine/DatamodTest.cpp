/*
 * Tests TDatamod, which selects the files of each folder monitor for a run and writes each
 * monitor's listing under the working folder's catalog/filelists. It also reports one
 * MonitorSearch block per monitor, keeps running totals, and later builds the final run list and
 * the deletions since the last catalogued run. The fixture fixes the time zone and gives a
 * temporary folder, a settings file and a scripted port whose status messages are read back. Its
 * helpers write files with chosen write times, monitor records and last-backup keys before a
 * TDatamod is built over them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/Datamod.h"
#include "platform/TextFile.h"
#include "settings/KeyTable.h"
#include "settings/Passphrases.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/Transcript.h"

using namespace engine;
using platform::CivilDateTime;
using platform::EncodeDateTime;
using testing_support::ScopedTimeZone;
using testing_support::TempDir;

namespace {

using Paths = std::vector<std::string>;

class DatamodTest : public testing::Test {
 protected:
  // Creates the listing folder before each test.
  void SetUp() override { std::filesystem::create_directories(working + "catalog/filelists"); }

  std::string Path(const std::string& rel) const { return dir / rel; }
  void File(const std::string& rel, const std::string& text = "x") { testing_support::WriteWhole(Path(rel), text); }
  // The civil time is read in the fixture's fixed zone and turned into the file's write time, so
  // thresholds compare the same instants on any machine.
  void FileAt(const std::string& rel, const CivilDateTime& local, const std::string& text = "x") {
    testing_support::WriteWhole(Path(rel), text, platform::ToTimeT(EncodeDateTime(local)));
  }
  // Writes the monitor's Job section and sets Main's Jobs to n, the index just written.
  void Monitor(int n, const std::string& folder, int subFolders, const char* description = nullptr) {
    auto section = settings::sections::Job(n);
    ini.WriteString(section, "BackupPath", folder);
    ini.WriteInteger(section, "IncludeSubdirectories", subFolders);
    if (description) ini.WriteString(section, "Description", description);
    ini.WriteInteger("Main", "Jobs", n);
  }
  void LastBackup(const CivilDateTime& local) {
    ini.WriteDate("Main", "lastbackupdate", EncodeDateTime(local));
    ini.WriteTime("Main", "lastbackuptime", EncodeDateTime(local));
  }
  std::vector<std::string> Statuses() const { return testing_support::TextsOf(port, "status"); }
  std::string ListingFile(int n) const { return working + "catalog/filelists/Job" + std::to_string(n) + ".lst"; }
  // Prefixes each relative path with the full path of folder, for comparing against the absolute
  // paths TDatamod returns.
  Paths Under(const std::string& folder, Paths rels) const {
    for (auto& r : rels) r = Path(folder) + "/" + r;
    return rels;
  }

  // Set first among the members, so the zone is in force before any file or settings value is
  // made.
  ScopedTimeZone zone{"XST-3"};
  TempDir dir;
  std::string working = dir / "work/";
  settings::TSECURITYINI ini{dir / "tallowickbackup.ini", settings::ProgramPassphrases};
  platform::ScriptedPort port;
};

TEST_F(DatamodTest, IncrementalRunTakesFilesFromTheLastBackupSecondOn) {
  // The last backup ended at 12:00:01; file dates step in two seconds, so 12:00:00 is the threshold.
  // It lies ahead of the clock, so the files' status changes (now) are
  // before it and their write times decide.
  FileAt("photos/older.txt", {2093, 6, 15, 11, 59, 59, 0}, "written before");
  FileAt("photos/even.txt", {2093, 6, 15, 12, 0, 0, 0}, "ab");
  FileAt("photos/exact.txt", {2093, 6, 15, 12, 0, 1, 0}, "abc");
  FileAt("photos/new.txt", {2093, 6, 15, 13, 0, 0, 0}, "abcd");
  FileAt("photos/sub/also-new.txt", {2094, 1, 1, 0, 0, 0, 0}, "abcde");
  Monitor(0, Path("photos"), 1, "Photos");
  LastBackup({2093, 6, 15, 12, 0, 1, 0});

  TDatamod datamod(ini, working, port);
  EXPECT_EQ(datamod.LastBackupMoment(), EncodeDateTime({2093, 6, 15, 12, 0, 1, 0}));
  std::vector<MonitorSearch> blocks;
  // SelectMonitor hands each monitor's block to the callback; blocks collects them so the test can
  // check what was reported.
  ASSERT_TRUE(datamod.SelectMonitor(0, RunChangedFiles, [&](const MonitorSearch& m) { blocks.push_back(m); }));

  // older.txt, written before the threshold, is the only file left out.
  const Paths taken = Under("photos", {"even.txt", "exact.txt", "new.txt", "sub/also-new.txt"});
  EXPECT_EQ(datamod.MonitorSelection().Paths(), taken);
  EXPECT_EQ(datamod.RunList(), taken);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].monitor, 0);
  EXPECT_EQ(blocks[0].folder, Path("photos"));
  EXPECT_TRUE(blocks[0].folderExists);
  EXPECT_EQ(blocks[0].filesFound, 4u);
  // The byte count sums the text lengths of the taken files: 2 + 3 + 4 + 5 = 14.
  EXPECT_EQ(blocks[0].bytesFound, 2u + 3 + 4 + 5);
  // The changed-files run records how many files it took under the monitor's Job section.
  EXPECT_EQ(ini.ReadInteger("Job0", "FileCount", -1), 4);
  EXPECT_EQ(datamod.Totals().filesFound, 4u);
  EXPECT_EQ(datamod.Totals().bytesFound, 14u);

  // The listing has every file of the folder, whatever the run takes.
  EXPECT_EQ(Statuses(), Paths{"Please Be Patient ......... Checking Photos for new files...................."});
  const Paths all = Under("photos", {"even.txt", "exact.txt", "new.txt", "older.txt", "sub/also-new.txt"});
  EXPECT_EQ(platform::ReadTextLines(ListingFile(0)), all);
  // Every listing line ends with CR LF, the last one included.
  EXPECT_TRUE(platform::ReadFileText(ListingFile(0)).ends_with("also-new.txt\r\n"));

  // The monitor list's count follows BackupType.
  for (auto [type, count] : {std::pair{1, 4u}, std::pair{0, 5u}}) {
    ini.WriteInteger("Main", "BackupType", type);
    TDatamod counter(ini, working, port);
    // Type 1 counts the four changed files; type 0 counts all five.
    EXPECT_EQ(counter.CountFolder(Path("photos")), count) << type;
    EXPECT_EQ(counter.CurrentMonitorFiles().Count(), count) << type;
  }
}

TEST_F(DatamodTest, WithoutARecordedBackupAnIncrementalRunTakesEveryFile) {
  FileAt("docs/ancient.txt", {1975, 3, 1, 8, 0, 0, 0});
  FileAt("docs/recent.txt", {2024, 3, 1, 8, 0, 0, 0});
  Monitor(0, Path("docs"), 1);
  ini.WriteInteger("Main", "BackupType", 1);

  TDatamod datamod(ini, working, port);
  // With no last backup written, the moment equals NeverBackedUp to within one millisecond
  // expressed in days.
  EXPECT_NEAR(datamod.LastBackupMoment().value, settings::NeverBackedUp, 1.0 / 86'400'000);  // to the millisecond
  EXPECT_EQ(datamod.ChangedAfter(), std::nullopt);
  // An empty callback is accepted when the blocks are not needed.
  ASSERT_TRUE(datamod.SelectMonitor(0, RunChangedFiles, {}));
  EXPECT_EQ(datamod.MonitorSelection().Paths(), Under("docs", {"ancient.txt", "recent.txt"}));
  // The 1975 file is taken along with the rest, since there is no threshold.
  EXPECT_EQ(datamod.CountFolder(Path("docs")), 2u);
  // No description: the status line names the monitor generically.
  EXPECT_EQ(Statuses(), Paths{"Please Be Patient ......... Checking Folder Monitor for new files...................."});
}

TEST_F(DatamodTest, WithoutSubFoldersTheRunTakesTheTopFolderWhileTheCountTakesTheTree) {
  File("music/top.mp3");
  File("music/album/track.mp3");
  Monitor(0, Path("music"), 0);

  TDatamod datamod(ini, working, port);
  ASSERT_TRUE(datamod.SelectMonitor(0, RunAllFiles, {}));
  // IncludeSubdirectories 0 keeps album/track.mp3 out of both the run and the listing.
  EXPECT_EQ(datamod.RunList(), Under("music", {"top.mp3"}));
  EXPECT_EQ(platform::ReadTextLines(ListingFile(0)), Under("music", {"top.mp3"}));
  EXPECT_FALSE(ini.ValueExists("Job0", "FileCount"));  // written by changed-files runs only
  EXPECT_EQ(datamod.CountFolder(Path("music")), 2u);
}

TEST_F(DatamodTest, OverlappingMonitorsGiveEachFileOnceButCountInEveryTotal) {
  File("data/a.txt", "1");
  File("data/b.txt", "22");
  File("data/sub/c.txt", "333");
  Monitor(0, Path("data"), 1);
  Monitor(1, Path("data/sub"), 1);
  Monitor(2, Path("offline"), 1);
  Monitor(3, "", 1);  // the record a delete of the only monitor leaves

  TDatamod datamod(ini, working, port);
  std::vector<MonitorSearch> blocks;
  for (int n = 0; n <= 3; ++n)
    ASSERT_TRUE(datamod.SelectMonitor(n, RunAllFiles, [&](const MonitorSearch& m) { blocks.push_back(m); }));

  struct Expected {
    bool exists;
    std::uint64_t files, bytes;
  } expected[] = {{true, 3, 6}, {true, 1, 3}, {false, 0, 0}, {false, 0, 0}};
  ASSERT_EQ(blocks.size(), 4u);
  for (int n = 0; n <= 3; ++n) {
    EXPECT_EQ(blocks[n].monitor, n);
    EXPECT_EQ(blocks[n].folderExists, expected[n].exists) << n;
    EXPECT_EQ(blocks[n].filesFound, expected[n].files) << n;
    EXPECT_EQ(blocks[n].bytesFound, expected[n].bytes) << n;
  }
  // c.txt counts in both monitors' totals: 3 + 1 files and 6 + 3 bytes.
  EXPECT_EQ(datamod.Totals().filesFound, 4u);
  EXPECT_EQ(datamod.Totals().bytesFound, 9u);
  // The run list keeps c.txt once for each monitor that found it; MakeFinalRunList below gives it
  // once.
  EXPECT_EQ(datamod.RunList(), Under("data", {"a.txt", "b.txt", "sub/c.txt", "sub/c.txt"}));
  EXPECT_EQ(platform::ReadTextLines(ListingFile(1)), Under("data", {"sub/c.txt"}));
  // The empty-path monitor's listing gives no lines.
  EXPECT_EQ(platform::ReadTextLines(ListingFile(3)), Paths{});

  // The final list sums sizes as they are now, and leaves out what has gone since the search.
  std::ofstream(Path("data/sub/c.txt"), std::ios::app) << "4444";
  std::filesystem::remove(Path("data/a.txt"));
  // a.txt is gone and c.txt grew from 3 to 7 bytes, so the final list takes b.txt and c.txt for 2
  // + 7 bytes.
  auto finalList = datamod.MakeFinalRunList();
  EXPECT_EQ(finalList.files.Paths(), Under("data", {"b.txt", "sub/c.txt"}));
  EXPECT_EQ(finalList.byteTotal, 2u + 7);
}

TEST_F(DatamodTest, AStoppedSelectionLeavesTheRunAndTheListingAlone) {
  File("data/a.txt");
  Monitor(0, Path("data"), 1);
  std::stop_source stop;
  stop.request_stop();
  TDatamod datamod(ini, working, port, stop.get_token());
  bool catalogued = false;
  // A stop requested before the search makes SelectMonitor return false without calling the
  // callback, filling the run list or writing a listing.
  EXPECT_FALSE(datamod.SelectMonitor(0, RunAllFiles, [&](const MonitorSearch&) { catalogued = true; }));
  EXPECT_FALSE(catalogued);
  EXPECT_TRUE(datamod.RunList().empty());
  EXPECT_FALSE(std::filesystem::exists(ListingFile(0)));
}

}  // namespace

namespace {

// Deletions are counted against the listing of the last catalogued run,
// and only from a folder searched whole.
TEST_F(DatamodTest, DeletionsSinceTheLastCataloguedRun) {
  File("m/a");
  File("m/b");
  File("m/c");
  Monitor(0, Path("m"), 1);
  // Each run builds a fresh TDatamod over the same working folder. The listing it leaves behind is
  // kept for later comparison only when KeepRunListings is called.
  auto run = [&](bool catalogued) {
    TDatamod d(ini, working, port);
    EXPECT_TRUE(d.SelectMonitor(0, RunAllFiles, {}));
    if (catalogued) d.KeepRunListings();
    return d.DeletedSinceLastRun();
  };
  EXPECT_EQ(run(true), Paths{});  // the first run has nothing to compare with
  std::filesystem::remove(Path("m/a"));
  EXPECT_EQ(run(false), Under("m", {"a"}));  // a run that was not catalogued...
  std::filesystem::remove(Path("m/b"));
  EXPECT_EQ(run(true), Under("m", {"a", "b"}));  // ...loses no deletion
  // The listing kept by the last run already lacks a and b, so nothing is reported.
  EXPECT_EQ(run(true), Paths{});

  // An offline folder deletes nothing, and the next look still compares
  // with what was there.
  std::filesystem::rename(Path("m"), Path("away"));
  // The folder is offline under its old path, so nothing is reported.
  EXPECT_EQ(run(true), Paths{});
  std::filesystem::rename(Path("away"), Path("m"));
  std::filesystem::remove(Path("m/c"));
  EXPECT_EQ(run(true), Under("m", {"c"}));

  // A monitor moved to another folder deleted nothing of the old one.
  File("n/x");
  Monitor(0, Path("n"), 1);
  // The monitor now watches n, so nothing the old folder lost is reported.
  EXPECT_EQ(run(true), Paths{});
}

}  // namespace
