// The Restore page's logic against real archives: listing, selection, the
// restore run with its modes and password dialog, and what a crafted
// archive cannot do.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "archive/ArchiveEngine.h"
#include "archive/Stream.h"
#include "engine/ProgramCore.h"
#include "platform/UserPort.h"
#include "restore/RestorePage.h"
#include "restore/SnapshotLauncher.h"
#include "support/Files.h"
#include "support/StreamArchive.h"
#include "support/TempDir.h"
#include "support/Transcript.h"

namespace fs = std::filesystem;
using restore::TRestorePage;
using testing_support::ReadWhole;
using testing_support::Said;
using testing_support::TextsOf;
using testing_support::WriteWhole;

namespace {

// The window as the activity port leaves it, and the page's own timer.
struct Window : restore::RestoreWindow {
  // Reports the busy, tray and job-timer flags the port's window state holds, and counts requests
  // for the page's restore timer.
  explicit Window(const platform::ScriptedPort& p) : port(p) {}
  const platform::ScriptedPort& port;
  int timers = 0;
  void StartRestoreTimer() override { ++timers; }
  bool Busy() const { return port.WindowState().busy; }
  bool Tray() const { return port.WindowState().tray; }
  bool JobTimer() const { return port.WindowState().timers; }
};

// Records each launcher made and folder opened. CreateLauncher always succeeds, while available
// and opens steer the other two calls.
struct Launcher : restore::SnapshotLauncher {
  bool available = true, opens = true;
  std::vector<std::pair<std::string, std::string>> made;
  std::vector<std::string> opened;
  bool Available() const override { return available; }
  bool CreateLauncher(const std::string& folder, const std::string& file) override {
    made.push_back({folder, file});
    return true;
  }
  bool OpenLauncher(const std::string& folder) override {
    opened.push_back(folder);
    return opens;
  }
};

class RestorePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core.Start();
    fs::create_directories(target);
  }

  // Made after the start: the settings exist from then on.
  TRestorePage& Page() {
    // The page is built on first use. Resetting page_ makes the next call build a fresh one that
    // reads its settings again. Log lines the page writes collect in log.
    if (!page_)
      page_ = std::make_unique<TRestorePage>(TRestorePage::Services{port, core.Settings(), core.WorkingFolder(),
                                                                    [this](const std::string& l) { log.push_back(l); },
                                                                    &window, &launcher});
    return *page_;
  }

  // An archive holding the entries under exactly the names given.
  std::string MakeArchive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries,
                          const std::string& password = {}, const std::string& title = {}) {
    std::string file = home.path() + "/" + name;
    testing_support::MakeStreamArchive(file, entries, password, title);
    return file;
  }

  testing_support::TempHome home;
  platform::ScriptedPort port;
  engine::TProgramCore core{port, {}};
  Window window{port};
  Launcher launcher;
  std::vector<std::string> log;
  std::unique_ptr<TRestorePage> page_;
  std::string target = home.path() + "/target";
};

