/*
 * Tests TAssistant, which maps numbered "my data" and system entries to folders in a fixture home
 * and in a fake system root. It turns ticked entries into backup monitors and keeps the ticks in
 * two files in the working folder. Each test builds a fresh assistant over the fixture ini, the
 * port, a DesktopRegistry and the root. Apply adds monitors through a MonitorList and reports both
 * the monitors it added and the entries that had no folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/MonitorList.h"
#include "platform/UserPort.h"
#include "settings/FolderMonitors.h"
#include "sources/AssistantDataSets.h"
#include "sources/FixtureHome.h"
#include "support/Files.h"

namespace {

using sources::TAssistant;

class AssistantTest : public ::testing::Test {
 protected:
  // The root holds only the listed folders, so system entries that point anywhere else are
  // unavailable. The two written files give the file counts something to count.
  void SetUp() override {
    // A system of the test's own: only some of its folders exist.
    for (auto f : {"/etc/security", "/usr/share/icons", "/usr/share/themes", "/var/lib/dpkg/info", "/usr/lib"})
      std::filesystem::create_directories(root + f);
    testing_support::WriteWhole(root + "/etc/hostname", "box");
    testing_support::WriteWhole(root + "/etc/security/limits.conf", "l");
  }
  TAssistant Assistant() { return TAssistant({fixture.ini, port, registry, fixture.WorkingFolder(), {root}}); }
  settings::MonitorRecord Monitor(int n) { return settings::ReadMonitor(fixture.ini, n, settings::EditDefaults); }

  testing_support::FixtureHome fixture;
  std::string root = fixture.Path("system");
  platform::ScriptedPort port;
  sources::DesktopRegistry registry;
  engine::MonitorList list{fixture.ini, fixture.WorkingFolder(), port};
};

TEST_F(AssistantTest, MyDataEntriesFindTheDesktopsFolders) {
  auto a = Assistant();
  const std::string firefox = fixture.Path(".mozilla/firefox/cd34.default-release");
  // Each pair holds an entry number and its expected folder; an empty string means the entry has
  // no folder in this home.
  const std::vector<std::pair<std::size_t, std::string>> expected{
      {0, fixture.Path(".config")},
      {1, firefox},  // the default profile of profiles.ini, not the first
      {2, fixture.Path("Schreibtisch")},
      {3, firefox + "/bookmarkbackups"},
      {4, ""},  // no file-manager bookmarks here
      {8, fixture.Path(".local/share/applications")},
      {9, fixture.Path("Vorlagen")},
      {10, fixture.Path(".local/share")},
      {11, fixture.Path(".cache")},
      {12, fixture.Path("Bilder")},
      {13, fixture.Path(".local/share/fonts")},
      {14, fixture.Path("Musik")},
      {15, ""},  // no burning folder on this desktop
      {16, fixture.Path("Videos")},
      {17, fixture.Path("Documents")},
  };
  for (const auto& [entry, folder] : expected) EXPECT_EQ(a.MyDataFolder(entry), folder) << "entry " << entry;
}

// Once the home profile is removed, Firefox is found in its snap home. Once that is removed too,
// Chromium's Default profile is found instead, where the cookies folder stands for browser data
// and the folder holding Bookmarks stands for favourites.
TEST_F(AssistantTest, BrowserProfilesInSnapAndChromiumHomes) {
  std::filesystem::remove_all(fixture.Path(".mozilla"));
  fixture.Write("snap/firefox/common/.mozilla/firefox/profiles.ini", "[Profile0]\nPath=s1.default\nDefault=1\n");
  fixture.Write("snap/firefox/common/.mozilla/firefox/s1.default/cookies.sqlite", "c");
  auto a = Assistant();
  EXPECT_EQ(a.MyDataFolder(1), fixture.Path("snap/firefox/common/.mozilla/firefox/s1.default"));
  // No bookmark copies yet: the profile itself, which the duplicate test
  // then keeps to one monitor.
  EXPECT_EQ(a.MyDataFolder(3), a.MyDataFolder(1));

  std::filesystem::remove_all(fixture.Path("snap"));
  fixture.Write(".config/chromium/Default/Network/Cookies", "c");
  fixture.Write(".config/chromium/Default/Bookmarks", "b");
  // The same assistant gives new answers after the files change, so these entries are looked up on
  // disk at each call.
  EXPECT_EQ(a.MyDataFolder(1), fixture.Path(".config/chromium/Default/Network"));
  EXPECT_EQ(a.MyDataFolder(3), fixture.Path(".config/chromium/Default"));
}

// Five my-data entries and two system entries are ticked. Entry 15 has no folder, so it is
// reported as unavailable, and the other six become monitors 1 to 6.
TEST_F(AssistantTest, ApplyMakesEachMonitorOnceAndWritesTheTicks) {
  auto a = Assistant();
  a.myData[2] = a.myData[3] = a.myData[12] = a.myData[15] = a.myData[17] = true;
  a.systemFolders[8] = a.systemFolders[9] = true;
  auto report = a.Apply(list);
  EXPECT_EQ(report.added, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(report.unavailable, (std::vector<std::string>{"My CD burning Folder"}));

  // Each tuple holds the monitor number, description, path, includeSubdirectories and expected
  // file count.
  const std::vector<std::tuple<int, std::string, std::string, int, int>> monitors{
      {1, "My Desktop", fixture.Path("Schreibtisch"), 1, 1},
      {2, "My Internet Favourites", fixture.Path(".mozilla/firefox/cd34.default-release/bookmarkbackups"), 1, 1},
      {3, "My Pictures", fixture.Path("Bilder"), 1, 2},
      {4, "My Documents", fixture.Path("Documents"), 1, 0},
      {5, "My Windows Security Settings", root + "/etc/security", 1, 1},
      // The system's own folder alone, without its sub-folders; the count
      // still takes them all.
      {6, "My Windows Folder", root + "/etc", 0, 2},
  };
  for (const auto& [n, description, folder, subfolders, count] : monitors) {
    auto m = Monitor(n);
    EXPECT_EQ(m.description, description);
    EXPECT_EQ(m.backupPath, folder);
    EXPECT_EQ(m.includeSubdirectories, subfolders) << description;
    EXPECT_EQ(m.jobType, 1);
    EXPECT_EQ(m.defaultFolderIndex, -1);
    EXPECT_EQ(m.active, 1);
    // Documents holds the working folder, so its file count depends on what the fixture writes
    // there and is not checked.
    if (n != 4) {
      EXPECT_EQ(m.fileCount, count) << description;  // Documents holds the working folder
    }
  }
  EXPECT_EQ(fixture.ini.ReadInteger("Main", "Jobs", 0), 6);
  EXPECT_EQ(list.Rows().size(), 7u);

  // The ticks file has one CRLF line per my-data entry, 18 lines in all, with "1" at entries 2, 3,
  // 12, 15 and 17. Entry 15 stays ticked even though it was unavailable. syst.dat has 12 lines
  // with entries 8 and 9 ticked.
  EXPECT_EQ(testing_support::ReadWhole(fixture.WorkingFolder() + "assist.dat"),
            "0\r\n0\r\n1\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n0\r\n0\r\n1\r\n0\r\n1\r\n");
  EXPECT_EQ(testing_support::ReadWhole(fixture.WorkingFolder() + "syst.dat"),
            "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n1\r\n0\r\n0\r\n");

  EXPECT_TRUE(Assistant().Apply(list).added.empty());
  // Clearing the my-data ticks still leaves system entries 8 and 9 ticked, but their monitors
  // already exist, so nothing is added and Jobs stays 6.
  a.myData = {};
  EXPECT_TRUE(a.Apply(list).added.empty());
  EXPECT_EQ(fixture.ini.ReadInteger("Main", "Jobs", 0), 6);
}

// A monitor added by hand for the setup folder without a trailing separator does not stop the
// assistant from adding the same folder with one, as a separate monitor.
TEST_F(AssistantTest, ASetupFolderWithItsSeparatorIsNotTheSameFolderWithout) {
  auto a = Assistant();
  a.systemFolders[4] = true;
  settings::FolderMonitors monitors(fixture.ini, port);
  ASSERT_TRUE(list.AddFromSource(monitors, "by hand", root + "/var/lib/dpkg/info", true));
  auto report = a.Apply(list);
  ASSERT_EQ(report.added.size(), 1u);
  EXPECT_EQ(Monitor(report.added[0]).backupPath, root + "/var/lib/dpkg/info/");
  EXPECT_EQ(Monitor(report.added[0]).description, "My Windows Setup Information");
}

// Entry 0 is the working folder and entry 3 is Downloads in the home; entries 5 and 10 give ""
// because their folders are absent from the root.
TEST_F(AssistantTest, SystemFoldersMissingHereAreUnavailable) {
  auto a = Assistant();
  EXPECT_EQ(a.SystemFolder(0), fixture.WorkingFolder());
  EXPECT_EQ(a.SystemFolder(1), root + "/usr/share/icons");
  EXPECT_EQ(a.SystemFolder(3), fixture.Path("Downloads"));
  EXPECT_EQ(a.SystemFolder(5), "");  // no help files in this system
  EXPECT_EQ(a.SystemFolder(10), "");
}

// LoadTicks returns true only once both tick files are present. Until then the entries it could
// not load stay unticked.
TEST_F(AssistantTest, TickFilesAtStart) {
  auto a = Assistant();
  EXPECT_FALSE(a.LoadTicks());  // first start: none yet, nothing ticked
  EXPECT_EQ(a.myData, decltype(a.myData){});

  // A short file unticks what it does not have; anything but "1" unticks.
  testing_support::WriteWhole(fixture.WorkingFolder() + "assist.dat", "1\r\n0\r\n1 \r\n1\n");
  EXPECT_FALSE(a.LoadTicks());  // syst.dat is still missing; the first file's ticks stay
  decltype(a.myData) expected{};
  expected[0] = expected[3] = true;
  EXPECT_EQ(a.myData, expected);

  testing_support::WriteWhole(fixture.WorkingFolder() + "syst.dat", "0\r\n1\r\n");
  EXPECT_TRUE(a.LoadTicks());
  EXPECT_TRUE(a.systemFolders[1]);
  EXPECT_FALSE(a.systemFolders[0]);
}

TEST_F(AssistantTest, ClicksShowLabelAndHint) {
  auto a = Assistant();
  a.MyDataClick(3);
  // The label begins with five spaces.
  EXPECT_EQ(a.myDataLabel, "     My Internet Favorites");
  EXPECT_EQ(a.myDataHint, "Backup My Internet Favourites (Bookmarks).");
  a.MySystemDataClick(10);
  EXPECT_EQ(a.systemLabel, "     Windows System");
  EXPECT_EQ(a.systemHint, "Backup My Windows System folder (used for legacy applications).");
}

}  // namespace
