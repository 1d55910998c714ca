#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "archive/ArchiveEngine.h"
#include "disc/BurnerController.h"
#include "engine/BackupRun.h"
#include "engine/Catalog.h"
#include "engine/DeletionRecord.h"
#include "engine/ProgramCore.h"
#include "platform/PowerOff.h"
#include "platform/TextFile.h"
#include "platform/UserPort.h"
#include "support/Files.h"
#include "support/Lines.h"
#include "support/TempDir.h"
#include "support/Transcript.h"

namespace fs = std::filesystem;
using engine::TBackupRun;

namespace {

class BackupRunTest : public ::testing::Test {
 protected:
  testing_support::TempHome home;
  platform::ScriptedPort port;
  engine::TProgramCore core{port, {}};
  std::string data = home.path() + "/data";
  std::string dest = home.path() + "/dest";

  void SetUp() override {
    core.Start();
    fs::create_directories(data + "/sub");
    fs::create_directories(dest);
    // Older than any run: only what changes later is new to an incremental run.
    Write("a.txt", "alpha", std::time(nullptr) - 100);
    Write("sub/b.bin", std::string(3000, 'b'), std::time(nullptr) - 100);
    auto& ini = core.Settings();
    ini.WriteString("Job0", "BackupPath", data);
    ini.WriteInteger("Job0", "IncludeSubdirectories", 1);
    ini.WriteString("Main", "BackupPath", dest);  // no trailing separator
    ini.WriteString("Main", "FileName", "T");
  }
  void Write(const std::string& rel, const std::string& text, std::time_t mtime = 0) {
    testing_support::WriteWhole(data + "/" + rel, text);
    if (mtime) testing_support::SetModified(data + "/" + rel, mtime);
  }
  // Waits until every status change made so far lies before the two-second
  // step of the clock, so the next run's moment is later than all of them
  // and an incremental run after it sees only what changes from then on.
  static void LetTheClockPass() {
    const std::time_t from = std::time(nullptr);
    while (std::time(nullptr) < from + 3) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::vector<std::string> Archives() {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dest)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> CatalogText(const std::string& archiveName) {
    return platform::ReadTextLines(core.WorkingFolder() + "catalog/" + archiveName.substr(0, archiveName.size() - 4) +
                                   ".CAT");
  }
  // The archive of the last catalogued run, or of the one back before it.
  std::string LastArchiveName(std::size_t back = 1) {
    auto index = platform::ReadTextLines(engine::CatalogPaths{core.WorkingFolder()}.Index());
    auto line = index.size() < back ? std::nullopt : engine::IndexLine::Parse(index[index.size() - back]);
    return line ? line->archiveName : std::string();
  }
  ::testing::AssertionResult LogHas(const std::string& prefix) {
    return testing_support::HasLineStarting(core.DeviceLog().Lines(), prefix);
  }
  // The files an archive holds, without the run's own record.
  std::vector<std::string> Entries(const std::string& name) {
    archive::TArchiveEngine a("Archiver");
    a.FileName = dest + "/" + name;
    a.OpenArchive(archive::fmShareDenyWrite);
    std::vector<std::string> names;
    for (auto& i : a.Items())
      if (i.name != engine::DeletionRecordName) names.push_back(i.name);
    return names;
  }
  // The run's record of deleted files, by stored name.
  std::vector<std::string> Deleted(const std::string& name) {
    archive::TArchiveEngine a("Archiver");
    a.FileName = dest + "/" + name;
    a.OpenArchive(archive::fmShareDenyWrite);
    archive::MemoryStream out;
    a.ExtractToStream(std::string(engine::DeletionRecordName), out);
    auto record = engine::DecodeDeletionRecord(std::string(out.Data().begin(), out.Data().end()));
    return record.value_or(std::vector<std::string>{"(unreadable)"});
  }
};

TEST_F(BackupRunTest, FullThenIncrementalTakeAllThenTheChangedFiles) {
  TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port);
  LetTheClockPass();
  ASSERT_TRUE(run.RunBackup(0));
  auto first = Archives();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].rfind("BACKUP-FULL-000001-T-", 0), 0u);
  std::string prefix = home.path().substr(1) + "/data/";  // stored without the leading "/"
  EXPECT_EQ(Entries(first[0]), (std::vector<std::string>{prefix + "a.txt", prefix + "sub/b.bin"}));
  EXPECT_FALSE(core.Settings().ReadBool("Main", "Backingup", true));
  // The steps a single archive to a folder shows, in order.
  std::vector<std::string> steps;
  for (const auto& r : port.Records())
    if (r.kind == "status" && !r.text.starts_with("Archived : ")) steps.push_back(r.text);
  auto start = std::find(steps.begin(), steps.end(), "Starting Backup Process.....Please be patient....");
  EXPECT_EQ(std::vector<std::string>(start, start + std::min<std::ptrdiff_t>(5, std::distance(start, steps.end()))),
            (std::vector<std::string>{"Starting Backup Process.....Please be patient....",
                                      "Setting up the Archive.....", "Archive Setup.....",
                                      "Starting Encryption and Compression Layer.....", "Finished Backup....."}));
  // The window reads the schedule and the monitor list again at the end.
  auto refreshed = port.Refreshed();
  ASSERT_GE(refreshed.size(), 2u);
  EXPECT_EQ(std::vector(refreshed.end() - 2, refreshed.end()),
            (std::vector{platform::View::Schedule, platform::View::Monitors}));

  // One file changes after the run; the other keeps its time.
  Write("a.txt", "changed", std::time(nullptr) + 10);
  core.Settings().WriteInteger("Main", "BackupType", 1);
  ASSERT_TRUE(run.RunBackup(1));
  auto both = Archives();
  ASSERT_EQ(both.size(), 2u);
  std::string inc = both[0].rfind("BACKUP-INC-", 0) == 0 ? both[0] : both[1];
  EXPECT_EQ(inc.rfind("BACKUP-INC-000002-T-", 0), 0u);
  EXPECT_EQ(Entries(inc), (std::vector<std::string>{prefix + "a.txt"}));

  // Full then incremental, extracted in that order, give today's files.
  const std::string out = home.path() + "/restored";
  for (const auto& name : {first[0], inc}) {
    archive::TArchiveEngine a("Archiver");
    a.FileName = dest + "/" + name;
    a.BaseDir = out;
    a.Options.OverwriteMode = archive::omAlways;
    a.OpenArchive(archive::fmShareDenyWrite);
    a.FileMasks = {"*.*"};
    a.ExtractFiles();
  }
  EXPECT_EQ(platform::ReadFileText(out + "/" + prefix + "a.txt"), "changed");
  EXPECT_EQ(platform::ReadFileText(out + "/" + prefix + "sub/b.bin"), std::string(3000, 'b'));

  // The catalog knows both runs, and each can be restored from it.
  engine::CatalogPaths paths{core.WorkingFolder()};
  auto items = engine::CatalogItems(paths);
  ASSERT_EQ(items.size(), 2u);
  auto details = engine::LoadRunDetails(paths, items[1]);
  ASSERT_TRUE(details.archive);
  EXPECT_EQ(*details.archive, dest + "/" + inc);
  EXPECT_EQ(details.destination, "Backed up to Path");
}

