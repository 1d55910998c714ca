/*
 * Tests the disc burner controller over a virtual writer. The fixture connects TBurnerModule to a
 * settings file whose destination is the disc, a scripted port that answers Ok, a pass-through
 * layer offering one virtual writer, and a log callback that collects every line. It then starts
 * the module and saves the first device as the configured drive. Burn takes a one-file write
 * through the same steps as a backup run. The tests check log lines, disc figures, the volume
 * serial, refusal of closed discs and the disc-watch timer.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "disc/BurnerModule.h"
#include "disc/DriveSources.h"
#include "disc/VirtualWriter.h"
#include "platform/UserPort.h"
#include "settings/Keys.h"
#include "settings/Passphrases.h"
#include "settings/SecurityIni.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/Transcript.h"

namespace disc {
namespace {

// The controller over the virtual writer, its device log in a list.
class BurnerModuleTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  settings::TSECURITYINI ini{dir / "tallowickbackup.ini", settings::ProgramPassphrases};
  platform::ScriptedPort port{platform::Answer::Ok};
  std::shared_ptr<VirtualWriter> writer = std::make_shared<VirtualWriter>(dir / "vw");
  std::unique_ptr<PassThrough> layer = std::make_unique<PassThrough>(
      std::vector<std::shared_ptr<DriveSource>>{std::make_shared<VirtualDriveSource>(std::vector{writer})});
  std::vector<std::string> log;
  std::unique_ptr<TBurnerModule> module;

  void SetUp() override {
    ini.Write(settings::keys::Backupto, settings::Destination::Disc);
    module = std::make_unique<TBurnerModule>(
        ini, port, [this](const std::string& l) { log.push_back(l); }, *layer);
    // Start-up must find the virtual writer. Its first device name is saved as Drive so that
    // SelectConfiguredDrive can find it.
    ASSERT_TRUE(module->DataModuleCreate());
    ini.Write(settings::keys::Drive, module->DiscBurner().DeviceList()[0]);
  }
  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
  // Writes one file as the backup run does and waits for the end.
  bool Burn(const std::string& name, bool finalize) {
    testing_support::WriteWhole(dir / name, std::string(5000, 'x'));
    // Clearing first keeps a file from an earlier burn out of this image.
    module->ClearImage();
    module->InsertFile("/", dir / name);
    module->PrepareDiscWrite(finalize);
    const bool started = module->BurnImage();
    module->WaitForWrite();
    // True only if the burn started and left no failure text.
    return started && module->WriteFailure().empty();
  }
};

TEST(BurnerModuleTexts, WithoutADriveTheStartUpErrorNamesTheShippedHelpPageOnDrives) {
  testing_support::TempDir dir;
  settings::TSECURITYINI ini{dir / "tallowickbackup.ini", settings::ProgramPassphrases};
  platform::ScriptedPort port{platform::Answer::Ok};
  PassThrough noDrives;
  std::vector<std::string> log;
  TBurnerModule module(
      ini, port, [&](const std::string& l) { log.push_back(l); }, noDrives);
  // With no drives, start-up fails and logs InitError as its only line.
  EXPECT_FALSE(module.DataModuleCreate());
  ASSERT_EQ(log, std::vector<std::string>{TBurnerModule::InitError});
  const std::string text = log.front();
  const std::string before = "Error initializing ASPI Layer, Please visit support page, file://";
  const std::string after = " for more information";
  ASSERT_EQ(text.rfind(before, 0), 0u) << text;
  ASSERT_TRUE(text.ends_with(after)) << text;
  // The text between the fixed start and end is the help page's path. Its parent folder name is
  // checked, and its file must exist among the shipped help pages.
  const std::filesystem::path page = text.substr(before.size(), text.size() - before.size() - after.size());
  // Where the desktop program installs its help pages, and one of them.
  EXPECT_EQ(page.parent_path().filename(), "tallowickbackup");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(TALLOWICK_HELP_SOURCE) / page.filename())) << page;
  EXPECT_FALSE(module.DiskStatusTimerEnabled());
}

TEST(BurnerModuleTexts, SessionLinesAndSizes) {
  // Sizes count units of which 512 make one MB: 6144 / 512 = 12, 1536 / 512 = 3 and 719355 / 512 ≈
  // 1404.99. The session number is padded to three digits.
  EXPECT_EQ("  001           0     12 MB", SessionLine(1, 0, 6144));
  EXPECT_EQ("  002       12000      3 MB", SessionLine(2, 12000, 1536));
  EXPECT_EQ("1,404.99 MB", MbText(719355));
  EXPECT_EQ("0.00 MB", MbText(0));
}

TEST_F(BurnerModuleTest, StartUpSelectsTheConfiguredDriveAndRefreshesItsDisc) {
  EXPECT_TRUE(Logged("ASPI Layer Initialised successfully"));
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdR));
  log.clear();
  ASSERT_TRUE(module->SelectConfiguredDrive());
  EXPECT_TRUE(module->WriterAvailable());
  EXPECT_TRUE(Logged("Medium = CD-R")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Logged("Used Space = 0.00 MB,  Sessions : 0"));
  const auto f = module->Figures();
  EXPECT_TRUE(f.unusable.empty());
  EXPECT_GT(f.freeSpace, 0);
  // On a blank disc the free space equals the disc size.
  EXPECT_EQ(f.freeSpace, f.discSize) << "a blank disc: no session to import";

  // With no Drive saved, no drive is selected.
  ini.Write(settings::keys::Drive, std::string());
  EXPECT_FALSE(module->SelectConfiguredDrive());
}

TEST_F(BurnerModuleTest, ABurnIsLoggedAndItsVolumeIsNamedAfterTheRun) {
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdR));
  ASSERT_TRUE(module->SelectConfiguredDrive());
  // The volume number saved here names the burn, which is logged as Backup-3.
  ini.Write(settings::keys::CurrentBackupVolume, 3);

  // Nothing to write: said, nothing started.
  module->ClearImage();
  module->PrepareDiscWrite(false);
  // An empty image logs the no-files line, and BurnImage returns false without starting.
  EXPECT_FALSE(module->BurnImage());
  EXPECT_TRUE(Logged(">>> No Files to Backup"));

  ASSERT_TRUE(Burn("a.txt", false));
  EXPECT_TRUE(Logged("Backup-3"));
  EXPECT_TRUE(Logged(">>> FINALIZING TRACK - PLEASE WAIT"));
  EXPECT_TRUE(Logged(">>> BURNCD DONE, Successful!"));
  EXPECT_TRUE(testing_support::SaidStarting(port, "status", "CD/DVD Burning Successful"));

  // The next write imports the disc's session.
  module->SelectConfiguredDrive();
  // The disc now holds a session, so its free space is below the disc size.
  EXPECT_NE(module->Figures().freeSpace, module->Figures().discSize);
  module->PrepareDiscWrite(false);
  EXPECT_EQ(-1, module->DiscBurner().Image().SessionToImport);

  // A write that fails says so and why.
  writer->FailMediumErrorAt(writer->Describe().recorded + 11400 + 20);
  EXPECT_FALSE(Burn("b.txt", false));
  EXPECT_EQ(0u, module->WriteFailure().rfind("WRITER ERROR [", 0)) << module->WriteFailure();
  EXPECT_TRUE(Logged(">>> BURN UNSUCCESSFUL, " + module->WriteFailure()));
}

TEST_F(BurnerModuleTest, AClosedDiscIsRefusedAndTheTrayOpens) {
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdR));
  ASSERT_TRUE(module->SelectConfiguredDrive());
  ASSERT_TRUE(Burn("a.txt", true));
  const std::string serial = module->VolumeSerial();
  // The finalized disc reports a serial other than the no-disc text, and the same one on each
  // read.
  EXPECT_NE("0000-0000", serial);
  EXPECT_EQ(serial, module->VolumeSerial()) << "stable for the same disc";

  log.clear();
  // A closed disc still refreshes, but it is logged as finalized, the user is told it cannot be
  // written, and the unusable text is not empty.
  EXPECT_TRUE(module->RefreshDiscStatus());
  EXPECT_TRUE(Logged("Disc Closed/Finalized"));
  EXPECT_TRUE(testing_support::SaidStarting(port, "message", "The Disk that is in the drive cannot be written to."));
  EXPECT_FALSE(module->Figures().unusable.empty());

  // No disc at all: the refresh says so at once.
  log.clear();
  // The following refresh fails, logs the session-information error and reports the no-disc
  // serial.
  EXPECT_FALSE(module->RefreshDiscStatus());
  EXPECT_TRUE(Logged("     Error getting session information"));
  EXPECT_EQ("0000-0000", module->VolumeSerial());
}

TEST_F(BurnerModuleTest, TheDiscWatchRefreshesOnceForABlankDiscAndOnceForEachNewVolume) {
  ini.Write(settings::keys::LockWriter, true);
  // With LockWriter set, a second start-up turns on the disc-watch timer.
  ASSERT_TRUE(module->DataModuleCreate());
  ASSERT_TRUE(module->DiskStatusTimerEnabled());
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdR));
  ASSERT_TRUE(module->SelectConfiguredDrive());
  auto refreshes = [&] {
    // Counts disc refreshes by their Medium log lines.
    return std::count_if(log.begin(), log.end(), [](auto& l) { return l.starts_with("Medium = "); });
  };
  log.clear();
  for (int i = 0; i < 3; ++i) module->DiskStatusTick();
  // Three ticks on an unchanged blank disc cause one refresh. Once a burn gives the disc a volume,
  // three more ticks again cause one refresh.
  EXPECT_EQ(1, refreshes()) << "a blank disc: one refresh";
  ASSERT_TRUE(Burn("a.txt", false));
  log.clear();
  for (int i = 0; i < 3; ++i) module->DiskStatusTick();
  EXPECT_EQ(1, refreshes()) << "the disc now has a volume";
}

TEST_F(BurnerModuleTest, TheStartUpProbeLogsTheDrivesStateAndOpensTheTrayOfOneThatIsNotReady) {
  ASSERT_TRUE(writer->NewBlankDisc(VirtualMedium::CdR));
  ASSERT_TRUE(module->SelectConfiguredDrive());
  log.clear();
  module->ProbeDrive();
  ASSERT_GE(log.size(), 3u);
  // On a ready drive the probe logs a blank line, then the ready line, then the refreshed disc
  // status.
  EXPECT_EQ(log[0], " ");
  EXPECT_EQ(log[1], ">>> DRIVE IS READY");
  EXPECT_TRUE(Logged("Medium = CD-R")) << "the disc status was refreshed";

  // The tray left open: the drive is waited for (5 s), then told to open
  // the tray, which it does.
  writer->Eject();
  log.clear();
  module->ProbeDrive();
  // With the tray open the log holds exactly these three lines, and no disc refresh follows.
  EXPECT_EQ(log, (std::vector<std::string>{" ", ">>> DRIVE IS NOT READY ", ">>> EJECT MEDIUM COMMAND DONE."}));
  // It writes discs: the destination stays.
  EXPECT_EQ(ini.Read(settings::keys::Backupto), settings::Destination::Disc);
}

}  // namespace
}  // namespace disc
