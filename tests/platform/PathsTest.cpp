/*
 * Tests the path helpers. It covers joining names to folders with one separator, finding the
 * Documents folder from HOME and the user-dirs.dirs file under the config home, the working folder
 * built under it, and the data home. It also covers creating folders and the per-user private
 * temporary folder. DocumentsFolderTest points HOME and XDG_CONFIG_HOME into a fresh temporary
 * folder for each test. The private-folder tests plant folders, links and files with exact modes
 * where the folder would go, and check that another name is picked and the planted item is left as
 * it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "platform/Paths.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace platform;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

// lstat reports a link's own mode rather than its target's.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  // 07777 keeps the permission, setuid, setgid and sticky bits.
  return st.st_mode & 07777;
}

TEST(FolderJoin, PutsExactlyOneSeparatorUnlessThereIsOne) {
  struct Case {
    const char *folder, *name, *joined;
  } cases[] = {
      {"/a/b", "c.txt", "/a/b/c.txt"}, {"/a/b/", "c.txt", "/a/b/c.txt"},
      {"", "c.txt", "/c.txt"},         {"/", "c.txt", "/c.txt"},
      {"a", "b/c", "a/b/c"},           {"/a", "", "/a/"},
  };
  // An empty folder joins like the root, and an empty name leaves the folder with a trailing
  // separator.
  for (const auto& c : cases) EXPECT_EQ(FolderJoin(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(FolderJoin, IncludeTrailingDelimiterAddsOneOnlyWhenMissing) {
  EXPECT_EQ(IncludeTrailingDelimiter("/a/b"), "/a/b/");
  EXPECT_EQ(IncludeTrailingDelimiter("/a/b/"), "/a/b/");
  EXPECT_EQ(IncludeTrailingDelimiter("/"), "/");
  EXPECT_EQ(IncludeTrailingDelimiter(""), "/");
}

// A HOME and XDG_CONFIG_HOME of the test's own; the environment is put back afterwards.
class DocumentsFolderTest : public testing::Test {
 protected:
  std::string Home() const { return dir_ / "home"; }
  std::string Config() const { return dir_ / "config"; }
  void UserDirs(const std::string& configFolder, const std::string& text) {
    testing_support::WriteWhole(configFolder + "/user-dirs.dirs", text);
  }

  TempDir dir_;
  // Members are built in declaration order, so dir_ exists before the variables point into it.
  // They are destroyed in reverse, so the environment is put back before the folder goes.
  ScopedEnv home_{"HOME", dir_ / "home"};
  ScopedEnv config_{"XDG_CONFIG_HOME", dir_ / "config"};
};

TEST_F(DocumentsFolderTest, WithoutUserDirsItIsDocumentsInHome) {
  // No user-dirs.dirs exists, so the default applies; the working folder adds the program's folder
  // with a trailing separator.
  EXPECT_EQ(DocumentsFolder(), Home() + "/Documents");
  EXPECT_EQ(WorkingFolder(), Home() + "/Documents/Tallowick Backup/");
}

TEST_F(DocumentsFolderTest, FollowsTheDocumentsEntryOfUserDirs) {
  struct Case {
    std::string file, documents;
  } cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", Home() + "/Docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My Papers/\"\n", Home() + "/My Papers"},
      {"XDG_DOCUMENTS_DIR=\"/srv/papers\"\n", "/srv/papers"},
      {"# XDG_DOCUMENTS_DIR=\"$HOME/Old\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n",
       Home() + "/Docs"},
      // Values that name no absolute folder are ignored.
      {"XDG_DOCUMENTS_DIR=\"Docs\"\n", Home() + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"\"\n", Home() + "/Documents"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desk\"\n", Home() + "/Documents"},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file. $HOME is expanded and a trailing separator dropped. A
    // commented line and other keys are passed over. A relative, empty or missing value falls back
    // to the default.
    UserDirs(Config(), c.file);
    EXPECT_EQ(DocumentsFolder(), c.documents) << c.file;
    EXPECT_EQ(WorkingFolder(), c.documents + "/Tallowick Backup/") << c.file;
  }
}

TEST_F(DocumentsFolderTest, WorkingFolderHasOneSeparatorWhenDocumentsIsTheRoot) {
  UserDirs(Config(), "XDG_DOCUMENTS_DIR=\"/\"\n");
  EXPECT_EQ(DocumentsFolder(), "/");
  // A root Documents folder gives one separator, not two.
  EXPECT_EQ(WorkingFolder(), "/Tallowick Backup/");
}

TEST_F(DocumentsFolderTest, UserDirsIsReadFromDotConfigWhenNoConfigHomeIsSet) {
  UserDirs(Home() + "/.config", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  UserDirs(Config(), "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n");
  {
    ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
    // With the variable unset, the config home falls back to HOME/.config.
    EXPECT_EQ(DocumentsFolder(), Home() + "/Docs");
  }
  {
    // A relative config home is not a config home.
    ScopedEnv relative("XDG_CONFIG_HOME", "config");
    EXPECT_EQ(DocumentsFolder(), Home() + "/Docs");
  }
  // With both scopes gone, the test's own config home applies again.
  EXPECT_EQ(DocumentsFolder(), Home() + "/Elsewhere");
}

TEST_F(DocumentsFolderTest, HomeLosesItsTrailingSeparator) {
  ScopedEnv slashed("HOME", Home() + "/");
  EXPECT_EQ(HomeFolder(), Home());
  EXPECT_EQ(WorkingFolder(), Home() + "/Documents/Tallowick Backup/");
}

TEST_F(DocumentsFolderTest, EnsureWorkingFolderCreatesItWithItsParents) {
  UserDirs(Config(), "XDG_DOCUMENTS_DIR=\"$HOME/a/b\"\n");
  std::string expected = Home() + "/a/b/Tallowick Backup/";
  EXPECT_EQ(EnsureWorkingFolder(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
  // A second call finds the folder and returns the same path.
  EXPECT_EQ(EnsureWorkingFolder(), expected);  // already there is fine
}

TEST_F(DocumentsFolderTest, EnsureWorkingFolderThrowsWhenAFileIsInTheWay) {
  testing_support::WriteWhole(Home() + "/Documents", "not a folder");
  // The file named Documents blocks the folder, so the failure is thrown rather than returned.
  EXPECT_THROW(EnsureWorkingFolder(), std::system_error);
}

TEST(DataHomeFolder, UsesAnAbsoluteXdgDataHomeElseLocalShare) {
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv data("XDG_DATA_HOME", "/data/");
    // The trailing separator of the value is dropped.
    EXPECT_EQ(DataHomeFolder(), "/data");
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "data");
    // A relative value is ignored, as with the config home.
    EXPECT_EQ(DataHomeFolder(), "/home/someone/.local/share");
  }
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(DataHomeFolder(), "/home/someone/.local/share");
}

TEST(HomeFolder, FallsBackToThePasswordDatabase) {
  ScopedEnv home("HOME", std::nullopt);
  std::string fromDatabase = HomeFolder();
  EXPECT_FALSE(fromDatabase.empty());
  // Only the shape is checked, since the database entry differs between machines.
  EXPECT_EQ(fromDatabase.front(), '/');
}

TEST(ForceDirectories, CreatesMissingParentsAndFailsOnAFile) {
  TempDir dir;
  EXPECT_TRUE(ForceDirectories(dir / "a/b/c"));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(ForceDirectories(dir / "a/b/c"));
  testing_support::WriteWhole(dir / "file", "x");
  EXPECT_FALSE(ForceDirectories(dir / "file"));
  // A file on the path makes the call return false rather than throw.
  EXPECT_FALSE(ForceDirectories(dir / "file/sub"));
}

void ExpectPrivateFolder(const std::string& folder) {
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
  EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
  // Exactly 0700, checked through lstat, so a link to a directory does not pass as the folder.
  EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  EXPECT_EQ(st.st_uid, geteuid()) << folder;
}

TEST(UserTempFolder, IsPrivateOursAndStable) {
  std::string folder = UserTempFolder();
  ExpectPrivateFolder(folder);
  // A second call returns the same folder.
  EXPECT_EQ(UserTempFolder(), folder);
}

TEST(PrivateTempFolder, MakesAndThenReusesTheFolderNamedAfterTheUser) {
  TempDir base;
  // The name is a fixed prefix followed by the effective user id and a separator.
  std::string expected = base / ("tallowick-" + std::to_string(geteuid()) + "/");
  EXPECT_EQ(PrivateTempFolder(base.path()), expected);
  ExpectPrivateFolder(expected);
  EXPECT_EQ(PrivateTempFolder(base.path()), expected);
  // A trailing separator on the base gives the same result.
  EXPECT_EQ(PrivateTempFolder(base.path() + "/"), expected);
}

TEST(PrivateTempFolder, NeverUsesAFolderItCannotTrust) {
  std::string name = "tallowick-" + std::to_string(geteuid());
  // chmod after mkdir, so the umask cannot soften what is planted.
  auto folderWithMode = [](const std::string& p, mode_t mode) {
    // Created with no permissions, then set to the exact mode by chmod.
    return mkdir(p.c_str(), 0) == 0 && chmod(p.c_str(), mode) == 0;
  };
  struct Case {
    const char* what;
    std::function<bool(const std::string& base, const std::string& path)> plant;
  } cases[] = {
      {"open to others", [&](const std::string&, const std::string& p) { return folderWithMode(p, 0755); }},
      {"writable by all", [&](const std::string&, const std::string& p) { return folderWithMode(p, 01777); }},
      {"closed to us", [&](const std::string&, const std::string& p) { return folderWithMode(p, 0500); }},
      {"a link to a private folder",
       [&](const std::string& b, const std::string& p) {
         // The link points at a real 0700 folder, so only a check that does not follow links
         // rejects it.
         return folderWithMode(b + "/elsewhere", 0700) && symlink((b + "/elsewhere").c_str(), p.c_str()) == 0;
       }},
      {"a file", [](const std::string&, const std::string& p) { return bool(std::ofstream(p) << "x"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir base;
    std::string planted = base / name;
    ASSERT_TRUE(c.plant(base.path(), planted)) << c.what;
    struct stat before {};
    ASSERT_EQ(lstat(planted.c_str(), &before), 0) << c.what;

    std::string folder = PrivateTempFolder(base.path());
    EXPECT_NE(folder, planted + "/") << c.what;
    // The folder chosen instead starts with the planted name and a dash.
    EXPECT_EQ(folder.rfind(planted + "-", 0), 0u) << c.what << ": " << folder;
    ExpectPrivateFolder(folder);
    // The planted item must keep its mode; for the link, lstat reads the link's own mode.
    EXPECT_EQ(ModeOf(planted), before.st_mode & 07777) << c.what << ": the planted item was changed";
  }
}

TEST(PrivateTempFolder, NeverUsesAnotherUsersFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  TempDir base;
  std::string planted = base / ("tallowick-" + std::to_string(geteuid()));
  ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
  // The folder goes to another user and group, so its owner is the only thing that differs from a
  // usable one.
  ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
  std::string folder = PrivateTempFolder(base.path());
  EXPECT_NE(folder, planted + "/");
  ExpectPrivateFolder(folder);
}

TEST(PrivateTempFolder, ThrowsWhenTheBaseIsMissing) {
  TempDir dir;
  // A missing base is not created; the call throws instead.
  EXPECT_THROW(PrivateTempFolder(dir / "missing"), std::system_error);
}

}  // namespace