TEST_F(BackupRunTest, AnIncrementalRunTakesFilesCopiedInWithTheirOldTimeAndRenamedFiles) {
  const std::time_t old = std::time(nullptr) - 30 * 86400;
  Write("moved.txt", "moved", old);
  const std::string elsewhere = home.path() + "/elsewhere.txt";
  testing_support::WriteWhole(elsewhere, "kept its time", old);
  TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port);
  LetTheClockPass();
  ASSERT_TRUE(run.RunBackup(0));

  // As "cp -p" and "mv" do: both keep the old modification time.
  fs::copy_file(elsewhere, data + "/copied.txt");
  fs::last_write_time(data + "/copied.txt", fs::last_write_time(elsewhere));
  fs::rename(data + "/moved.txt", data + "/sub/renamed.txt");
  ASSERT_EQ(fs::last_write_time(data + "/sub/renamed.txt"), fs::last_write_time(elsewhere));

  ASSERT_TRUE(run.RunBackup(1));
  const std::string inc = LastArchiveName();
  ASSERT_EQ(inc.rfind("BACKUP-INC-000002-T-", 0), 0u) << inc;
  const std::string prefix = home.path().substr(1) + "/data/";
  EXPECT_EQ(Entries(inc), (std::vector<std::string>{prefix + "copied.txt", prefix + "sub/renamed.txt"}));
  // The old name is recorded as gone, under the name it was stored by; the
  // full run before had nothing to compare with.
  EXPECT_EQ(Deleted(inc), std::vector<std::string>{prefix + "moved.txt"});
  EXPECT_EQ(Deleted(LastArchiveName(2)), std::vector<std::string>{});
}