// Neither refused file exists, yet the refusal is NotFirstVolume rather than NotAnArchive, so it
// comes from the name itself. Each refusal leaves the earlier archive chosen.
TEST_F(RestorePageTest, OnlyTheFirstFileOfAnHknArchiveIsListed) {
  std::string good = MakeArchive("GOOD.HKN", {{"a.txt", "a"}});
  ASSERT_TRUE(Page().LoadArchive(good));
  for (std::string refused : {"X_002.HKN", "DATA_SET.HKN"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(Page().LoadArchive(home.path() + "/" + refused)) << refused;
    EXPECT_TRUE(Said(port, "message", TRestorePage::NotFirstVolume));
    EXPECT_EQ(Page().chosenArchive, good) << "the page is left as it was";
  }
  // A missing file without such a name is refused as not an archive.
  EXPECT_FALSE(Page().LoadArchive(home.path() + "/x.hkn"));
  EXPECT_TRUE(Said(port, "message", TRestorePage::NotAnArchive));
  EXPECT_EQ(Page().chosenArchive, good);
}

TEST_F(RestorePageTest, ListingShowsLinesTotalsAndTheTargetMode) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string total;
    int targetMode;
  };
  // Each case gives totals and a target mode. 990 + 9 bytes show as "999 bytes", and 1000 bytes as
  // "1.000 KB". The 1 + 1234567 bytes show as "1.234 MB", cut rather than rounded. The third
  // archive, holding a rooted name, gets target mode 1, and the first two get 2.
  const std::vector<Case> cases = {
      {{{"home/u/a.txt", std::string(990, 'a')}, {"home/u/b.txt", std::string(9, 'b')}}, "999 bytes", 2},
      {{{"a.txt", std::string(1000, 'a')}}, "1.000 KB", 2},
      {{{"b.txt", "x"}, {"/home/u/c.txt", std::string(1234567, 'c')}}, "1.234 MB", 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE("an archive of " + c.total);
    std::string file = MakeArchive(std::string("L") + std::to_string(n++) + ".HKN", c.entries, {}, "TITLE");
    ASSERT_TRUE(Page().ListArchive(file));
    EXPECT_EQ(Page().title, "TITLE");
    EXPECT_EQ(Page().totalBytes, c.total);
    EXPECT_EQ(Page().selectedBytes, c.total);
    EXPECT_EQ(Page().totalFiles, std::to_string(c.entries.size()));
    EXPECT_EQ(Page().targetMode, c.targetMode);
    ASSERT_EQ(Page().files.size(), c.entries.size());
    const std::string& first = c.entries.front().first;
    // A listing line starts with the entry name and two spaces before a bracket, and ends with its
    // byte size.
    EXPECT_EQ(Page().files[0].text.substr(0, first.size() + 3), first + "  [");
    EXPECT_TRUE(Page().files[0].text.ends_with("[ " + std::to_string(c.entries.front().second.size()) + " bytes"))
        << Page().files[0].text;
    EXPECT_TRUE(Page().files[0].checked);
    EXPECT_TRUE(Page().restoreEnabled && Page().closeEnabled && Page().passwordOK);
  }

  Page().SetChecked(1, false);
  EXPECT_EQ(Page().selectedFiles, "1");
  EXPECT_EQ(Page().selectedBytes, "1 bytes");
  Page().DeselectAll();
  EXPECT_EQ(Page().selectedBytes, "0 bytes");
  Page().SelectAll();
  // After a change of selection the selected total is shown as a plain byte count, not "1.234 MB".
  EXPECT_EQ(Page().selectedBytes, "1234568 bytes");

  // Closing clears the listing and disables restore, close and snapshot, so the restore timer
  // finds nothing to do.
  Page().CloseArchive();
  EXPECT_TRUE(Page().files.empty() && Page().title.empty() && Page().chosenArchive.empty());
  EXPECT_EQ(Page().totalBytes, "0 bytes");
  EXPECT_FALSE(Page().restoreEnabled || Page().closeEnabled || Page().snapshotEnabled);
  EXPECT_FALSE(Page().RestoreTimer()) << "nothing is left to restore";
}

TEST_F(RestorePageTest, AVolumeSetListsWholeFromItsLastFile) {
  const std::string set = home.path() + "/X.HKN";
  fs::create_directories(home.path() + "/src");
  for (int i = 0; i < 4; ++i) WriteWhole(home.path() + "/src/f" + std::to_string(i), std::string(40000, char('a' + i)));
  {
    archive::TArchiveEngine a("Archiver");
    a.FileName = set;
    a.BaseDir = home.path() + "/src";
    a.SetCompressionMode(0);
    // Four uncompressed 40000-byte files cannot fit one 65536-byte volume, so several volumes
    // appear. The reported 2^40 bytes of free space keeps space from ending a volume early.
    a.SetSpanningMode(archive::smSplitting);
    a.SpanningOptions.VolumeSize = archive::vsCustom;
    a.SpanningOptions.SetCustomVolumeSize(65536);
    a.FreeSpace = [](const std::string&) { return std::uint64_t(1) << 40; };
    a.OpenArchive();
    a.FileMasks = {"*.*"};
    a.AddFiles();
    a.CloseArchive();
  }
  std::vector<std::string> volumes;
  for (const auto& e : fs::directory_iterator(home.path()))
    if (e.path().extension() == ".HKN") volumes.push_back(e.path().filename().string());
  ASSERT_GT(volumes.size(), 1u);
  // Every volume but X.HKN is refused, so only the set's own name lists it.
  for (const auto& v : volumes) {
    if (v == "X.HKN") continue;
    EXPECT_FALSE(Page().ListArchive(home.path() + "/" + v)) << v;
  }
  ASSERT_TRUE(Page().ListArchive(set));
  EXPECT_EQ(Page().totalFiles, "4");
  Page().edPath = target;
  ASSERT_TRUE(Page().RestoreArchive());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(ReadWhole(target + "/f" + std::to_string(i)), std::string(40000, char('a' + i)));
}

