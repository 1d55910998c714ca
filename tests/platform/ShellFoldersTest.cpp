/*
 * Tests ShellFolder, which maps shell folder ids to folders following the freedesktop user-dirs
 * rules, and the two registries that answer folder lookups. A fixture points HOME and
 * XDG_CONFIG_HOME into a temporary folder and unsets XDG_DATA_HOME and XDG_CACHE_HOME, so each
 * answer depends only on what a test writes to user-dirs.dirs or sets itself. SystemRegistry is
 * checked against ShellFolder's answers, and MemoryRegistry for case-insensitive matching.
 */
#include <gtest/gtest.h>

#include "platform/ShellFolders.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace platform;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

// A home of the test's own with a user-dirs.dirs as the desktop writes it.
class ShellFolderTest : public testing::Test {
 protected:
  // Written under the config home the fixture sets, which is where user-dirs.dirs is looked for.
  void UserDirs(const std::string& text) { testing_support::WriteWhole(Config() + "/user-dirs.dirs", text); }
  std::string Home() const { return dir_ / "home"; }
  std::string Config() const { return dir_ / "config"; }

  TempDir dir_;
  ScopedEnv home_{"HOME", dir_ / "home"};
  ScopedEnv config_{"XDG_CONFIG_HOME", dir_ / "config"};
  // nullopt unsets the variable, so the fallbacks under HOME are what get tested.
  ScopedEnv data_{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv cache_{"XDG_CACHE_HOME", std::nullopt};
};

TEST_F(ShellFolderTest, IdsResolveToTheirFreedesktopFolders) {
  // A CRLF line end, a trailing slash, an absolute path, bare $HOME and a relative path, each with
  // its own outcome in the cases below.
  UserDirs(
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\r\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\n"
      "XDG_PICTURES_DIR=\"/srv/pictures\"\n"
      "XDG_TEMPLATES_DIR=\"$HOME/\"\n"
      "XDG_MUSIC_DIR=\"relative/is/ignored\"\n");
  const std::string h = Home();
  struct Case {
    int id;
    std::string folder;
  } cases[] = {
      {shell::Desktop, h + "/Schreibtisch"},
      {shell::DesktopDirectory, h + "/Schreibtisch"},
      {shell::Personal, h + "/Dokumente"},
      {shell::MyPictures, "/srv/pictures"},
      {shell::MyMusic, h + "/Music"},  // an entry that is no absolute path falls back
      {shell::MyVideo, h + "/Videos"},
      {shell::Templates, ""},  // pointed at home: switched off
      {shell::Programs, h + "/.local/share/applications"},
      {shell::StartMenu, h + "/.local/share/applications"},
      {shell::Startup, Config() + "/autostart"},
      {shell::Fonts, h + "/.local/share/fonts"},
      {shell::AppData, Config()},
      {shell::InternetCache, h + "/.cache"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShellFolder(c.id), c.folder) << "id " << c.id;
}

TEST_F(ShellFolderTest, IdsWithoutCounterpartAreEmpty) {
  for (int id : {shell::Favorites, shell::Recent, shell::SendTo, shell::NetHood, shell::PrintHood, shell::Cookies,
                 shell::History, shell::CommonAppData, shell::CommonStartMenu, shell::CommonPrograms,
                 shell::CommonStartup, shell::CommonDesktopDirectory, shell::CommonFavorites, -1, 1, 99})
    EXPECT_EQ(ShellFolder(id), "") << "id " << id;
}

TEST_F(ShellFolderTest, XdgHomesFromTheEnvironmentWin) {
  // Set inside the test, these override the fixture's unset values; the trailing slash on the data
  // home does not double the separator.
  ScopedEnv data("XDG_DATA_HOME", dir_ / "data/");
  ScopedEnv cache("XDG_CACHE_HOME", dir_ / "cache");
  EXPECT_EQ(ShellFolder(shell::Fonts), dir_ / "data/fonts");
  EXPECT_EQ(ShellFolder(shell::StartMenu), dir_ / "data/applications");
  EXPECT_EQ(ShellFolder(shell::InternetCache), dir_ / "cache");
  // No user-dirs.dirs at all: the usual names under home.
  EXPECT_EQ(ShellFolder(shell::Desktop), Home() + "/Desktop");
  EXPECT_EQ(ShellFolder(shell::Templates), Home() + "/Templates");
}

TEST_F(ShellFolderTest, SystemRegistryAnswersOnlyShellFoldersWithACounterpart) {
  SystemRegistry reg;
  // LocalMachine program folder values have no answer here.
  EXPECT_EQ(reg.ReadString(RegistryRoot::LocalMachine, CurrentVersionKey, "ProgramFilesDir"), std::nullopt);
  EXPECT_EQ(reg.ReadString(RegistryRoot::LocalMachine, CurrentVersionKey, "CommonFilesDir"), std::nullopt);
  // Value names match regardless of case, and with no user-dirs.dirs Personal falls back to
  // Documents; the same name under LocalMachine gets nothing.
  EXPECT_EQ(reg.ReadString(RegistryRoot::CurrentUser, ShellFoldersKey, "personal"), Home() + "/Documents");
  EXPECT_EQ(reg.ReadString(RegistryRoot::CurrentUser, ShellFoldersKey, "AppData"), Config());
  EXPECT_EQ(reg.ReadString(RegistryRoot::CurrentUser, ShellFoldersKey, "Favorites"), std::nullopt);
  EXPECT_EQ(reg.ReadString(RegistryRoot::LocalMachine, ShellFoldersKey, "Personal"), std::nullopt);

  // Written after the registry was made, yet it takes effect, so the file is read per lookup; a
  // folder switched off reads as nullopt here, not as an empty string.
  UserDirs("XDG_TEMPLATES_DIR=\"$HOME\"\n");
  EXPECT_EQ(reg.ReadString(RegistryRoot::CurrentUser, ShellFoldersKey, "Templates"), std::nullopt);
}

TEST(MemoryRegistry, MatchesNamesWithoutRegardToCaseButKeepsRootsApart) {
  MemoryRegistry reg;
  // Key path and value name are matched regardless of case, but the root must match exactly.
  reg.Set(RegistryRoot::LocalMachine, CurrentVersionKey, "ProgramFilesDir", "/opt");
  EXPECT_EQ(
      reg.ReadString(RegistryRoot::LocalMachine, "software\\microsoft\\windows\\currentversion", "PROGRAMFILESDIR"),
      "/opt");
  EXPECT_EQ(reg.ReadString(RegistryRoot::CurrentUser, CurrentVersionKey, "ProgramFilesDir"), std::nullopt);
}

}  // namespace