TEST_F(BackupRunTest, RefusalsEmptyRunsAndTheSplitSet) {
  TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port);
  core.Settings().WriteString("Main", "BackupPath", home.path() + "/missing");
  EXPECT_FALSE(run.RunBackup(0));
  EXPECT_EQ(port.Records().back().text, TBackupRun::NoBackupPath);
  EXPECT_EQ(core.Settings().ReadInteger("Main", "CurrentBackupVolume", -1), 0);

  // Nothing to take: no archive, no catalog, the number taken back.
  core.Settings().WriteString("Main", "BackupPath", dest + "/");
  core.Settings().WriteString("Job0", "BackupPath", home.path() + "/empty");
  ASSERT_TRUE(run.RunBackup(0));
  EXPECT_TRUE(Archives().empty());
  EXPECT_TRUE(engine::CatalogItems({core.WorkingFolder()}).empty());
  EXPECT_EQ(core.Settings().ReadInteger("Main", "CurrentBackupVolume", -1), 0);

  // More than the 1.44 MB limit found: a split set in the folder.
  core.Settings().WriteString("Job0", "BackupPath", data);
  std::mt19937 random(7);
  std::string noise(1'600'000, '\0');
  for (auto& c : noise) c = char(random());
  Write("big.bin", noise);
  core.Settings().WriteInteger("Main", "DefaultArchiveSize", 0);
  ASSERT_TRUE(run.RunBackup(0));
  auto names = Archives();
  ASSERT_EQ(names.size(), 2u);
  // names[0] is the set's archive itself (".HKN" sorts before "_001.HKN").
  EXPECT_EQ(names[1], names[0].substr(0, names[0].size() - 4) + "_001.HKN");
  auto text =
      platform::ReadTextLines(core.WorkingFolder() + "catalog/" + names[0].substr(0, names[0].size() - 4) + ".CAT");
  EXPECT_NE(std::find(text.begin(), text.end(), "This is a Multiple Archive fileset written to Path"), text.end());
  // The catalog names the volumes as they are on disk, the last under the set's own name.
  std::vector<std::string> named;
  for (const auto& line : text)
    if (line.starts_with(" - ")) named.push_back(line.substr(3));
  EXPECT_EQ(named, (std::vector<std::string>{dest + "/" + names[1], dest + "/" + names[0]}));
}

