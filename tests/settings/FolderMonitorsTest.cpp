/*
 * Tests folder monitors, which are records kept in numbered Job sections of a sealed settings file
 * and handled through FolderMonitors and the job form helpers. Each fixture test builds records
 * with Put, then drives Save, Delete, Copy and Paste, or AddFromSource against a scripted port
 * that records every dialog and answers queued questions. Whole sections are then compared through
 * Section. "Main"/"Jobs" holds the highest monitor number rather than a count: after Put(0) and
 * Put(1) it reads 1. The last two tests check the folder-type controls and how standard-folder
 * positions resolve through an in-memory registry and the system one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/Paths.h"
#include "settings/FolderMonitors.h"
#include "settings/KeyTable.h"
#include "settings/Passphrases.h"
#include "settings/StandardFolders.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/Transcript.h"

using namespace settings;
using platform::Answer;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

// Fixture shared by the monitor tests; ini, port and monitors are rebuilt for every test on a
// fresh temporary folder.
class FolderMonitorsTest : public testing::Test {
 protected:
  // Writes monitor n as a complete record and makes it the last one.
  void Put(int n, const std::string& description, const std::string& folder, int fileCount = 7) {
    // The fields follow n so neighbouring records differ: n = 0 gives JobType 0,
    // DefaultFolderIndex 3, IncludeSubdirectories 0, Active 1, while n = 1 gives 1, 4, 1, 0.
    MonitorRecord r;
    r.description = description;
    r.jobType = n % 2;
    r.defaultFolderIndex = n + 3;
    r.backupPath = folder;
    r.includeSubdirectories = n % 2;
    r.active = 1 - n % 2;
    r.fileCount = fileCount;
    WriteMonitor(ini, n, r, true);
    // Jobs is set to n after the record, so calling Put for 0, 1, 2 in that order leaves Jobs at
    // 2.
    ini.WriteInteger("Main", "Jobs", n);
  }
  // Every key of the section as stored, to compare records whole.
  std::map<std::string, std::string> Section(int n) {
    std::map<std::string, std::string> keys;
    // Only keys that ReadSection lists are read, so the map holds exactly the stored keys and a
    // missing key shows up as a map difference.
    for (const auto& k : ini.ReadSection(sections::Job(n))) keys[k] = ini.ReadString(sections::Job(n), k, "<none>");
    return keys;
  }
  std::vector<std::string> Messages() const { return testing_support::Transcript(port); }
  FileCounter Counter(std::uint64_t count) {
    // The callback ignores the folder's contents, logs each folder it is asked about in counted
    // and always returns count, so a test can check both the stored FileCount and whether counting
    // happened.
    return [this, count](const std::string& folder) {
      counted.push_back(folder);
      return count;
    };
  }

  TempDir dir;
  // Members are built in declaration order: dir must exist before ini opens a file in it, and ini
  // and port before monitors, which is constructed on both.
  TSECURITYINI ini{dir / "tallowickbackup.ini", ProgramPassphrases};
  platform::ScriptedPort port;
  FolderMonitors monitors{ini, port};
  std::vector<std::string> counted;
};

// Each refused save shows exactly one untitled message. An empty description is reported before an
// empty folder, and a duplicate folder names the monitor that already holds it.
TEST_F(FolderMonitorsTest, SaveRefusesWithTheDialogsMessagesAndWritesNothing) {
  Put(0, "Docs", "/data/Docs");
  Put(1, "Mail", "/data/Mail");
  const std::string dup =
      "You are already backing up this folder under the \"Mail\" Monitor. Please cancel or select another folder";
  struct Case {
    const char* description;
    const char* folder;
    std::string message;
  } cases[] = {
      {"", "/data/new", "Please enter a Job description"},
      {"", "", "Please enter a Job description"},
      {"New", "", "The Folder to backup has not been selected. Please select a folder"},
      {"New", "/data/Mail", dup},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("description \"") + c.description + "\", folder \"" + c.folder + "\"");
    // A fresh port and FolderMonitors per case keep each case's single message apart from the
    // others, while all cases share the one ini.
    platform::ScriptedPort casePort;
    FolderMonitors m(ini, casePort);
    JobFormFields f;
    f.description = c.description;
    f.folder = c.folder;
    EXPECT_FALSE(m.Save(m.BeginAdd(), f, Counter(1))) << c.message;
    ASSERT_EQ(casePort.Records().size(), 1u);
    EXPECT_EQ(casePort.Records()[0].kind, "message");
    EXPECT_EQ(casePort.Records()[0].title, "");
    EXPECT_EQ(casePort.Records()[0].text, c.message);
  }
  // Jobs is still 1 and Job2 was never created, so no refused case wrote anything. The empty
  // counted log shows that counting only happens once checks pass.
  EXPECT_EQ(monitors.Jobs(), 1);
  EXPECT_FALSE(ini.SectionExists("Job2"));
  EXPECT_TRUE(counted.empty());
}

// The duplicate test is a plain string comparison: "/data/docs" (other case) and "/data/Docs/"
// (trailing slash) are both new folders. Each save appends one monitor, so Jobs goes from 0 to 2.
TEST_F(FolderMonitorsTest, DuplicateCheckComparesFoldersExactly) {
  Put(0, "Docs", "/data/Docs");
  JobFormFields f;
  f.description = "Other case";
  f.folder = "/data/docs";
  EXPECT_TRUE(monitors.Save(monitors.BeginAdd(), f, Counter(0)));
  f.folder = "/data/Docs/";
  EXPECT_TRUE(monitors.Save(monitors.BeginAdd(), f, Counter(0)));
  EXPECT_EQ(monitors.Jobs(), 2);

  // AddFromSource refuses the exact duplicate with nullopt and no dialog. For an accepted folder
  // it returns the new number, here Jobs 2 + 1 = 3. The empty port shows that neither path asked
  // anything.
  EXPECT_EQ(monitors.AddFromSource("Mail", "/data/Docs", true, Counter(0)), std::nullopt);
  EXPECT_EQ(monitors.AddFromSource("Mail", "/DATA/Docs", true, Counter(0)), 3);
  EXPECT_TRUE(port.Records().empty());

  // Editing keeps its folder and may even share another monitor's.
  JobFormFields edit = monitors.LoadForEdit(1);
  edit.folder = "/data/Docs";
  EXPECT_TRUE(monitors.Save(monitors.BeginEdit(1), edit, Counter(0)));
  EXPECT_EQ(monitors.Jobs(), 3);
}

// BeginAdd starts a New form for number Jobs + 1; with only monitor 0 present that is 1.
TEST_F(FolderMonitorsTest, SaveWritesTheRecordAndTheCountOfTheWholeFolder) {
  Put(0, "Docs", "/data/Docs");
  const JobFormState state = monitors.BeginAdd();
  EXPECT_EQ(state.mode, JobFormMode::New);
  EXPECT_EQ(state.monitor, 1);
  JobFormFields f;
  f.description = "Projects";
  // Folder type 1 is a folder the user picks; SelectFolderType comes before the explicit
  // includeSubdirectories = false so the later assignment is the one saved.
  SelectFolderType(f, 1);
  f.folder = "/data/Projects";
  f.includeSubdirectories = false;
  f.active = true;
  // The counter must be asked once, for the chosen folder. The saved section then has exactly
  // seven keys: DefaultFolderIndex -1 for this folder type and FileCount 42 from the counter.
  ASSERT_TRUE(monitors.Save(state, f, Counter(42)));
  EXPECT_EQ(monitors.Jobs(), 1);
  EXPECT_EQ(counted, std::vector<std::string>{"/data/Projects"});
  EXPECT_EQ(Section(1), (std::map<std::string, std::string>{{"Description", "Projects"},
                                                            {"JobType", "1"},
                                                            {"DefaultFolderIndex", "-1"},
                                                            {"BackupPath", "/data/Projects"},
                                                            {"IncludeSubdirectories", "0"},
                                                            {"Active", "1"},
                                                            {"FileCount", "42"}}));

  // Editing writes back to the same number and leaves Jobs alone.
  JobFormFields edit = monitors.LoadForEdit(1);
  edit.description = "Projects 2";
  edit.active = false;
  // An edit counts the folder again, so FileCount becomes the new 5 rather than keeping 42.
  ASSERT_TRUE(monitors.Save(monitors.BeginEdit(1), edit, Counter(5)));
  EXPECT_EQ(monitors.Jobs(), 1);
  EXPECT_EQ(ini.ReadString("Job1", "Description", ""), "Projects 2");
  EXPECT_EQ(ini.ReadString("Job1", "Active", ""), "0");
  EXPECT_EQ(ini.ReadString("Job1", "FileCount", ""), "5");
}

// The record lacks DefaultFolderIndex and Active, so LoadForEdit has to supply the form's defaults
// for both.
TEST_F(FolderMonitorsTest, EditLoadsTheRecordWithTheDialogsDefaults) {
  ini.WriteString("Job0", "Description", "Bare");
  ini.WriteInteger("Job0", "JobType", 1);
  ini.WriteString("Job0", "BackupPath", "/x");
  ini.WriteInteger("Job0", "IncludeSubdirectories", 0);
  JobFormFields f = monitors.LoadForEdit(0);
  EXPECT_EQ(f.description, "Bare");
  EXPECT_EQ(f.folderType, 1);
  EXPECT_EQ(f.folderIndex, 0);  // missing: the list's first entry
  EXPECT_EQ(f.folder, "/x");
  // The choice ticks the box, but the stored 0 wins.
  EXPECT_FALSE(f.includeSubdirectories);
  EXPECT_FALSE(f.active);
}

// Delete asks first, then fills the gap with the last record. Deleting 0 of {A, B, C} copies C's
// section into Job0, leaves Job1 as B, erases Job2 and drops Jobs from 2 to 1.
TEST_F(FolderMonitorsTest, DeletingTheFirstOfThreeMovesTheLastIntoItsPlace) {
  Put(0, "A", "/a", 1);
  Put(1, "B", "/b", 2);
  Put(2, "C", "/c", 3);
  const auto b = Section(1), c = Section(2);
  port.QueueAnswer(Answer::Ok);
  ASSERT_TRUE(monitors.Delete(0));
  // Transcript flattens each port record into one string; a single "ask" with title "Warning!" is
  // expected.
  EXPECT_EQ(Messages(),
            std::vector<std::string>{
                "ask|Warning!|You are about to delete this Monitor. Are you sure that you want to do this?"});
  EXPECT_EQ(monitors.Jobs(), 1);
  EXPECT_EQ(Section(0), c);
  EXPECT_EQ(Section(1), b);
  EXPECT_FALSE(ini.SectionExists("Job2"));
}

// When the deleted record is already the last one, nothing has to move: Job2 goes and Job0 and
// Job1 keep every key.
TEST_F(FolderMonitorsTest, DeletingTheLastOfSeveralChangesNoOtherRecord) {
  Put(0, "A", "/a");
  Put(1, "B", "/b");
  Put(2, "C", "/c");
  const auto a = Section(0), b = Section(1);
  port.QueueAnswer(Answer::Ok);
  ASSERT_TRUE(monitors.Delete(2));
  EXPECT_EQ(monitors.Jobs(), 1);
  EXPECT_EQ(Section(0), a);
  EXPECT_EQ(Section(1), b);
  EXPECT_FALSE(ini.SectionExists("Job2"));
}

// With a single monitor, Job0 is not erased but reset to an empty record with Active 1 and
// FileCount 0, and Jobs falls to 0.
TEST_F(FolderMonitorsTest, DeletingTheOnlyMonitorLeavesAnEmptyRecord) {
  Put(0, "A", "/a");
  port.QueueAnswer(Answer::Ok);
  ASSERT_TRUE(monitors.Delete(0));
  EXPECT_EQ(monitors.Jobs(), 0);
  EXPECT_EQ(Section(0), (std::map<std::string, std::string>{{"Description", ""},
                                                            {"JobType", "0"},
                                                            {"DefaultFolderIndex", "-1"},
                                                            {"BackupPath", ""},
                                                            {"IncludeSubdirectories", "0"},
                                                            {"Active", "1"},
                                                            {"FileCount", "0"}}));
  EXPECT_FALSE(ini.SectionExists("Job1"));
}

// Each Delete call uses one queued answer. Both Cancel and No must leave Jobs at 1 and Job0's
// description unchanged.
TEST_F(FolderMonitorsTest, DeleteDoesNothingUnlessConfirmedWithOk) {
  Put(0, "A", "/a");
  Put(1, "B", "/b");
  for (Answer answer : {Answer::Cancel, Answer::No}) {
    port.QueueAnswer(answer);
    EXPECT_FALSE(monitors.Delete(0)) << (answer == Answer::Cancel ? "Cancel" : "No");
  }
  EXPECT_EQ(monitors.Jobs(), 1);
  EXPECT_EQ(ini.ReadString("Job0", "Description", ""), "A");
}

// With nothing copied, PasteEnabled is false, yet Paste still copies monitor 0. It writes to
// number Jobs + 1 = 2 with "Copy of " before the description.
TEST_F(FolderMonitorsTest, PasteWithoutACopyCopiesMonitorZero) {
  Put(0, "A", "/a");
  Put(1, "B", "/b");
  EXPECT_FALSE(monitors.PasteEnabled());
  EXPECT_EQ(monitors.Paste(), 2);
  EXPECT_EQ(monitors.Jobs(), 2);
  EXPECT_EQ(ini.ReadString("Job2", "Description", ""), "Copy of A");
  EXPECT_EQ(ini.ReadString("Job2", "BackupPath", ""), "/a");
}

// The paste keeps every key of monitor 1 except FileCount, including its folder, which is already
// in use.
TEST_F(FolderMonitorsTest, PasteCopiesTheRecordButNotItsCount) {
  Put(0, "A", "/a");
  Put(1, "B", "/b", 99);
  monitors.Copy(1);
  EXPECT_TRUE(monitors.PasteEnabled());
  // The same folder again: pasting makes no duplicate check.
  EXPECT_EQ(monitors.Paste(), 2);
  auto expected = Section(1);
  expected.erase("FileCount");
  expected["Description"] = "Copy of B";
  EXPECT_EQ(Section(2), expected);

  // A source without the numbers gets the paste's own defaults.
  ini.EraseSection("Job0");
  ini.WriteString("Job0", "Description", "Bare");
  monitors.Copy(0);
  EXPECT_EQ(monitors.Paste(), 3);
  EXPECT_EQ(Section(3), (std::map<std::string, std::string>{{"Description", "Copy of Bare"},
                                                            {"JobType", "0"},
                                                            {"DefaultFolderIndex", "0"},
                                                            {"BackupPath", ""},
                                                            {"IncludeSubdirectories", "0"},
                                                            {"Active", "0"}}));
  // Neither copy nor paste shows any dialog.
  EXPECT_TRUE(port.Records().empty());
}

TEST_F(FolderMonitorsTest, AddFromSourceWritesAnOwnFolderMonitor) {
  Put(0, "A", "/a");
  // The returned number is Jobs + 1 = 1. The source's folder is counted once, and the record is
  // written as folder type 1 with index -1 and Active 1, while IncludeSubdirectories follows the
  // false argument.
  EXPECT_EQ(monitors.AddFromSource("Mail store", "/home/u/.mail", false, Counter(12)), 1);
  EXPECT_EQ(monitors.Jobs(), 1);
  EXPECT_EQ(counted, std::vector<std::string>{"/home/u/.mail"});
  EXPECT_EQ(Section(1), (std::map<std::string, std::string>{{"Description", "Mail store"},
                                                            {"JobType", "1"},
                                                            {"DefaultFolderIndex", "-1"},
                                                            {"BackupPath", "/home/u/.mail"},
                                                            {"IncludeSubdirectories", "0"},
                                                            {"Active", "1"},
                                                            {"FileCount", "12"}}));
}

// Type 0 enables only the standard-folder list; type 1 enables the editable folder and its button
// instead.
TEST(JobForm, FolderTypeAndStandardFolderPicks) {
  EXPECT_TRUE(ControlsForFolderType(0).folderListEnabled);
  EXPECT_FALSE(ControlsForFolderType(0).folderEditable);
  EXPECT_FALSE(ControlsForFolderType(0).folderButtonEnabled);
  EXPECT_FALSE(ControlsForFolderType(1).folderListEnabled);
  EXPECT_TRUE(ControlsForFolderType(1).folderEditable);
  EXPECT_TRUE(ControlsForFolderType(1).folderButtonEnabled);

  JobFormFields f;
  f.includeSubdirectories = false;
  // Choosing type 0 ticks includeSubdirectories even though it was false.
  SelectFolderType(f, 0);
  EXPECT_TRUE(f.includeSubdirectories);

  platform::MemoryRegistry reg;
  reg.Set(platform::RegistryRoot::LocalMachine, platform::CurrentVersionKey, "ProgramFilesDir", "/opt");
  f.description = "typed by the user";
  // Picking position 1 replaces the typed description with the list entry's name, and replaces the
  // folder with the path the registry gives for ProgramFilesDir.
  PickStandardFolder(f, 1, reg);
  EXPECT_EQ(f.description, "Windows Program Files");
  EXPECT_EQ(f.folder, "/opt");
  EXPECT_EQ(f.folderIndex, 1);
}

TEST(StandardFolders, PositionsResolveThroughThePlatform) {
  TempDir dir;
  // HOME and XDG_CONFIG_HOME point into the temp folder, and XDG_DATA_HOME and XDG_CACHE_HOME are
  // given nullopt, which is why the expected data and cache paths sit under HOME. user-dirs.dirs
  // supplies the desktop and templates folders.
  ScopedEnv home("HOME", dir / "home");
  ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
  ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  testing_support::WriteWhole(dir / "config/user-dirs.dirs",
                              "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                              "XDG_TEMPLATES_DIR=\"$HOME/Modeles\"\n");
  const std::string h = dir / "home";

  // Only the fake registry has ProgramFilesDir and CommonFilesDir. The withSystem column expects
  // "" for positions 1 and 22.
  platform::MemoryRegistry fake;
  fake.Set(platform::RegistryRoot::LocalMachine, platform::CurrentVersionKey, "ProgramFilesDir", "/opt");
  fake.Set(platform::RegistryRoot::LocalMachine, platform::CurrentVersionKey, "CommonFilesDir", "/usr/share");
  platform::SystemRegistry system;

  // The list holds 29 entries while OfferedStandardFolderCount is 28.
  ASSERT_EQ(StandardFolders().size(), 29u);
  EXPECT_EQ(OfferedStandardFolderCount, 28);
  struct Case {
    int position;
    std::string name, withFake, withSystem;
  } cases[] = {
      {0, "Current Directory", std::filesystem::current_path().string(), std::filesystem::current_path().string()},
      {1, "Windows Program Files", "/opt", ""},
      {2, "Windows folder", "", ""},
      {3, "Windows System", "", ""},
      {4, "Windows Temp", platform::UserTempFolder(), platform::UserTempFolder()},
      {5, "Windows Desktop", h + "/Bureau", h + "/Bureau"},
      {6, "Program Groups", h + "/.local/share/applications", h + "/.local/share/applications"},
      {7, "My Documents", h + "/Documents", h + "/Documents"},
      {8, "My Favorites", "", ""},
      {9, "Startup Folder", dir / "config/autostart", dir / "config/autostart"},
      {13, "Desktop", h + "/Bureau", h + "/Bureau"},
      {15, "Fonts", h + "/.local/share/fonts", h + "/.local/share/fonts"},
      {16, "Application-specific data", dir / "config", dir / "config"},
      {18, "Document templates", h + "/Modeles", h + "/Modeles"},
      {19, "Temporary Internet files", h + "/.cache", h + "/.cache"},
      {22, "Windows Common Files directory", "/usr/share", ""},
      {27, "Common Desktop items", "", ""},
      {28, "Common Favorite items", "", ""},
      {29, "", "", ""},
      {-1, "", "", ""},
  };
  for (const auto& c : cases) {
    // Names are checked only for positions inside the list. Positions 29 and -1 must still resolve
    // to an empty path without failing.
    if (c.position >= 0 && c.position < 29) {
      EXPECT_EQ(StandardFolders()[std::size_t(c.position)].name, c.name) << c.position;
    }
    EXPECT_EQ(ResolveStandardFolder(c.position, fake), c.withFake) << c.position;
    EXPECT_EQ(ResolveStandardFolder(c.position, system), c.withSystem) << c.position;
  }
}

}  // namespace
