/*
 * Checks system snapshots against a fake system root in a temporary home. Taking one names it from
 * an injected clock, writes it for the owner alone and reports a status. Unpacking lists what it
 * holds and refuses the system root. The restore page unpacks a kept snapshot through a folder
 * callback, pruning follows the SystemState settings, and a backup run takes, catalogs and
 * archives the snapshot. CannedTools sits between the code and the system so that only tar really
 * runs, while the package, crontab and other tools give fixed answers. Every fixture test skips
 * where tar is not available.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "archive/ArchiveEngine.h"
#include "engine/BackupRun.h"
#include "engine/Catalog.h"
#include "engine/ProgramCore.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/TextFile.h"
#include "platform/UserPort.h"
#include "restore/RestorePage.h"
#include "settings/Passphrases.h"
#include "sources/SystemSnapshot.h"
#include "support/Files.h"
#include "support/Lines.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using sources::TSystemSnapshot;

namespace {

// The real tar; the other tools answer with fixed output, and the crontab
// tool fails as it does for a user without one.
class CannedTools : public platform::ProcessRunner {
 public:
  // Every Run call counts as a tar run, including calls that tarMakesNothing cuts short.
  // NeverUnpackedOverTheSystem relies on this count to show that no tar started.
  platform::ProcessResult Run(const std::string& program, const std::vector<std::string>& args) override {
    ++tarRuns;
    // Reports success without producing anything, so the snapshot file the caller expects never
    // appears.
    if (tarMakesNothing) return {0, true, 0, 0};
    return real.Run(program, args);
  }
  platform::ProcessResult RunToFile(const std::string& program, const std::vector<std::string>&,
                                    const std::string& outputFile) override {
    // The third field is the exit code: crontab -l ending with code 1 is what the unpack listing
    // later reports as missing.
    if (program == "crontab") return {0, true, 1, 0};
    // dpkg gets two selection lines that the unpack test compares byte for byte; any other tool
    // gets "<program> output".
    testing_support::WriteWhole(
        outputFile, program == "dpkg" ? "bash\t\t\t\t\tinstall\nvim\t\t\t\t\tinstall\n" : program + " output\n");
    return {0, true, 0, 0};
  }
  platform::SystemProcessRunner real;
  int tarRuns = 0;
  bool tarMakesNothing = false;
};

class SnapshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sources::SnapshotsAvailable()) GTEST_SKIP() << "no tar here";
    core.Start();
    // Files under root come back in the unpacked snapshot: the tests read hostname and
    // sources.list, and the mounts copied into snapshot/mounts.txt.
    testing_support::WriteWhole(root + "/etc/hostname", "box\n");
    testing_support::WriteWhole(root + "/etc/apt/sources.list", "deb http://deb.example.org/debian bookworm main\n");
    testing_support::WriteWhole(root + "/proc/self/mounts", "/dev/sda1 / ext4 rw 0 0\n");
  }
  // A fixed clock makes the file name predictable; At(5, 3) yields
  // SystemStateBackup-5-3-2026-9-7-3.bkf.
  TSystemSnapshot Snapshot(platform::TDateTime at) {
    TSystemSnapshot s(core.Settings(), tools, port, core.WorkingFolder(), root);
    s.SetClock([at] { return at; });
    return s;
  }
  // March 2026 at 9:07 with the given day and second; only day and second vary, so each snapshot a
  // test takes gets its own name.
  static platform::TDateTime At(int day, int second) {
    return platform::EncodeDateTime({2026, 3, day, 9, 7, second, 0});
  }
  // Only .bkf files are named, sorted, and anything else in the folder is ignored.
  std::vector<std::string> Bkf() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(core.WorkingFolder() + "System State backups"))
      if (e.path().extension() == ".bkf") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // home is declared before root and members are initialized in declaration order, so root can use
  // home.path().
  testing_support::TempHome home;
  platform::ScriptedPort port;
  engine::TProgramCore core{port, {}};
  std::string root = home.path() + "/system";
  CannedTools tools;
};

TEST(SnapshotName, DayMonthYearAndTimeWithoutPadding) {
  EXPECT_EQ(sources::SnapshotName(platform::EncodeDateTime({2006, 3, 5, 9, 7, 3, 0})),
            "SystemStateBackup-5-3-2006-9-7-3");
  EXPECT_EQ(sources::SnapshotName(platform::EncodeDateTime({2006, 12, 25, 23, 59, 58, 0})),
            "SystemStateBackup-25-12-2006-23-59-58");
}

TEST_F(SnapshotTest, TakenNowUnpacksIntoAChosenFolderWithThePackageSelections) {
  const std::string file = Snapshot(At(5, 3)).TakeNow();
  EXPECT_EQ(file, core.WorkingFolder() + "System State backups/SystemStateBackup-5-3-2026-9-7-3.bkf");
  EXPECT_TRUE(platform::IsRegularFile(file));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the system's configuration is the owner's alone";
  auto records = port.Records();
  EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                          [](const auto& r) { return r.kind == "status" && r.text == sources::PerformingSnapshot; }));

  const std::string target = home.path() + "/unpacked";
  auto unpacked = sources::UnpackSnapshot(tools, file, target);
  ASSERT_TRUE(unpacked.ok);
  EXPECT_EQ(testing_support::ReadWhole(target + "/snapshot/packages/dpkg-selections.txt"),
            "bash\t\t\t\t\tinstall\nvim\t\t\t\t\tinstall\n");
  EXPECT_EQ(testing_support::ReadWhole(target + "/etc/apt/sources.list"),
            "deb http://deb.example.org/debian bookworm main\n");
  EXPECT_EQ(testing_support::ReadWhole(target + "/snapshot/mounts.txt"), "/dev/sda1 / ext4 rw 0 0\n");
  // What it holds, what it lacks, and how to put the selections back.
  EXPECT_TRUE(testing_support::HasLineStarting(unpacked.lines, "snapshot/packages/dpkg-selections.txt : "));
  // A failing tool is listed with its exit code instead of stopping the snapshot.
  EXPECT_TRUE(testing_support::HasLineStarting(unpacked.lines, "snapshot/crontab.txt : crontab -l ended with code 1"));
  // The hint for putting the selections back quotes the target path in single quotes.
  EXPECT_TRUE(testing_support::HasLineStarting(
      unpacked.lines, "  dpkg --set-selections < '" + target + "/snapshot/packages/dpkg-selections.txt'"));
}

TEST_F(SnapshotTest, UnreadableConfigurationIsListedNotFatal) {
  // Root can read the file despite its permissions, so the unreadable case cannot arise.
  if (geteuid() == 0) GTEST_SKIP() << "root reads everything";
  testing_support::WriteWhole(root + "/etc/shadow", "secret");
  // With no permissions the owner cannot read the file either. The snapshot is still made, and the
  // path shows up as a line of its own in the listing.
  fs::permissions(root + "/etc/shadow", fs::perms::none);
  const std::string file = Snapshot(At(5, 3)).TakeNow();
  auto unpacked = sources::UnpackSnapshot(tools, file, home.path() + "/unpacked");
  ASSERT_TRUE(unpacked.ok);
  EXPECT_FALSE(fs::exists(home.path() + "/unpacked/etc/shadow"));
  EXPECT_NE(std::find(unpacked.lines.begin(), unpacked.lines.end(), "/etc/shadow"), unpacked.lines.end());
}

TEST_F(SnapshotTest, NeverUnpackedOverTheSystem) {
  const std::string file = Snapshot(At(5, 3)).TakeNow();
  const int before = tools.tarRuns;
  // All three targets are refused before any tool runs; the unchanged tarRuns count shows that tar
  // never started.
  for (auto target : {"/", "/../", ""}) EXPECT_FALSE(sources::UnpackSnapshot(tools, file, target).ok) << target;
  EXPECT_EQ(tools.tarRuns, before);
}

TEST_F(SnapshotTest, TheRestorePageUnpacksAKeptSnapshotIntoThePickedFolder) {
  const std::string file = Snapshot(At(5, 3)).TakeNow();
  const std::string target = home.path() + "/picked";
  std::string offered;
  // The callback gets the full snapshot path and returns the folder to unpack into; nullopt stands
  // for a cancelled folder dialog.
  sources::SnapshotUnpacker unpacker(tools, port, [&](const std::string& snapshot) -> std::optional<std::string> {
    offered = snapshot;
    return target;
  });
  restore::TRestorePage page({port, core.Settings(), core.WorkingFolder(), {}, nullptr, &unpacker});
  ASSERT_TRUE(page.ShowSnapshotTab());
  // The page lists file names only, while the callback receives the full path under the working
  // folder.
  ASSERT_EQ(page.snapshotFiles, (std::vector<std::string>{"SystemStateBackup-5-3-2026-9-7-3.bkf"}));
  // Queues Yes for the confirmation the page asks, whose text is UnpackQuestion.
  port.QueueAnswer(platform::Answer::Yes);
  EXPECT_TRUE(page.RestoreKeptSnapshot(page.snapshotFiles[0]));
  EXPECT_EQ(offered, file);
  // The question says what happens here: nothing of the computer changes.
  const auto records = port.Records();
  EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                          [](const auto& r) { return r.text == sources::SnapshotUnpacker::UnpackQuestion; }));
  // The package lists and the copied /etc both land under the picked folder.
  EXPECT_TRUE(fs::exists(target + "/snapshot/packages/apt-manual.txt"));
  EXPECT_EQ(testing_support::ReadWhole(target + "/etc/hostname"), "box\n");

  // Cancelled in the folder dialog: nothing unpacked, and no claim that
  // the snapshot is corrupted.
  sources::SnapshotUnpacker cancelled(tools, port, [](const std::string&) { return std::nullopt; });
  restore::TRestorePage page2({port, core.Settings(), core.WorkingFolder(), {}, nullptr, &cancelled});
  port.QueueAnswer(platform::Answer::Yes);
  // Only records added after this point are checked, since the first page's records stay in the
  // port.
  const std::size_t before = port.Records().size();
  EXPECT_FALSE(page2.RestoreKeptSnapshot("SystemStateBackup-5-3-2026-9-7-3.bkf"));
  const auto after = port.Records();
  for (std::size_t i = before; i < after.size(); ++i) EXPECT_NE(after[i].text, restore::TRestorePage::SnapshotFailed);
}

TEST_F(SnapshotTest, TakenNowWhileOffLeavesOnlyTheNewOne) {
  // BackupSystemState is off here, so TakeNow replaces earlier snapshots. After seconds 1 and 2,
  // only 9-7-2 remains and the list holds one entry.
  Snapshot(At(5, 1)).TakeNow();
  Snapshot(At(5, 2)).TakeNow();
  EXPECT_EQ(Bkf(), (std::vector<std::string>{"SystemStateBackup-5-3-2026-9-7-2.bkf"}));
  EXPECT_EQ(Snapshot(At(5, 2)).List().size(), 1u);
}

TEST_F(SnapshotTest, PruningKeepsTheNumberChosen) {
  auto& ini = core.Settings();
  ini.WriteBool("SystemState", "BackupSystemState", true);
  struct Case {
    int keepfiles, days;
    std::size_t kept;
  };
  // Each case is keepfiles, days and the expected count, over five snapshots taken a second apart.
  // With Keepfiles 1, Days of them are kept: 3 of 5, 1 of 5, and all 5 when Days is 40. With
  // Keepfiles 0, only the newest is kept whatever Days says.
  for (const auto& c : {Case{1, 3, 3}, Case{0, 3, 1}, Case{1, 1, 1}, Case{1, 40, 5}}) {
    // Starting each case from an empty folder keeps earlier cases' files out of the count.
    fs::remove_all(core.WorkingFolder() + "System State backups");
    ini.WriteInteger("SystemState", "Keepfiles", c.keepfiles);
    ini.WriteInteger("SystemState", "Days", c.days);
    for (int s = 1; s <= 5; ++s) {
      auto snap = Snapshot(At(6, s));
      // Take alone writes the file; Record enters it in the list and prunes by the settings above.
      snap.Record(snap.Take());
    }
    auto list = Snapshot(At(6, 0)).List();
    EXPECT_EQ(list.size(), c.kept) << c.keepfiles << "/" << c.days;
    EXPECT_EQ(Bkf().size(), c.kept);
    // The newest snapshot, second 5, is always last and always kept.
    EXPECT_EQ(list.back(), core.WorkingFolder() + "System State backups/SystemStateBackup-6-3-2026-9-7-5.bkf");
  }
  // An entry whose file has gone is dropped without a word.
  ini.WriteInteger("SystemState", "Keepfiles", 0);
  // Deletes the file of the one remaining entry, so that entry points at nothing.
  fs::remove(Snapshot(At(6, 0)).List().front());
  auto snap = Snapshot(At(7, 0));
  snap.Record(snap.Take());
  // The vanished entry is dropped and the new one kept, leaving exactly one.
  EXPECT_EQ(snap.List().size(), 1u);
}

TEST_F(SnapshotTest, AToolThatCannotStartSaysItsCode) {
  class NoTools : public platform::ProcessRunner {
   public:
    // The result carries only its first field, the start error; ENOENT is what a program that
    // cannot be found gives.
    platform::ProcessResult Run(const std::string&, const std::vector<std::string>&) override { return {ENOENT}; }
    platform::ProcessResult RunToFile(const std::string&, const std::vector<std::string>&,
                                      const std::string&) override {
      return {ENOENT};
    }
  } none;
  TSystemSnapshot s(core.Settings(), none, port, core.WorkingFolder(), root);
  try {
    s.Take();
    FAIL() << "taken without a tool";
  } catch (const std::runtime_error& e) {
    // ENOENT is 2 on Linux, the code the message carries.
    EXPECT_STREQ(e.what(), "Failed to excecute program. Error Code 2");
  }
}

class SnapshotRunTest : public SnapshotTest {
 protected:
  void SetUp() override {
    SnapshotTest::SetUp();
    // GTEST_SKIP in the base SetUp only returns from that function, so this check stops a skipped
    // test from being configured.
    if (IsSkipped()) return;
    // Configures one unencrypted job that copies data/a.txt to dest under file name T, with system
    // state backup on so that the run takes a snapshot.
    auto& ini = core.Settings();
    testing_support::WriteWhole(home.path() + "/data/a.txt", "alpha");
    fs::create_directories(home.path() + "/dest");
    ini.WriteString("Job0", "BackupPath", home.path() + "/data");
    ini.WriteString("Main", "BackupPath", home.path() + "/dest");
    ini.WriteString("Main", "FileName", "T");
    ini.WriteBool("Main", "UseEncryption", false);
    ini.WriteBool("SystemState", "BackupSystemState", true);
  }
  engine::BackupDestinations Destinations() {
    engine::BackupDestinations d;
    // The clock is fixed at March 8, 9:07:09, so the run's snapshot is
    // SystemStateBackup-8-3-2026-9-7-9.bkf.
    d.snapshotSource = sources::SnapshotSourceFor(tools, port, core.WorkingFolder(), root, [] { return At(8, 9); });
    return d;
  }
  std::string LastArchive() {
    auto index = platform::ReadTextLines(engine::CatalogPaths{core.WorkingFolder()}.Index());
    // The last index line belongs to the latest run; an empty or unparsable index gives an empty
    // name.
    auto line = index.empty() ? std::nullopt : engine::IndexLine::Parse(index.back());
    return line ? line->archiveName : std::string();
  }
};

TEST_F(SnapshotRunTest, ARunTakesListsAndArchivesTheSnapshot) {
  engine::TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port, Destinations());
  ASSERT_TRUE(run.RunBackup(0));
  const std::string name = LastArchive();
  const std::string file = core.WorkingFolder() + "System State backups/SystemStateBackup-8-3-2026-9-7-9.bkf";
  // The catalog is named after the archive, with its four-character extension replaced by .CAT.
  auto catalog = platform::ReadTextLines(core.WorkingFolder() + "catalog/" + name.substr(0, name.size() - 4) + ".CAT");
  auto at = std::find(catalog.begin(), catalog.end(), "System State Backup : ");
  ASSERT_NE(at, catalog.end());
  // at + 3 must lie inside the catalog before at[2] and at[3] are read.
  ASSERT_LT(at + 3, catalog.end());
  EXPECT_EQ(at[2], "Location : " + file);
  EXPECT_EQ(at[3], std::string(54, '-'));
  // Two files: a.txt and the snapshot.
  EXPECT_TRUE(testing_support::HasLineStarting(catalog, "Files in all monitors (Excluding Duplicates): 2"));

  archive::TArchiveEngine a("Archiver");
  a.FileName = home.path() + "/dest/" + name;
  a.OpenArchive(archive::fmShareDenyWrite);
  std::vector<std::string> names;
  for (auto& i : a.Items()) names.push_back(i.name);
  // The archive stores paths without the leading slash, so the absolute snapshot path is compared
  // without its first character.
  EXPECT_NE(std::find(names.begin(), names.end(), file.substr(1)), names.end());
  // A snapshot object built without a root still lists the file the run recorded.
  EXPECT_EQ(TSystemSnapshot(core.Settings(), tools, port, core.WorkingFolder()).List(),
            (std::vector<std::string>{file}));
}

TEST_F(SnapshotRunTest, ARunEndsWhenTheSnapshotIsMissing) {
  // tar reports success but writes nothing, so the run finds no snapshot file.
  tools.tarMakesNothing = true;
  engine::TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port, Destinations());
  EXPECT_FALSE(run.RunBackup(0));
  EXPECT_EQ(LastArchive(), "");
  // Backingup is still set afterwards, and no archive reached the index.
  EXPECT_TRUE(core.Settings().ReadBool("Main", "Backingup", false));
}

TEST(SnapshotSetup, DoneWritesTheChoices) {
  testing_support::TempHome home;
  settings::TSECURITYINI ini(home.path() + "/s.ini", settings::ProgramPassphrases);
  sources::TRegistryForm form(ini);
  EXPECT_FALSE(form.BackupReg);
  EXPECT_FALSE(form.ChoiceEnabled());
  form.BackupReg = true;
  // ChoiceEnabled is false while BackupReg is off. With it on and RadioGroup1 at 1, DaysEnabled
  // holds, and Done stores 1 as Keepfiles and 7 as Days.
  form.RadioGroup1 = 1;
  form.Days = 7;
  EXPECT_TRUE(form.DaysEnabled());
  EXPECT_EQ(form.Done(), "System State Backup Enabled");
  EXPECT_TRUE(ini.ReadBool("SystemState", "BackupSystemState", false));
  EXPECT_EQ(ini.ReadInteger("SystemState", "Keepfiles", 0), 1);
  EXPECT_EQ(ini.ReadInteger("SystemState", "Days", 0), 7);
  // A second form over the same ini; Done with BackupReg false reports the backup disabled.
  sources::TRegistryForm again(ini);
  again.BackupReg = false;
  EXPECT_EQ(again.Done(), "System State Backup Disabled");
}

}  // namespace