// Positions of lines in order, or a failure naming the first one missing.
::testing::AssertionResult InOrder(const std::vector<std::string>& text, const std::vector<std::string>& prefixes) {
  auto at = text.begin();
  for (auto& p : prefixes) {
    at = std::find_if(at, text.end(), [&](const std::string& l) { return l.rfind(p, 0) == 0; });
    if (at == text.end()) return ::testing::AssertionFailure() << "missing in order: " << p;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(BackupRunTest, FtpWithoutAConnectionFailsTheDeliveryAndKeepsTheArchive) {
  auto& ini = core.Settings();
  ini.WriteInteger("Main", "Backupto", 2);
  ini.WriteString("FTP", "Server", "ftp.invalid");
  ini.WriteString("FTP", "Path", "backups");
  ini.WriteBool("FTP", "StoreLocalCopy", false);
  TBackupRun run(ini, core.WorkingFolder(), core.DeviceLog(), port);
  ASSERT_TRUE(run.RunBackup(0));
  const std::string name = LastArchiveName();
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(InOrder(CatalogText(name),
                      {"Single Archive file written uploaded to FTP", std::string(54, '-'), "FTP Server : ftp.invalid",
                       "FTP Server port: 21", "FTP Server Path: backups", "Filename : " + name,
                       "WARNING : Archive " + name + " upload failed - no FTP connection:", std::string(54, '-')}));
  EXPECT_TRUE(LogHas("FTP Session Failed to Connect : "));
  // Without a local copy the archive goes to the backup folder, and the
  // catalog finds it there.
  EXPECT_EQ(Archives(), std::vector<std::string>{name});
  EXPECT_TRUE(
      InOrder(CatalogText(name),
              {"WARNING : Archive ", "WARNING : The archive was not delivered. It is kept at " + dest + "/" + name}));
  EXPECT_FALSE(run.DeliveryFailure().empty());
  EXPECT_TRUE(
      testing_support::SaidStarting(port, "message", run.DeliveryFailure() + " The archive is kept at " + dest));
  EXPECT_EQ(engine::LoadRunDetails({core.WorkingFolder()}, name.substr(0, name.size() - 4) + ".CAT").archive,
            dest + "/" + name);
  EXPECT_FALSE(fs::exists(engine::TProgramCore::TempWorkFolder()));

  // With a local copy the archive stays in that folder, named in the catalog.
  const std::string copies = home.path() + "/copies";
  fs::create_directories(copies);
  ini.WriteBool("FTP", "StoreLocalCopy", true);
  ini.WriteString("FTP", "LocalCopyFolder", copies);
  ASSERT_TRUE(run.RunBackup(0));
  const std::string kept = LastArchiveName();
  EXPECT_TRUE(fs::exists(copies + "/" + kept));
  EXPECT_TRUE(
      InOrder(CatalogText(kept), {"WARNING : Archive ", "Archive Copy stored at " + copies + "/" + kept,
                                  "WARNING : The archive was not delivered. It is kept at " + copies + "/" + kept}));
  EXPECT_FALSE(run.DeliveryFailure().empty());

  // A delivery that works clears the last run's failure.
  ini.WriteInteger("Main", "Backupto", 1);
  ASSERT_TRUE(run.RunBackup(0));
  EXPECT_TRUE(run.DeliveryFailure().empty());
}

// Records the calls the run makes and checks each volume is there to burn.
class FakeBurner : public disc::BurnerController {
 public:
  disc::DiscFigures figures;
  std::vector<std::string> calls;
  bool WriterAvailable() override { return true; }
  disc::DiscFigures Figures() override { return figures; }
  void ClearImage() override { calls.push_back("clear"); }
  bool InsertFile(const std::string& folder, const std::string& path) override {
    calls.push_back("insert " + folder + (fs::is_regular_file(path) ? " file" : " missing"));
    return true;
  }
  void PrepareDiscWrite(bool finalize) override { calls.push_back(finalize ? "prepare final" : "prepare"); }
  bool StartAutoQuickFormat() override { return false; }
  bool BurnImage() override {
    calls.push_back("burn");
    return true;
  }
  void WaitForWrite() override { calls.push_back("wait"); }
  std::string failure;  // of every write
  std::string WriteFailure() override { return failure; }
  std::string DiscLocation() override { return "/media/disc"; }
  void EjectTray() override { calls.push_back("eject"); }
  void CloseTray() override { calls.push_back("close"); }
};

TEST_F(BackupRunTest, DiscDelivery) {
  auto& ini = core.Settings();
  ini.WriteInteger("Main", "Backupto", 0);

  // No writer: the device log says so, and the archive is kept in the
  // backup folder as a failed delivery.
  TBackupRun noWriter(ini, core.WorkingFolder(), core.DeviceLog(), port);
  ASSERT_TRUE(noWriter.RunBackup(0));
  EXPECT_TRUE(LogHas(TBackupRun::NoWriter));
  EXPECT_EQ(engine::CatalogItems({core.WorkingFolder()}).size(), 1u);
  EXPECT_EQ(Archives(), std::vector<std::string>{LastArchiveName()});
  EXPECT_FALSE(noWriter.DeliveryFailure().empty());
  EXPECT_FALSE(fs::exists(engine::TProgramCore::TempWorkFolder()));

  // It fits: one archive, one burn.
  FakeBurner burner;
  burner.figures = {1e9, 1e9, 7e8, "953.67 MB", {}};
  TBackupRun run(ini, core.WorkingFolder(), core.DeviceLog(), port, {&burner, {}, {}});
  ASSERT_TRUE(run.RunBackup(0));
  EXPECT_EQ(burner.calls, (std::vector<std::string>{"clear", "insert / file", "prepare", "burn", "wait"}));
  EXPECT_TRUE(InOrder(CatalogText(LastArchiveName()),
                      {"Single Archive file written to CD/DVD", std::string(54, '-'), " - " + LastArchiveName()}));

  // It does not fit, and the user has no more discs: nothing burned, the
  // run still catalogued.
  burner.calls.clear();
  std::mt19937 random(3);
  std::string noise(100'000, '\0');
  for (auto& c : noise) c = char(random());
  Write("noise.bin", noise);
  burner.figures = {70'000, 1e6, 1e6, "0.95 MB", {}};
  port.QueueAnswer(platform::Answer::No);
  ASSERT_TRUE(run.RunBackup(0));
  EXPECT_TRUE(burner.calls.empty());
  EXPECT_TRUE(testing_support::SaidStarting(
      port, "ask", "Your Current backup will span more than one 0.95 MB Disk. You may need up to 1 more"));
  EXPECT_EQ(engine::CatalogItems({core.WorkingFolder()}).size(), 3u);
  // Declined, no archive was made: its files are not "gone", nor failed.
  EXPECT_EQ(run.FailedFiles(), 0u);

  // With the discs: the first volume fills the free space, every volume is
  // burned after the previous write ended, the user changing discs between.
  burner.calls.clear();
  port.QueueAnswer(platform::Answer::Yes);
  port.QueueAnswer(platform::Answer::Ok);
  ASSERT_TRUE(run.RunBackup(0));
  EXPECT_EQ(burner.calls,
            (std::vector<std::string>{"prepare final", "wait", "clear", "insert / file", "burn", "wait", "clear",
                                      "insert / file", "eject", "close", "prepare final", "burn", "wait"}));
  EXPECT_TRUE(InOrder(CatalogText(LastArchiveName()),
                      {"This is a Multiple Volume Archive file written to CD/DVD",
                       "The Archives on the disks are named as follows", std::string(54, '-'), " - ", " - "}));
  // Named as the discs hold them, not where they were made.
  const std::string spanned = LastArchiveName();
  const std::string base = spanned.substr(0, spanned.size() - 4);
  EXPECT_TRUE(InOrder(CatalogText(spanned), {"The Archives on the disks are named as follows", std::string(54, '-'),
                                             " - " + base + "_001.HKN", " - " + spanned}));

  // The disc field says where the disc's files are found.
  EXPECT_NE(testing_support::ReadWhole(core.WorkingFolder() + "catalog/catalog.log").find(",0,/media/disc,"),
            std::string::npos);

  // A write that fails: the set stops there, every volume is kept in the
  // backup folder and the catalog says so.
  burner.calls.clear();
  burner.failure = "WRITER ERROR [MEDIUM ERROR]";
  const std::size_t before = Archives().size();
  port.QueueAnswer(platform::Answer::Yes);
  ASSERT_TRUE(run.RunBackup(0));
  EXPECT_EQ(burner.calls,
            (std::vector<std::string>{"prepare final", "wait", "clear", "insert / file", "burn", "wait"}));
  EXPECT_NE(run.DeliveryFailure().find("WRITER ERROR [MEDIUM ERROR]"), std::string::npos);
  EXPECT_EQ(Archives().size(), before + 2) << "both volumes of the set";
  EXPECT_TRUE(InOrder(CatalogText(LastArchiveName()), {"WARNING : The archive was not delivered. It is kept at "}));

  // A single archive whose write fails is kept the same way.
  burner.figures = {1e9, 1e9, 7e8, "953.67 MB", {}};
  ASSERT_TRUE(run.RunBackup(0));
  EXPECT_NE(run.DeliveryFailure().find("WRITER ERROR"), std::string::npos);
  EXPECT_EQ(Archives().size(), before + 3);
}

TEST_F(BackupRunTest, PowerOffAfterTheQuestionUnlessCancelled) {
  int powerOffs = 0;
  auto previous = platform::SetPowerOffAction([&](std::string*) {
    ++powerOffs;
    return true;
  });
  core.Settings().WriteBool("Main", "ShutdownMachine", true);
  TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port);
  port.QueueAnswer(platform::Answer::Cancel);
  ASSERT_TRUE(run.RunBackup(0));
  EXPECT_EQ(powerOffs, 0);
  EXPECT_EQ(port.Records().back().text, TBackupRun::PowerOffQuestion);
  EXPECT_EQ(port.Records().back().title, "Warning!");
  ASSERT_TRUE(run.RunBackup(0));  // unanswered: the time runs out
  EXPECT_EQ(powerOffs, 1);
  platform::SetPowerOffAction(previous);
}

TEST_F(BackupRunTest, AnArchiveOfTheSameNameIsAddedTo) {
  TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port);
  const auto when = platform::EncodeDateTime({2026, 12, 8, 14, 5, 9, 0});
  run.SetClock([&] { return when; });
  ASSERT_TRUE(run.RunBackup(0));
  // The same number again at the same moment names the same archive.
  core.Settings().WriteInteger("Main", "CurrentBackupVolume", 0);
  Write("c.txt", "gamma");
  ASSERT_TRUE(run.RunBackup(0));
  ASSERT_EQ(Archives(), std::vector<std::string>{"BACKUP-FULL-000001-T-8-12-2026-14-5-9.HKN"});
  std::string prefix = home.path().substr(1) + "/data/";
  EXPECT_EQ(Entries(Archives()[0]),
            (std::vector<std::string>{prefix + "a.txt", prefix + "sub/b.bin", prefix + "c.txt"}));
}

// Removes one file and puts a fifo in place of another just before the
// archive is built, after the files were counted.
class SaboteurPort : public platform::ScriptedPort {
 public:
  std::function<void()> sabotage;
  void SetStatus(std::string_view text) override {
    if (text == "Starting Encryption and Compression Layer....." && sabotage) std::exchange(sabotage, nullptr)();
    ScriptedPort::SetStatus(text);
  }
};

TEST_F(BackupRunTest, MissingFoldersWarnAndFilesGoneBeforeArchivingAreLeftOut) {
  core.Settings().WriteString("Job1", "BackupPath", home.path() + "/vanished");
  core.Settings().WriteInteger("Main", "Jobs", 1);
  Write("c.txt", "gamma");
  SaboteurPort saboteur;
  saboteur.sabotage = [&] {
    fs::remove(data + "/a.txt");
    fs::remove(data + "/c.txt");
    ASSERT_EQ(mkfifo((data + "/c.txt").c_str(), 0600), 0);
  };
  TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), saboteur);
  ASSERT_TRUE(run.RunBackup(0));
  const std::string name = LastArchiveName();
  auto text = CatalogText(name);
  EXPECT_TRUE(InOrder(
      text, {"PATH : " + home.path() + "/vanished", "WARNING! This folder does not exist or is currently offline."}));
  // Gone before the archive took them: not in it, and the processed list,
  // which the catalog shows, says what is.
  const std::string base = name.substr(0, name.size() - 4);
  auto processed = platform::ReadTextLines(core.WorkingFolder() + "catalog/process/" + base + ".log");
  EXPECT_EQ(processed, std::vector<std::string>{"Archived >" + data.substr(1) + "/sub/b.bin"});
  std::string prefix = home.path().substr(1) + "/data/";
  EXPECT_EQ(Entries(Archives()[0]), std::vector<std::string>{prefix + "sub/b.bin"});
  // And the run's errors name both, so the catalog shows what was lost.
  auto errors = platform::ReadTextLines(core.WorkingFolder() + "catalog/errors/" + base + ".log");
  const std::string gone =
      "Error (The file was gone, or no longer a regular file, when the archive came to it) Archiving >";
  EXPECT_EQ(errors, (std::vector<std::string>{gone + data + "/a.txt", gone + data + "/c.txt"}));
  EXPECT_EQ(run.FailedFiles(), 2u);
}

