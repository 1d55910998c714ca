/*
 * Exercises TProgramCore from start to shutdown against a temporary home and a scripted user port.
 * It checks the folders, settings file and device log that a first start lays down, and the
 * archive argument and the interrupted-backup question. It also checks the lock that keeps a
 * second program out of the same working folder, the indicator texts, the drive selected again on
 * the next start, and the offer to go back to the last good settings when the file is damaged.
 * Cores are often kept in braces or made as temporaries, so that their destructors run the
 * shutdown before the files are read again.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/ProgramCore.h"
#include "platform/TextFile.h"
#include "platform/UserPort.h"
#include "settings/SettingsDamage.h"
#include "support/Files.h"
#include "support/Lines.h"
#include "support/TempDir.h"
#include "support/Transcript.h"

using engine::TProgramCore;
using testing_support::CountLinesStarting;
using testing_support::Said;
using testing_support::TextsOf;
namespace fs = std::filesystem;

namespace {

class ProgramCoreTest : public ::testing::Test {
 protected:
  // Paths are formed by appending relative names straight onto WorkingFolder, so it has to end in
  // a separator.
  testing_support::TempHome home;
  // Records what the core says, asks and refreshes and the window state, and hands out the answers
  // given to it.
  platform::ScriptedPort port;
  std::string W() const { return home.WorkingFolder(); }
  // Reads the device log from disk, which can lag behind the in-memory copy that DeviceLog()
  // returns.
  std::vector<std::string> Log() { return platform::ReadTextLines(W() + "catalog/devicelog.log"); }
};

TEST_F(ProgramCoreTest, FirstStartLaysDownFoldersFilesAndLogLines) {
  // Timers start off, so the true seen inside the scope shows that Start turned them on, and the
  // false after it shows that shutdown turned them off.
  port.SetTimers(false);
  {
    TProgramCore core(port, {"tallowick"});
    core.Start();
    EXPECT_TRUE(core.FirstRun());
    for (auto sub : {"catalog", "catalog/files", "catalog/filelists", "catalog/process", "catalog/errors",
                     "System State backups", "Backups"})
      EXPECT_TRUE(fs::is_directory(W() + sub)) << sub;
    EXPECT_EQ(fs::file_size(W() + "catalog/catalog.log"), 0u);
    EXPECT_TRUE(fs::exists(W() + "tallowickbackup.ini"));
    auto lines = Log();  // saved at once when it had to be made anew
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Tallowick Backup! Log Re-Initialised at : ", 0), 0u);
    EXPECT_EQ(lines[1], std::string(73, '*'));
    // The start lines are so far held only in memory, since the file has just its two header
    // lines; after shutdown the file reaches seven lines, ending with a 48-star rule and the
    // shutdown line.
    auto memory = core.DeviceLog().Lines();
    ASSERT_EQ(memory.size(), 5u);
    EXPECT_EQ(memory[2], std::string(48, '*'));
    EXPECT_EQ(memory[3].rfind("Tallowick Backup! Started at : ", 0), 0u);
    EXPECT_EQ(memory[4], "No Writer Assigned Yet.");
    EXPECT_EQ(port.Records().front().text, "Welcome to Tallowick Backup!");
    // The window reads its settings-backed parts again and the timers run.
    using enum platform::View;
    EXPECT_EQ(port.Refreshed(), (std::vector{Schedule, Monitors, Assistant, NextBackup}));
    EXPECT_TRUE(port.WindowState().timers);
  }
  EXPECT_FALSE(port.WindowState().timers);  // shutdown stopped them
  auto lines = Log();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5], std::string(48, '*'));
  EXPECT_EQ(lines[6].rfind("Tallowick Backup Shutdown at : ", 0), 0u);

  {
    // A second start over the same folder finds the settings, so FirstRun is false. The counts
    // below show it appended to the existing log instead of re-initialising it.
    TProgramCore again(port, {"tallowick"});
    again.Start();
    EXPECT_FALSE(again.FirstRun());
  }
  lines = Log();
  EXPECT_EQ(CountLinesStarting(lines, "Tallowick Backup! Started at : "), 2u);
  EXPECT_EQ(CountLinesStarting(lines, "Tallowick Backup Shutdown at : "), 2u);
  EXPECT_EQ(CountLinesStarting(lines, "Tallowick Backup! Log Re-Initialised"), 1u);
}

TEST_F(ProgramCoreTest, AnExistingCatalogFolderIsLeftAsItIs) {
  { TProgramCore(port, {}).Start(); }
  fs::remove_all(W() + "catalog/errors");
  { TProgramCore(port, {}).Start(); }
  // Because catalog already exists, the second start does not recreate the subfolder removed
  // between the runs.
  EXPECT_FALSE(fs::exists(W() + "catalog/errors"));
}

TEST_F(ProgramCoreTest, ArchiveArgumentAndTheInterruptedRunQuestion) {
  // One row per launch: the question is asked only when the argument is not taken as an archive
  // (the lower-case name is not) and the window was not opened from the tray.
  struct Case {
    std::vector<std::string> args;
    bool fromTray, archive, asked;
  } cases[] = {
      {{"tallowick"}, false, false, true},
      {{"tallowick", "/b/BACKUP.HKN"}, false, true, false},
      {{"tallowick", "/b/backup.hkn"}, false, false, true},  // lower case names no archive
      {{"tallowick"}, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + (c.fromTray ? ", opened from the tray" : ""));
    // A port per row, answering Ok, so Said looks only at this row's records; the core is
    // destroyed at the end of each pass, which frees the working folder for the next.
    platform::ScriptedPort p(platform::Answer::Ok);
    TProgramCore core(p, c.args);
    core.Start();
    // Marks a backup as still in progress after Start, as an interrupted run leaves it, so the
    // question has a reason to be asked.
    core.Settings().WriteBool("Main", "Backingup", true);
    if (c.fromTray) core.SetOpenedFromTray();
    EXPECT_EQ(core.StartedWithArchive(), c.archive);
    EXPECT_EQ(core.AskForInterruptedBackup(), c.asked);
    EXPECT_EQ(bool(Said(p, "ask", "Warning!",
                        "Your last backup did not complete successfully. Do you want to do the backup now?")),
              c.asked);
  }
}

TEST_F(ProgramCoreTest, OnlyOneProgramPerWorkingFolder) {
  TProgramCore first(port, {});
  first.Start();
  // first is still alive and holds the working folder, so this Start must throw.
  TProgramCore second(port, {});
  try {
    second.Start();
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Tallowick Backup is already running"), std::string::npos);
  }
}

TEST_F(ProgramCoreTest, IndicatorsAndTheSelectedDrive) {
  std::string selected = "none";
  TProgramCore::Hooks hooks;
  // The hook fires on a later Start with whatever drive the settings hold.
  hooks.selectDrive = [&](const std::string& d) { selected = d; };
  {
    TProgramCore core(port, {}, hooks);
    core.Start();
    // These writes go to the settings file and are picked up by the second core below.
    core.Settings().WriteString("Main", "Drive", "1:0:0,E: WRITER");
    core.Settings().WriteBool("NetworkServer", "Enabled", true);
    auto i = core.GetIndicators();
    EXPECT_EQ(i.server, "This Computer is a Backup Server");
    // With the network server enabled, the server indicator is flagged red.
    EXPECT_TRUE(i.serverRed);
    EXPECT_EQ(i.email, "Disabled");
  }
  TProgramCore core(port, {}, hooks);
  core.Start();
  EXPECT_EQ(selected, "1:0:0,E: WRITER");
  EXPECT_EQ(core.DeviceLog().Lines().back(), ">>> SELECTING 1:0:0,E: WRITER");
}

TEST_F(ProgramCoreTest, ADamagedSettingsFileStopsTheStartBeforeAnythingIsWritten) {
  { TProgramCore(port, {}).Start(); }
  const std::string file = W() + "tallowickbackup.ini";
  const std::string good = platform::ReadFileText(file);
  testing_support::WriteWhole(file, "");  // zero length: not a first start
  const std::string log = platform::ReadFileText(W() + "catalog/devicelog.log");

  TProgramCore core(port, {});
  // Without OfferSettingsBackup the damage is only thrown, and nothing is asked.
  EXPECT_THROW(core.Start(), settings::ESettingsDamaged);
  // The desktop program asks through the port; declining changes nothing.
  core.OfferSettingsBackup(true);
  port.QueueAnswer(platform::Answer::No);
  EXPECT_THROW(core.Start(), settings::ESettingsDamaged);
  EXPECT_EQ(platform::ReadFileText(file), "");
  EXPECT_EQ(platform::ReadFileText(W() + "catalog/devicelog.log"), log);
  EXPECT_FALSE(fs::exists(file + ".damaged"));

  // Yes restores the .bak copy, which holds what the first start wrote, and moves the empty file
  // aside as .damaged.
  port.QueueAnswer(platform::Answer::Yes);
  core.Start();  // the same object: a refused start let go of the working folder
  EXPECT_TRUE(core.SettingsRestored());
  EXPECT_FALSE(core.FirstRun());
  EXPECT_EQ(platform::ReadFileText(file), good);
  EXPECT_EQ(platform::ReadFileText(file + ".damaged"), "");
  const auto asked = TextsOf(port, "ask");
  ASSERT_FALSE(asked.empty());
  // The question names the damaged file, the reason it is damaged, the .bak copy and where the
  // damaged file will be kept.
  EXPECT_EQ(asked.front(), "The settings file " + file +
                               " is damaged (the file is empty) and was not read; it is left as it is. The copy of the "
                               "last settings that read well is " +
                               file + ".bak.\n\nGo back to that copy? The damaged file will be kept as " + file +
                               ".damaged.");
  EXPECT_TRUE(
      Said(port, "message",
           "The settings were brought back from " + file + ".bak. The damaged file was kept as " + file + ".damaged."));
}

}  // namespace