// The saved password opens the archive, so the listing already marks it OK and no password is
// asked.
TEST_F(RestorePageTest, TheSavedPasswordRestoresWithoutAQuestion) {
  core.Settings().WriteString("Main", "Password", "saved");
  std::string file = MakeArchive("P.HKN", {{"a.txt", "alpha"}}, "saved");
  ASSERT_TRUE(Page().ListArchive(file));
  EXPECT_TRUE(Page().passwordOK);
  Page().edPath = target;
  ASSERT_TRUE(Page().RestoreArchive());
  EXPECT_EQ(TextsOf(port, "password").size(), 0u);
  EXPECT_EQ(ReadWhole(target + "/a.txt"), "alpha");
  EXPECT_TRUE(Said(port, "status", "Files extracted successfully"));
  EXPECT_TRUE(Said(port, "status", "Restore Complete."));
}

TEST_F(RestorePageTest, AnotherPasswordBringsTheDialogAndTheTimerRestores) {
  core.Settings().WriteString("Main", "Password", "saved");
  std::string file = MakeArchive("P.HKN", {{"a.txt", "alpha"}}, "other");
  ASSERT_TRUE(Page().ListArchive(file));
  EXPECT_FALSE(Page().passwordOK);
  Page().edPath = target;

  // Cancelled: nothing restored, and nothing still says a restore is on.
  EXPECT_FALSE(Page().RestoreArchive());
  EXPECT_EQ(window.timers, 0);
  EXPECT_FALSE(window.Busy() || window.Tray());
  EXPECT_TRUE(window.JobTimer());

  port.QueuePassword("wrong");
  port.QueuePassword("other");
  EXPECT_FALSE(Page().RestoreArchive());
  // One prompt from the cancelled try plus two now makes three. An accepted password does not
  // restore on the spot: it starts the restore timer once and marks the window busy.
  EXPECT_EQ(TextsOf(port, "password").size(), 3u);
  EXPECT_TRUE(Said(port, "message", "The password you entered is invalid. Please re-enter."));
  EXPECT_EQ(window.timers, 1);
  EXPECT_TRUE(window.Busy() && window.Tray() && !window.JobTimer()) << "the restore to come ends them";
  EXPECT_FALSE(fs::exists(target + "/a.txt"));

  // The timer runs the restore and gives the window and the page's buttons back.
  ASSERT_TRUE(Page().RestoreTimer());
  EXPECT_EQ(ReadWhole(target + "/a.txt"), "alpha");
  EXPECT_FALSE(window.Busy() || window.Tray());
  EXPECT_TRUE(window.JobTimer());
  EXPECT_TRUE(Page().loadEnabled && Page().restoreEnabled && Page().closeEnabled);
}

TEST_F(RestorePageTest, RestoreModesAndTheCheckedFiles) {
  std::string file =
      MakeArchive("M.HKN", {{"old.txt", "new content"}, {"missing.txt", "m"}, {"x*.txt", "star"}, {"xy.txt", "xy"}});
  // Entries list in the order given: 0 old.txt, 1 missing.txt, 2 x*.txt, 3 xy.txt.
  ASSERT_TRUE(Page().ListArchive(file));
  Page().edPath = target;
  WriteWhole(target + "/old.txt", "keep me");

  // "Restore only files that do not exist".
  Page().SetRestoreMode(1);
  // The mode chosen is written to the settings straight away.
  EXPECT_EQ(core.Settings().ReadInteger("Restore", "rgRestoreMode", 0), 1);
  Page().DeselectAll();
  Page().SetChecked(0, true);
  Page().SetChecked(1, true);
  Page().SetChecked(2, true);
  ASSERT_TRUE(Page().RestoreArchive());
  EXPECT_EQ(ReadWhole(target + "/old.txt"), "keep me");
  EXPECT_EQ(ReadWhole(target + "/missing.txt"), "m");
  // Exactly the lines checked, not a name the checked one matches as a mask.
  EXPECT_EQ(ReadWhole(target + "/x*.txt"), "star");
  EXPECT_FALSE(fs::exists(target + "/xy.txt"));

  // "Confirm each time an overwrite will occur": the engine's own question.
  Page().SetRestoreMode(4);
  Page().DeselectAll();
  Page().SetChecked(0, true);
  port.QueueAnswer(platform::Answer::No);
  ASSERT_TRUE(Page().RestoreArchive());
  // In mode 4 the question names the target path and the entry name. The queued No keeps the old
  // file.
  const std::string question = "Overwrite file \"" + target + std::string("/old.txt\" with \"old.txt\"");
  EXPECT_TRUE(Said(port, "ask", question));
  EXPECT_EQ(ReadWhole(target + "/old.txt"), "keep me");

  // "Restore all files" replaces it.
  Page().SetRestoreMode(0);
  ASSERT_TRUE(Page().RestoreArchive());
  EXPECT_EQ(ReadWhole(target + "/old.txt"), "new content");

  // The page opens again with the mode chosen last; a damaged value is
  // taken as the nearest mode there is.
  Page().SetRestoreMode(2);
  // Rebuilding the page shows that the mode is read back from the settings.
  page_.reset();
  EXPECT_EQ(Page().restoreMode, 2);
  core.Settings().WriteInteger("Restore", "rgRestoreMode", 9);
  page_.reset();
  EXPECT_EQ(Page().restoreMode, 4);
}