TEST_F(BackupRunTest, AFullDestinationEndsTheRunAndKeepsWhatWasThere) {
  TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port);
  ASSERT_TRUE(run.RunBackup(0));
  const auto before = Archives();
  const std::string earlier = platform::ReadFileText(dest + "/" + before[0]);
  const std::string index = platform::ReadFileText(engine::CatalogPaths{core.WorkingFolder()}.Index());
  std::mt19937 random(5);
  std::string noise(2'000'000, '\0');
  for (auto& c : noise) c = char(random());
  Write("big.bin", noise);

  // A file size limit makes every write past 1 MB fail as a full disk would.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1'000'000, 1'000'000};
    setrlimit(RLIMIT_FSIZE, &limit);
    platform::ScriptedPort childPort;
    bool done = TBackupRun(core.Settings(), core.WorkingFolder(), core.DeviceLog(), childPort).RunBackup(0);
    auto records = childPort.Records();
    bool shown = !records.empty() && records.back().kind == "message" && !records.back().text.empty();
    _exit(!done && shown ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the run should end with a shown error";
  EXPECT_EQ(platform::ReadFileText(dest + "/" + before[0]), earlier);
  EXPECT_EQ(platform::ReadFileText(engine::CatalogPaths{core.WorkingFolder()}.Index()), index);
  EXPECT_TRUE(core.Settings().ReadBool("Main", "Backingup", false));
  // The cut-short archive never has an archive's real name, and the next
  // start's question names it.
  std::vector<std::string> partial;
  for (const auto& name : Archives()) {
    if (name == before[0]) continue;
    EXPECT_TRUE(name.ends_with(".partial.HKN")) << name;
    partial.push_back(name);
  }
  ASSERT_EQ(partial.size(), 1u);
  core.AskForInterruptedBackup();
  auto records = port.Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().kind, "ask");
  EXPECT_NE(records.back().text.find(dest + "/" + partial[0]), std::string::npos) << records.back().text;
}

