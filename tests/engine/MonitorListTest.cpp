/*
 * Tests MonitorList, which builds one row per folder monitor with its file count, plus totals of
 * distinct files and bytes, from the settings file. It also tests WatchedCounts, which keeps
 * counts between calls and rereads only the folders that changed. The fixture writes a docs tree
 * and three monitor records, one of them on a missing folder. It builds a FolderMonitors editor
 * and a list over the same settings file; Paste and AddFromSource add monitors through that editor
 * and append rows without touching the totals.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "engine/MonitorList.h"
#include "platform/DateTime.h"
#include "settings/KeyTable.h"
#include "settings/Passphrases.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace engine;
using settings::FolderMonitors;
using testing_support::TempDir;

namespace {

// A small tree: docs holds 1500 + 499 bytes, one of them in a sub-folder
// that a second monitor also watches.
class MonitorListTest : public testing::Test {
 protected:
  // Monitor 0 watches docs without sub-folders, monitor 1 watches docs/sub, and monitor 2 points
  // at a folder that does not exist.
  void SetUp() override {
    File("docs/a.txt", 1500);
    File("docs/sub/b.txt", 499);
    Monitor(0, "Docs", Path("docs"), 0);
    Monitor(1, "Sub", Path("docs/sub"), 1);
    Monitor(2, "Gone", Path("missing"), 1);
  }
  std::string Path(const std::string& rel) const { return dir / rel; }
  void File(const std::string& rel, std::size_t bytes) {
    testing_support::WriteWhole(Path(rel), std::string(bytes, 'x'));
  }
  // Writes a monitor record as monitor n and sets Main's Jobs to n.
  void Monitor(int n, const std::string& description, const std::string& folder, int subFolders) {
    settings::MonitorRecord r;
    r.description = description;
    r.backupPath = folder;
    r.includeSubdirectories = subFolders;
    settings::WriteMonitor(ini, n, r, true);
    ini.WriteInteger("Main", "Jobs", n);
  }
  // Rows reduced to description and count pairs, for comparison with a RowList.
  std::vector<std::pair<std::string, std::uint64_t>> Rows() const {
    std::vector<std::pair<std::string, std::uint64_t>> rows;
    for (const auto& r : list.Rows()) rows.emplace_back(r.description, r.count);
    return rows;
  }

  TempDir dir;
  settings::TSECURITYINI ini{dir / "tallowickbackup.ini", settings::ProgramPassphrases};
  platform::ScriptedPort port;
  // Declared after ini and port, which this member and the next take by reference at construction.
  FolderMonitors monitors{ini, port};
  MonitorList list{ini, dir / "work/", port};
};

using RowList = std::vector<std::pair<std::string, std::uint64_t>>;

TEST_F(MonitorListTest, RebuildCountsWholeTreesAndTotalsDistinctFiles) {
  ASSERT_TRUE(list.Rebuild());
  // The first monitor leaves its sub-folders out of backups, yet its row
  // counts them; the shared file counts once in the totals.
  EXPECT_EQ(Rows(), (RowList{{"Docs", 2}, {"Sub", 1}, {"Gone", 0}}));
  EXPECT_EQ(list.Totals().files, 2u);
  // The bytes are 1500 + 499, with b.txt counted once even though two monitors see it.
  EXPECT_EQ(list.Totals().bytes, 1999u);
  EXPECT_EQ(list.Totals().FileText(), "2");
  // 1999 bytes are shown in thousands with three decimals.
  EXPECT_EQ(list.Totals().SizeTotalText(), "1.999 KB");

  // Sizes are read again at the rebuild, not remembered.
  File("docs/a.txt", 1);
  ASSERT_TRUE(list.Rebuild());
  // With a.txt cut to 1 byte the total is 1 + 499 = 500, shown in bytes.
  EXPECT_EQ(list.Totals().SizeTotalText(), "500 bytes");
}

TEST_F(MonitorListTest, ChangedFilesRunCountsOnlyNewerFilesButFileCountTakesAll) {
  // The last backup ahead of the clock, so the files' status changes (now)
  // are before it and their write times decide.
  const std::time_t now = std::time(nullptr);
  // a.txt was written a day ago and b.txt two days ahead. The last backup is one day ahead, so
  // only b.txt is newer than it.
  testing_support::SetModified(Path("docs/a.txt"), now - 86400);
  testing_support::SetModified(Path("docs/sub/b.txt"), now + 2 * 86400);
  const auto lastBackup = platform::FromTimeT(now + 86400);
  ini.WriteDate("Main", "lastbackupdate", lastBackup);
  ini.WriteTime("Main", "lastbackuptime", lastBackup);
  ini.WriteInteger("Main", "BackupType", 1);

  ASSERT_TRUE(list.Rebuild());
  // Docs counts 1 because b.txt lies in its tree; Sub also counts 1.
  EXPECT_EQ(Rows(), (RowList{{"Docs", 1}, {"Sub", 1}, {"Gone", 0}}));
  EXPECT_EQ(list.Totals().bytes, 499u);

  // The trailing slash is accepted and the new monitor gets index 3. Its row counts the one
  // changed file, while FileCount records both files.
  EXPECT_EQ(list.AddFromSource(monitors, "Docs again", Path("docs") + "/", true), 3);
  EXPECT_EQ(Rows().back(), (std::pair<std::string, std::uint64_t>{"Docs again", 1}));
  EXPECT_EQ(ini.ReadInteger("Job3", "FileCount", -1), 2);
}

TEST_F(MonitorListTest, PasteAndAddAppendRowsWithoutNewTotals) {
  ASSERT_TRUE(list.Rebuild());
  const MonitorTotals before = list.Totals();
  // Paste returns the new monitor's index and names its row "Copy of Docs".
  EXPECT_EQ(list.Paste(monitors), 3);
  // AddFromSource returns nullopt for a folder some monitor already watches, here docs and then
  // docs/sub, and returns the new index for extra.
  EXPECT_EQ(list.AddFromSource(monitors, "Docs", Path("docs"), true), std::nullopt);
  EXPECT_EQ(list.AddFromSource(monitors, "Extra", Path("docs/sub"), false), std::nullopt);
  File("extra/c.txt", 10);
  EXPECT_EQ(list.AddFromSource(monitors, "Extra", Path("extra"), false), 4);
  EXPECT_EQ(Rows(), (RowList{{"Docs", 2}, {"Sub", 1}, {"Gone", 0}, {"Copy of Docs", 2}, {"Extra", 1}}));
  // Rows added by Paste and AddFromSource leave the totals as they were until the next Rebuild.
  EXPECT_EQ(list.Totals().files, before.files);
  EXPECT_EQ(list.Totals().bytes, before.bytes);
  EXPECT_EQ(ini.ReadInteger("Job4", "FileCount", -1), 1);

  ASSERT_TRUE(list.Rebuild());
  EXPECT_EQ(list.Totals().files, 3u);
  // After the rebuild the copy of Docs adds nothing; the distinct files are a, b and c, for 1500 +
  // 499 + 10 bytes.
  EXPECT_EQ(list.Totals().bytes, 2009u);
}

// With the other monitors erased, the confirmation answered Ok lets monitor 0 be deleted, which
// leaves an empty record.
TEST_F(MonitorListTest, TheEmptyRecordLeftByDeletingTheOnlyMonitorCountsNothing) {
  ini.EraseSection("Job1");
  ini.EraseSection("Job2");
  ini.WriteInteger("Main", "Jobs", 0);
  port.QueueAnswer(platform::Answer::Ok);
  ASSERT_TRUE(monitors.Delete(0));
  ASSERT_TRUE(list.Rebuild());
  EXPECT_EQ(Rows(), (RowList{{"", 0}}));
  EXPECT_EQ(list.Totals().files, 0u);
  EXPECT_EQ(list.Totals().SizeTotalText(), "0 bytes");
  // An empty folder path counts zero files.
  EXPECT_EQ(CountAllFiles(""), 0u);
}

TEST_F(MonitorListTest, StoppedRebuildKeepsTheListItHad) {
  ASSERT_TRUE(list.Rebuild());
  std::stop_source stop;
  stop.request_stop();
  File("docs/new.txt", 5);
  // A stop requested before the rebuild makes it return false and keeps the earlier rows and
  // totals, so new.txt is not counted.
  EXPECT_FALSE(list.Rebuild(stop.get_token()));
  EXPECT_EQ(Rows(), (RowList{{"Docs", 2}, {"Sub", 1}, {"Gone", 0}}));
  EXPECT_EQ(list.Totals().bytes, 1999u);
}

}  // namespace

namespace {

// A watched list gives, after every kind of change, what a full walk
// gives; and it reads no folder when nothing changed.
TEST_F(MonitorListTest, AWatchedListCountsAsAFullWalkAndReadsOnlyWhatChanged) {
  std::vector<std::string> notes;
  MonitorList watched{ini, dir / "work/", port};
  // notes collects whatever the watcher reports; the test ends by requiring that there were none.
  watched.WatchFolders([&](const std::string& n) { notes.push_back(n); });
  // Rebuilds the full-walk list and the watched list and requires the same rows and the same
  // totals after each step.
  auto same = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(list.Rebuild());
    ASSERT_TRUE(watched.Rebuild());
    RowList a, b;
    for (const auto& r : list.Rows()) a.emplace_back(r.description, r.count);
    for (const auto& r : watched.Rows()) b.emplace_back(r.description, r.count);
    EXPECT_EQ(a, b);
    EXPECT_EQ(list.Totals().files, watched.Totals().files);
    EXPECT_EQ(list.Totals().bytes, watched.Totals().bytes);
  };
  namespace fs = std::filesystem;
  same("first count");
  File("docs/new.txt", 10);
  same("a file added");
  File("docs/sub/deeper/more/c.txt", 7);
  same("a new tree below a watched folder");
  fs::rename(Path("docs/sub/deeper"), Path("docs/moved"));
  same("a folder moved from one monitor's tree to another's");
  fs::remove(Path("docs/a.txt"));
  File("docs/sub/b.txt", 4000);
  same("a file removed, one rewritten");
  fs::create_directories(Path("missing"));
  File("missing/now.txt", 3);
  same("a monitored folder that appears");
  fs::remove_all(Path("docs/sub"));
  same("a monitored folder removed");
  File("docs/sub/back.txt", 1);
  same("and made again");
  // Points monitor 2 at docs/moved instead of the folder that was missing.
  Monitor(2, "Elsewhere", Path("docs/moved"), 1);
  same("a monitor pointed at another folder");

  // Only changed files for a changed-files count: the threshold moves with
  // the last backup, the kept times answer it.
  ini.WriteInteger("Main", "BackupType", 1);
  const auto later = platform::Now();
  ini.WriteDate("Main", "lastbackupdate", later);
  ini.WriteTime("Main", "lastbackuptime", later);
  same("changed files only");
  EXPECT_TRUE(notes.empty());
}

// The 20 files are spread over d0 to d3, five in each.
TEST(WatchedCounts, NothingChangedMeansNoFolderRead) {
  TempDir dir;
  for (int i = 0; i < 20; ++i)
    testing_support::WriteWhole(dir / ("t/d" + std::to_string(i % 4) + "/f" + std::to_string(i)), "x");
  WatchedCounts counts;
  const std::vector<std::string> roots{dir / "t"};
  auto first = counts.Count(roots, std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->files, 20u);
  // FoldersRead counts the folders read by the latest Count call.
  EXPECT_GT(counts.FoldersRead(), 0u);
  ASSERT_TRUE(counts.Count(roots, std::nullopt));
  EXPECT_EQ(counts.FoldersRead(), 0u);
  testing_support::WriteWhole(dir / "t/d2/new", "y");
  auto after = counts.Count(roots, std::nullopt);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->files, 21u);
  EXPECT_EQ(counts.FoldersRead(), 1u);  // d2 alone
}

}  // namespace