TEST_F(RestorePageTest, NothingCheckedOrNoTargetPath) {
  std::string file = MakeArchive("N.HKN", {{"a.txt", "a"}});
  ASSERT_TRUE(Page().ListArchive(file));
  // A path of spaces alone counts as no target.
  Page().edPath = "  ";
  EXPECT_FALSE(Page().RestoreArchive());
  EXPECT_TRUE(Said(port, "message", TRestorePage::NoTargetPath));

  Page().edPath = target;
  Page().DeselectAll();
  // With nothing checked the restore still succeeds and reports completion, yet writes no file.
  ASSERT_TRUE(Page().RestoreArchive());
  EXPECT_TRUE(Said(port, "status", "Restore Complete."));
  EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(RestorePageTest, AnArchiveWithoutFilesListsEmptyAndOffersNothing) {
  std::string file = MakeArchive("E.HKN", {});
  ASSERT_TRUE(Page().ListArchive(file));
  EXPECT_EQ(Page().totalFiles, "0");
  EXPECT_EQ(Page().totalBytes, "0 bytes");
  EXPECT_FALSE(Page().restoreEnabled);
  EXPECT_TRUE(Page().closeEnabled);
  Page().edPath = target;
  // An archive with no entries offers no restore, and an attempt returns false before any password
  // is asked.
  EXPECT_FALSE(Page().RestoreArchive());
  EXPECT_EQ(TextsOf(port, "password").size(), 0u);
}

TEST_F(RestorePageTest, AnEngineFailureGivesThePageAndTheTimerBack) {
  std::string file = MakeArchive("F.HKN", {{"a.txt", "a"}});
  ASSERT_TRUE(Page().ListArchive(file));
  // The archive is removed after listing, so the engine throws while restoring. The page's
  // buttons, the job timer and the window state must still be restored on that path.
  fs::remove(file);
  Page().edPath = target;
  EXPECT_THROW(Page().RestoreArchive(), archive::EArcException);
  EXPECT_TRUE(Page().loadEnabled && Page().restoreEnabled && Page().closeEnabled);
  EXPECT_TRUE(window.JobTimer());
  EXPECT_FALSE(window.Busy() || window.Tray());
}

TEST_F(RestorePageTest, ACraftedArchiveWritesNothingOutsideTheTarget) {
  const std::string outside = home.path() + "/outside";
  fs::create_directories(outside);
  // The link sits inside the target but points outside, so writing through it would leave the
  // target.
  fs::create_symlink(outside, target + "/link");
  std::string file = MakeArchive("C.HKN", {{"../escaped.txt", "x"},
                                           {"sub/../../escaped2.txt", "x"},
                                           {outside + "/rooted.txt", "x"},
                                           {"link/planted.txt", "x"},
                                           {"fine.txt", "ok"}});
  ASSERT_TRUE(Page().ListArchive(file));
  // The rest of the test relies on mode 2, so it must hold here first.
  ASSERT_EQ(Page().targetMode, 2);
  Page().edPath = target;
  ASSERT_TRUE(Page().RestoreArchive());
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(home.path() + "/escaped.txt"));
  EXPECT_FALSE(fs::exists(home.path() + "/escaped2.txt"));
  EXPECT_EQ(ReadWhole(target + "/fine.txt"), "ok");
  // A name kept with its root goes under the chosen folder like the rest.
  EXPECT_EQ(ReadWhole(target + outside + "/rooted.txt"), "x");
  // Three entries are refused: the two that climb above the target and the one through the link.
  // fine.txt and the rooted name are written, giving two done.
  EXPECT_EQ(log.size(), 3u);
  for (const auto& line : log)
    EXPECT_EQ(line.rfind("Error (", 0), 0u)
        << line;  // Refused names are files not restored: the page says so and names them,
  // never "Restore Complete.".
  EXPECT_FALSE(Page().RestoreComplete());
  EXPECT_EQ(Page().lastRun.failed.size(), 3u);
  EXPECT_EQ(Page().lastRun.done, 2u);
  EXPECT_FALSE(Said(port, "status", "Restore Complete."));
  EXPECT_FALSE(Said(port, "status", "Files extracted successfully"));
  EXPECT_TRUE(Said(port, "status", "Restore incomplete: 3 files were not restored."));
  const auto messages = TextsOf(port, "message");
  const std::string shown = messages.empty() ? "" : messages.back();
  EXPECT_NE(shown.find("3 of 5 files were not restored."), std::string::npos) << shown;
  EXPECT_NE(shown.find("../escaped.txt"), std::string::npos);
  EXPECT_NE(shown.find("link/planted.txt"), std::string::npos);
}