TEST_F(BackupRunTest, NetworkServerFolderIsBackedUpAndEmptiedOnlyOfWhatWasArchived) {
  auto& ini = core.Settings();
  const std::string server = home.path() + "/server";
  testing_support::WriteTree(server, {{"pc1/x.HKN", "client archive"}, {"skip.tmp", "excluded"}});
  ini.WriteBool("NetworkServer", "Enabled", true);
  ini.WriteInteger("NetworkServer", "BackupType", 1);
  ini.WriteString("NetworkServer", "Path", server);
  ini.WriteInteger("ExcludeFiles", "qty", 1);
  ini.WriteString("ExcludeFiles", "0", "*.tmp");
  TBackupRun run(ini, core.WorkingFolder(), core.DeviceLog(), port);
  ASSERT_TRUE(run.RunBackup(0));
  const std::string name = LastArchiveName();
  EXPECT_TRUE(InOrder(CatalogText(name), {"Network Server Backup : ", "PATH : " + server, "    Files Found : 2"}));
  std::string prefix = home.path().substr(1);
  auto entries = Entries(name);
  EXPECT_NE(std::find(entries.begin(), entries.end(), prefix + "/server/pc1/x.HKN"), entries.end());
  // The archived file is gone from the server folder; the one the masks
  // kept out of the archive stays.
  EXPECT_FALSE(fs::exists(server + "/pc1/x.HKN"));
  EXPECT_TRUE(fs::exists(server + "/skip.tmp"));
  // Kept out by the masks is no failure.
  EXPECT_EQ(run.FailedFiles(), 0u);
}

