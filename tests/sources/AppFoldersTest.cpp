/*
 * Tests finding installed applications through desktop entry folders in a fixture home, excluding
 * some of them by name, and adding an application's data folder as a backup monitor. The fixture
 * home supplies the files and the settings ini. ScriptedPort records the messages shown to the
 * user so tests can check their text. MonitorList is built over the same ini and port, so monitors
 * added through it land in the settings the tests read back.
 */
#include <gtest/gtest.h>

#include "engine/MonitorList.h"
#include "platform/UserPort.h"
#include "settings/FolderMonitors.h"
#include "sources/AppFolders.h"
#include "sources/FixtureHome.h"

namespace {

class AppFoldersTest : public ::testing::Test {
 protected:
  // Two places are searched: the user's own applications folder and the flatpak exports folder
  // under the fixture home.
  std::vector<std::string> Folders() {
    return {fixture.Path(".local/share/applications"), fixture.Path(".local/share/flatpak/exports/share/applications")};
  }
  testing_support::FixtureHome fixture;
  platform::ScriptedPort port;
  engine::MonitorList list{fixture.ini, fixture.WorkingFolder(), port};
};

TEST_F(AppFoldersTest, TheListHoldsWhatTheMenusOfferWithTheirDataFolders) {
  auto apps = sources::InstalledApplications(Folders());
  std::vector<std::pair<std::string, std::vector<std::string>>> found;
  // Collects name and data-folder pairs so the whole result is checked in one comparison.
  for (const auto& a : apps) found.emplace_back(a.entry.name, a.dataFolders);
  // Hidden, system tool and calculator left off; sorted by name.
  EXPECT_EQ(found, (std::vector<std::pair<std::string, std::vector<std::string>>>{
                       {"Example Editor", {fixture.Path("Projects/editor")}},
                       {"Inkwell", {fixture.Path(".config/inkwell"), fixture.Path(".inkwell")}},
                       {"Notes", {fixture.Path(".var/app/org.example.Notes")}},
                   }));
}

// The entry covers locale-suffixed names, an Exec line with an env prefix and a quoted path, an
// escaped Path, NoDisplay, categories with a trailing semicolon, and a later action group whose
// Name must not replace the main one.
TEST_F(AppFoldersTest, EntriesAreReadAsTheDesktopEntryRulesSay) {
  const std::string file = fixture.Path("x.desktop");
  fixture.Write("x.desktop",
                "# a comment\n[Desktop Entry]\nType=Application\nName=Plain\nName[de]=Deutsch\n"
                "Name[sr@latin]=Latinica\nName[sr_RS]=Srbija\nIcon=plain\nExec=env A=1 \"/opt/my app/run\" --x\n"
                "Path=/srv/x\\sy\nNoDisplay=true\nCategories=Office;Viewer;\n[Desktop Action New]\nName=Other\n");
  // The choice follows the desktop entry locale order. "de_DE.UTF-8" drops the encoding and falls
  // back to "de". "sr_RS@latin" takes sr_RS before sr@latin. "sr_ME@latin" has no country match,
  // so it takes sr@latin. "fr_FR" finds nothing and keeps the plain name.
  const std::vector<std::pair<std::string, std::string>> names{
      {"de_DE.UTF-8", "Deutsch"}, {"sr_RS@latin", "Srbija"}, {"sr_ME@latin", "Latinica"}, {"C", "Plain"},
      {"fr_FR", "Plain"},
  };
  for (const auto& [locale, name] : names)
    EXPECT_EQ(sources::ReadDesktopEntry(file, "x", locale)->name, name) << locale;
  auto e = sources::ReadDesktopEntry(file, "x", "C");
  // The env word and the A=1 assignment are skipped, and the quoted path containing a space is
  // kept whole, which leaves "run" as its last part.
  EXPECT_EQ(e->ExecutableName(), "run");
  // The "\s" escape in the Path value turns into a space.
  EXPECT_EQ(e->path, "/srv/x y");
  EXPECT_TRUE(e->noDisplay);
  EXPECT_EQ(e->categories, (std::vector<std::string>{"Office", "Viewer"}));
  // A file that does not exist gives an empty result instead of throwing.
  EXPECT_FALSE(sources::ReadDesktopEntry(fixture.Path("none.desktop"), "none"));
}

TEST_F(AppFoldersTest, NamePrefixesExcludeWithoutRegardToCase) {
  // Names are matched on their start and without regard to case, so "NERO BACKITUP" and
  // "paint.net" are excluded while "My Backup" is kept.
  for (auto name : {"Calculator", "Backup Manager", "NERO BACKITUP", "Uninstall Foo", "paint.net"})
    EXPECT_TRUE(sources::ExcludedByName(name)) << name;
  for (auto name : {"Inkwell", "My Backup", "Image Painter"}) EXPECT_FALSE(sources::ExcludedByName(name)) << name;
}

// The first add stores monitor 1 and reports it as ADDED. Adding the same folder again through the
// automatic description is refused with the already-included message.
TEST_F(AppFoldersTest, AddingAFolderTwiceSaysItIsIncluded) {
  const std::string folder = fixture.Path(".config/inkwell");
  EXPECT_EQ(sources::ManualDescription("Inkwell", folder), "Inkwell - inkwell folder");
  EXPECT_TRUE(
      sources::AddThisFolder(fixture.ini, port, list, sources::ManualDescription("Inkwell", folder), folder, false));
  EXPECT_EQ(port.Records().back().text, "Inkwell - inkwell folder ADDED FOR BACKUP");
  // The first add, made with the last argument false, stores monitor 1 with includeSubdirectories
  // 0.
  EXPECT_EQ(settings::ReadMonitor(fixture.ini, 1, settings::EditDefaults).includeSubdirectories, 0);

  EXPECT_EQ(sources::AutomaticRoot(), fixture.Path(".config"));
  EXPECT_FALSE(
      sources::AddThisFolder(fixture.ini, port, list, sources::AutomaticDescription(folder + "/"), folder, true));
  EXPECT_EQ(port.Records().back().text, "The Selected Folder has already been included for backup.");
  // The automatic description drops the trailing separator before naming the folder.
  EXPECT_EQ(sources::AutomaticDescription(folder + "/"), "inkwell Application folder");
}

}  // namespace