// Listing finds the .bkf entry and offers it as the snapshot. Restoring it extracts that entry
// alone, shows its path, then makes and opens a launcher in its folder.
TEST_F(RestorePageTest, SystemSnapshots) {
  std::string file = MakeArchive("S.HKN", {{"state/snap.bkf", "snapshot"}, {"a.txt", "a"}});
  ASSERT_TRUE(Page().ListArchive(file));
  EXPECT_TRUE(Page().snapshotEnabled);
  EXPECT_EQ(Page().snapshotPath, "state/snap.bkf");
  EXPECT_TRUE(launcher.made.empty()) << "a folder without its root is nowhere yet";

  Page().edPath = target;
  ASSERT_TRUE(Page().RestoreSnapshotFromArchive());
  EXPECT_EQ(ReadWhole(target + "/state/snap.bkf"), "snapshot");
  EXPECT_FALSE(fs::exists(target + "/a.txt"));
  EXPECT_TRUE(Said(port, "message", target + "/state/snap.bkf"));
  EXPECT_TRUE(Said(port, "status", "System Snapshot File Extracted."));
  EXPECT_EQ(launcher.opened, std::vector<std::string>{target + "/state/"});
  ASSERT_EQ(launcher.made.size(), 1u);
  EXPECT_EQ(launcher.made[0], std::make_pair(target + "/state/", target + "/state/snap.bkf"));

  // A snapshot stored with its root gets its launcher when listed.
  const std::string rooted = home.path() + "/sys/snap.bkf";
  fs::create_directories(home.path() + "/sys");
  launcher.made.clear();
  // A rooted snapshot names a real folder, so its launcher is made during listing.
  ASSERT_TRUE(Page().ListArchive(MakeArchive("R.HKN", {{rooted, "s"}})));
  ASSERT_EQ(launcher.made.size(), 1u);
  EXPECT_EQ(launcher.made[0], std::make_pair(home.path() + "/sys/", rooted));

  // When the folder cannot be opened, the page reports SnapshotFailed.
  launcher.opens = false;
  Page().RestoreSnapshotFromArchive();
  EXPECT_TRUE(Said(port, "message", TRestorePage::SnapshotFailed));

  // Snapshots kept in the working folder.
  WriteWhole(core.WorkingFolder() + "System State backups/one.bkf", "1");
  WriteWhole(core.WorkingFolder() + "System State backups/log.log", "");
  ASSERT_TRUE(Page().ShowSnapshotTab());
  // Only .bkf files in the working folder's snapshot folder are listed, so log.log is left out.
  EXPECT_EQ(Page().snapshotFiles, std::vector<std::string>{"one.bkf"});
  EXPECT_TRUE(Page().restoreSnapshotEnabled);
  launcher.opens = true;
  launcher.opened.clear();
  // The warning must be answered Yes before a kept snapshot's folder is opened. An empty name is
  // refused.
  port.QueueAnswer(platform::Answer::No);
  EXPECT_FALSE(Page().RestoreKeptSnapshot("one.bkf"));
  EXPECT_TRUE(Said(port, "ask", TRestorePage::SnapshotWarning));
  port.QueueAnswer(platform::Answer::Yes);
  EXPECT_TRUE(Page().RestoreKeptSnapshot("one.bkf"));
  EXPECT_EQ(launcher.opened, std::vector<std::string>{core.WorkingFolder() + "System State backups/"});
  EXPECT_FALSE(Page().RestoreKeptSnapshot(""));

  // Without a launcher the snapshot tab is refused with OnlyOnXp.
  launcher.available = false;
  EXPECT_FALSE(Page().ShowSnapshotTab());
  EXPECT_TRUE(Said(port, "message", TRestorePage::OnlyOnXp));
}

}  // namespace