TEST(BackupRunName, CounterAndTypeLetters) {
  auto when = platform::EncodeDateTime({2026, 12, 8, 14, 5, 9, 0});
  EXPECT_EQ(TBackupRun::BaseName(7, false, "OFFICE1", when), "BACKUP-FULL-000007-OFFICE1-8-12-2026-14-5-9");
  EXPECT_EQ(TBackupRun::BaseName(1000000, true, "X", when), "BACKUP-INC--X-8-12-2026-14-5-9");
}

}  // namespace

namespace {

// A snapshot tool as the sources layer will bring one: a file of its own.
class FileSnapshot : public engine::RunSource {
 public:
  explicit FileSnapshot(std::string file) : file_(std::move(file)) {}
  engine::RunContribution Collect(std::optional<std::time_t>, std::vector<std::string>& catalogText,
                                  std::stop_token) override {
    catalogText.push_back("System State Snapshot : " + file_);
    return {{file_}, 4, true};
  }

 private:
  std::string file_;
};

TEST_F(BackupRunTest, TheSnapshotStepSaysSoWithoutAToolAndTakesTheToolsFile) {
  core.Settings().WriteBool("SystemState", "BackupSystemState", true);
  TBackupRun bare(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port);
  ASSERT_TRUE(bare.RunBackup(0));
  EXPECT_TRUE(InOrder(CatalogText(LastArchiveName()), {"Monitor : ", engine::NoSnapshotTool}));

  const std::string snapshot = home.path() + "/state.bkf";
  std::ofstream(snapshot) << "snap";
  engine::BackupDestinations withTool;
  withTool.snapshotSource = [&](settings::TSECURITYINI&) { return std::make_unique<FileSnapshot>(snapshot); };
  TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port, withTool);
  ASSERT_TRUE(run.RunBackup(0));
  const std::string name = LastArchiveName();
  EXPECT_TRUE(InOrder(CatalogText(name),
                      {"System State Snapshot : " + snapshot, "Files in all monitors (Excluding Duplicates): 3"}));
  auto entries = Entries(name);
  EXPECT_NE(std::find(entries.begin(), entries.end(), snapshot.substr(1)), entries.end());
}

}  // namespace

namespace {

// The window's side of a run, as the activity port sees it while the
// archive is written and after.
TEST_F(BackupRunTest, TheWindowShowsTheRunThroughTheActivityPort) {
  SaboteurPort watcher;
  platform::ScriptedPort::State during;
  watcher.sabotage = [&] { during = watcher.WindowState(); };
  TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), watcher);
  ASSERT_TRUE(run.RunBackup(0));
  EXPECT_FALSE(during.timers);
  EXPECT_TRUE(during.tray);
  EXPECT_EQ(during.totalFiles, 2u);
  EXPECT_EQ(during.totalSize, "3.005 KB");
  const auto after = watcher.WindowState();
  EXPECT_TRUE(after.timers);
  EXPECT_FALSE(after.tray);
  // One event a file, by its stored name.
  std::vector<std::string> archived;
  for (const auto& e : watcher.FileEvents())
    if (e.kind == platform::FileEvent::Kind::Archived) archived.push_back(e.name);
  const std::string prefix = home.path().substr(1) + "/data/";
  EXPECT_EQ(archived, (std::vector<std::string>{prefix + "a.txt", prefix + "sub/b.bin"}));
}

}  // namespace
