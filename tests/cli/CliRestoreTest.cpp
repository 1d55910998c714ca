/*
 * Tests the command-line restore from end to end. SetUp writes four files with chosen contents,
 * times and modes into a data folder and points monitor Job0 at it. Backup runs a full backup and
 * finds the new archive by comparing the Backups folder before and after. Tree snapshots a folder
 * as content, whole-second mtime and permission bits for each relative path, so a restore is
 * judged by comparing two snapshots. The tests cover restoring to a chosen folder or to the
 * original places, restore modes, dry runs, refusals and the ways a password can be given.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Each call runs the CLI with the given arguments; the uses below read its exit code and its
// captured out and err texts.
const auto Cli = testing_support::RunCli;
using testing_support::WriteWhole;

// One file as a restore must bring it back. The defaulted equality compares all three fields, so a
// wrong byte, time or mode makes two trees differ.
struct FileState {
  std::string content;
  // Whole seconds only, so sub-second differences in restored times are not compared.
  std::time_t mtime;
  unsigned mode;  // permission bits
  bool operator==(const FileState&) const = default;
};

// Every regular file below root, by its path relative to root.
std::map<std::string, FileState> Tree(const std::string& root) {
  std::map<std::string, FileState> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    struct stat st {};
    stat(e.path().c_str(), &st);
    // The key leaves out the root, so trees under different roots can compare equal. The mask
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits: a
    // regular file with mode 0100444 is stored as 0444.
    files[fs::relative(e.path(), root).string()] = {testing_support::ReadWhole(e.path()), st.st_mtim.tv_sec,
                                                    unsigned(st.st_mode & 07777)};
  }
  return files;
}

class CliRestore : public ::testing::Test {
 protected:
  // The files differ in ways a faulty restore would show: one is empty and two folders deep, one
  // has a non-ASCII name and 100003 bytes, the modes 0751, 0600 and 0444 differ, and each file has
  // its own mtime.
  void SetUp() override {
    WriteWhole(data + "/a.txt", "alpha", 1'600'000'000);
    WriteWhole(data + "/sub/Größe – ñ.txt", std::string(100000, 'x') + "end", 1'500'000'000);
    WriteWhole(data + "/sub/deeper/empty", "", 1'600'000'002);
    WriteWhole(data + "/ro.txt", "read only", 1'600'000'004);
    chmod((data + "/ro.txt").c_str(), 0444);
    chmod((data + "/a.txt").c_str(), 0751);
    chmod((data + "/sub/Größe – ñ.txt").c_str(), 0600);
    // Job0 is pointed at the data folder, with subfolders included so that the two files under sub
    // are part of each backup.
    ASSERT_EQ(Cli({"settings", "set", "Job0", "BackupPath", data}).code, 0);
    ASSERT_EQ(Cli({"settings", "set", "Job0", "IncludeSubdirectories", "1"}).code, 0);
  }

  // Returns the first archive that was not in the Backups folder before the full backup. If none
  // is new, it records a failure and returns an empty string, so the caller's later commands fail
  // instead of the test stopping here.
  std::string Backup() {
    auto before = Archives();
    auto r = Cli({"backup", "--full"});
    EXPECT_EQ(r.code, 0) << r.err;
    for (const auto& a : Archives())
      if (std::find(before.begin(), before.end(), a) == before.end()) return a;
    ADD_FAILURE() << "no new archive";
    return {};
  }
  std::vector<std::string> Archives() {
    std::vector<std::string> names;
    // The Backups folder may not exist before the first backup, so its absence gives an empty list
    // instead of an exception from directory_iterator.
    if (fs::exists(home.WorkingFolder() + "Backups"))
      for (const auto& e : fs::directory_iterator(home.WorkingFolder() + "Backups")) names.push_back(e.path().string());
    return names;
  }

  testing_support::TempHome home;
  // Initialised from home, which is declared first and so is constructed first; swapping the two
  // members would read home before it exists.
  std::string data = home.path() + "/data";
};

TEST_F(CliRestore, ABackupRestoresByteForByteToAFolderAndToItsPlaces) {
  const auto original = Tree(data);
  ASSERT_EQ(original.size(), 4u);

  // Stored without the root: restored under the folder chosen.
  std::string archive = Backup();
  const std::string to = home.path() + "/restored";
  // With the default Method each path is stored without its leading slash, so the restore lands at
  // to followed by the absolute data path; that is why the check reads Tree(to + data).
  auto r = Cli({"restore", archive, "--to", to});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Files : 4, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Restore Complete."), std::string::npos) << r.out;
  EXPECT_EQ(Tree(to + data), original);

  // Without a folder there is no target.
  r = Cli({"restore", archive});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Please enter a target path"), std::string::npos) << r.out;

  // Stored with the root: back to the original places.
  ASSERT_EQ(Cli({"settings", "set", "Main", "Method", "0"}).code, 0);
  archive = Backup();
  fs::permissions(data + "/ro.txt", fs::perms::owner_write, fs::perm_options::add);
  fs::remove_all(data);
  r = Cli({"restore", archive});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("can only be restored to the original locations."), std::string::npos) << r.out;
  // The tree comparison also checks that ro.txt comes back with mode 0444.
  EXPECT_EQ(Tree(data), original);
}

TEST_F(CliRestore, OnlyModeAndRefusals) {
  std::string archive = Backup();
  const std::string to = home.path() + "/restored";
  // Names inside the archive are the absolute path without its leading slash, the form that --only
  // takes.
  const std::string stored = data.substr(1) + "/a.txt";
  WriteWhole(to + "/" + data + "/ro.txt", "mine", 1'600'000'000);

  auto r = Cli({"restore", archive, "--to", to, "--mode", "1", "--only", stored, data.substr(1) + "/ro.txt"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  auto got = Tree(to + data);
  // Only the two named files are handled: a.txt is missing at the target and is restored, while
  // ro.txt exists there and mode 1 leaves it alone.
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(got["a.txt"].content, "alpha");
  EXPECT_EQ(got["ro.txt"].content, "mine");

  // A name the archive does not hold fails the whole restore and is named on standard error.
  r = Cli({"restore", archive, "--to", to, "--only", "no/such/file"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no/such/file"), std::string::npos);

  const std::string volume = home.path() + "/X_002.HKN";
  // The copy has the same bytes as the archive, so the refusal below comes from the volume-style
  // name alone.
  fs::copy_file(archive, volume);
  r = Cli({"restore", volume, "--to", to});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("This is not the first file of the Archive. Please select the first file"), std::string::npos);

  r = Cli({"repair", archive});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("No Errors were found in the Archive."), std::string::npos) << r.out;
  // Nothing is ever written at x.hkn, so repair is given a path to no file and refuses it with
  // code 1.
  r = Cli({"repair", home.path() + "/x.hkn"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("This is not a valid Tallowick Backup! Archive. Please select a valid archive."),
            std::string::npos);
}

// Without --mode the restore takes the mode saved by the restore page;
// --mode serves one restore and leaves the saved one alone.
TEST_F(CliRestore, TheSavedModeUnlessOneIsGivenForThisRestore) {
  std::string archive = Backup();
  const std::string to = home.path() + "/restored";
  WriteWhole(to + data + "/a.txt", "mine", 1'700'000'000);
  ASSERT_EQ(Cli({"settings", "set", "Restore", "rgRestoreMode", "1"}).code, 0);

  auto r = Cli({"restore", archive, "--to", to});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  auto got = Tree(to + data);
  EXPECT_EQ(got["a.txt"].content, "mine");
  EXPECT_EQ(got["ro.txt"].content, "read only");

  // The mtime 1'700'000'000 is newer than the archive's a.txt at 1'600'000'000, yet --mode 0 still
  // replaces it, and only for this run.
  r = Cli({"restore", archive, "--to", to, "--mode", "0"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Tree(to + data)["a.txt"].content, "alpha");
  EXPECT_EQ(Cli({"settings", "get", "Restore", "rgRestoreMode"}).out, "1\n");
}

// A dry run names what would be new, replaced and skipped, and writes nothing.
TEST_F(CliRestore, ADryRunListsWhatWouldHappenAndWritesNothing) {
  std::string archive = Backup();
  const std::string to = home.path() + "/restored";
  WriteWhole(to + data + "/a.txt", "older", 1'500'000'000);                // the archive's is newer
  WriteWhole(to + data + "/ro.txt", "newer", 1'700'000'000);               // the archive's is older
  WriteWhole(to + data + "/sub/deeper/empty", "same age", 1'600'000'002);  // as old as the archive's
  const auto before = Tree(to);

  // Mode 2 replaces a file only when the archive's copy is newer: a.txt at 1'600'000'000 beats
  // 1'500'000'000, ro.txt at 1'600'000'004 loses to 1'700'000'000, and equal times on empty are
  // skipped as well.
  auto r = Cli({"restore", archive, "--to", to, "--mode", "2", "--dry-run"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("replace " + to + data + "/a.txt\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("skip    " + to + data + "/ro.txt\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("skip    " + to + data + "/sub/deeper/empty\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("new     " + to + data + "/sub/Größe – ñ.txt\n"), std::string::npos) << r.out;
  // Of the four files only the non-ASCII one is missing at the target, which gives 1 new, 1
  // replaced and 2 skipped.
  EXPECT_NE(r.out.find("Dry run: 1 new, 1 replaced, 2 skipped; nothing was written."), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Restore Complete."), std::string::npos) << r.out;
  EXPECT_EQ(Tree(to), before);

  // "Restore all files" replaces whatever is there.
  r = Cli({"restore", archive, "--to", to, "--mode", "0", "--dry-run"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Dry run: 1 new, 3 replaced, 0 skipped"), std::string::npos) << r.out;
  EXPECT_EQ(Tree(to), before);

  // Refused as the restore would be: these names need a folder.
  r = Cli({"restore", archive, "--dry-run"});
  // The dry run checks the target first, so it fails before printing any listing.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("Please enter a target path"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Dry run:"), std::string::npos) << r.out;
}

TEST_F(CliRestore, APasswordOtherThanTheSavedOne) {
  // The archive is encrypted with the password saved at backup time. The saved password is then
  // changed, so only the one given at restore time can open the archive.
  ASSERT_EQ(Cli({"settings", "set", "Main", "Password", "secret"}).code, 0);
  ASSERT_EQ(Cli({"settings", "set", "Main", "UseEncryption", "1"}).code, 0);
  std::string archive = Backup();
  ASSERT_EQ(Cli({"settings", "set", "Main", "Password", "changed"}).code, 0);
  const std::string to = home.path() + "/restored";

  auto r = Cli({"restore", archive, "--to", to, "--password", "wrong"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("The password you entered is invalid. Please re-enter."), std::string::npos) << r.out;
  // A wrong password stops the restore before anything is written under the target.
  EXPECT_FALSE(fs::exists(to + data));

  r = Cli({"restore", archive, "--to", to, "--password", "secret"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Tree(to + data), Tree(data));
}

// Scripts give the password from a file or the environment, and save one
// from standard input; --password wins over both, a file over the
// environment.
TEST_F(CliRestore, PasswordsForScripts) {
  {
    std::istringstream typed("secret\nmore lines\n");
    // The CLI reads standard input through std::cin, so swapping its buffer feeds it the typed
    // text. The old buffer goes back before any assertion can leave the block.
    auto* old = std::cin.rdbuf(typed.rdbuf());
    auto r = Cli({"settings", "set", "Main", "Password", "-"});
    std::cin.rdbuf(old);
    ASSERT_EQ(r.code, 0) << r.err;
    // npos is the largest size_t, so the sum wraps to 2 * npos only when both searches fail; the
    // password is never echoed.
    EXPECT_EQ(r.out.find("secret") + r.err.find("secret"), 2 * std::string::npos);
  }
  // Only the first line of standard input became the password.
  EXPECT_EQ(Cli({"settings", "get", "Main", "Password", "--reveal"}).out, "secret\n");
  {
    std::istringstream nothing("");
    auto* old = std::cin.rdbuf(nothing.rdbuf());
    auto r = Cli({"settings", "set", "Main", "Password", "-"});
    std::cin.rdbuf(old);
    // Empty input is refused with code 1, and the saved password stays as it was.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Cli({"settings", "get", "Main", "Password", "--reveal"}).out, "secret\n");
  }
  ASSERT_EQ(Cli({"settings", "set", "Main", "UseEncryption", "1"}).code, 0);
  std::string archive = Backup();
  ASSERT_EQ(Cli({"settings", "set", "Main", "Password", "changed"}).code, 0);
  const std::string right = home.path() + "/right", wrong = home.path() + "/wrong";
  // Only the first line of the file counts, without its CR LF ending. The saved password is now a
  // different one, so a restore succeeds only through the password given.
  WriteWhole(right, "secret\r\nsecond line\n");
  WriteWhole(wrong, "changed\n");

  // Expected exit codes: a password file beats the environment, --password beats the environment,
  // and a wrong or missing file fails without falling back to the environment. A password file
  // given together with --password is a usage error, code 2.
  struct Case {
    std::vector<std::string> options;
    std::optional<std::string> environment;
    int code;
  } cases[] = {
      {{"--password-file", right}, std::nullopt, 0},
      {{}, "secret", 0},
      {{}, "wrong", 1},
      {{"--password", "secret"}, "wrong", 0},
      {{"--password-file", wrong}, "secret", 1},
      {{"--password-file", right, "--password", "secret"}, std::nullopt, 2},
      {{"--password-file", home.path() + "/missing"}, "secret", 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    // The environment variable is set for each case through ScopedEnv, which lives for one loop
    // pass.
    testing_support::ScopedEnv env("TALLOWICK_PASSWORD", c.environment);
    // Each case restores into its own folder, so files restored by an earlier case cannot make a
    // later check pass.
    const std::string to = home.path() + "/restored" + std::to_string(n++);
    std::vector<std::string> args{"restore", archive, "--to", to};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = Cli(args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    if (c.code == 0) {
      EXPECT_EQ(Tree(to + data), Tree(data));
    }
    EXPECT_EQ(r.out.find("secret") + r.err.find("secret"), 2 * std::string::npos);
  }
  // Repair of the encrypted archive also takes its password from the environment.
  testing_support::ScopedEnv env("TALLOWICK_PASSWORD", "secret");
  auto r = Cli({"repair", archive});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
}

}  // namespace
