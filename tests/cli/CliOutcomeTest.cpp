// What the commands say and return when not everything went well: files a
// backup could not take, archives cut short or damaged, names that would
// leave the target folder. Exit codes: 0 all done, 1 failed, 3 done with
// some files not processed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "archive/ArchiveEngine.h"
#include "platform/TextFile.h"
#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/SmallDisk.h"
#include "support/StreamArchive.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const auto Cli = testing_support::RunCli;

using testing_support::ReadWhole;
using testing_support::WriteWhole;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A file whose path runs past the system's limit, made one folder at a time.
std::string MakeLongPath(const std::string& root) {
  const std::string step(200, 'd');
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
  std::string path = root;
  while (path.size() < PATH_MAX + 100) {
    mkdirat(fd, step.c_str(), 0755);
    int next = openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    path += "/" + step;
  }
  int file = openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(write(file, "deep", 4), 4);
  close(file);
  close(fd);
  return path + "/deep.txt";
}

class CliOutcome : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data);
    ASSERT_EQ(Cli({"settings", "set", "Job0", "BackupPath", data}).code, 0);
    ASSERT_EQ(Cli({"settings", "set", "Job0", "IncludeSubdirectories", "1"}).code, 0);
  }

  std::string NewestArchive() {
    std::string newest;
    for (const auto& e : fs::directory_iterator(home.WorkingFolder() + "Backups"))
      if (e.path().string() > newest) newest = e.path().string();
    return newest;
  }

  // An archive of the given stored names and contents.
  std::string MakeArchive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string file = home.path() + "/" + name;
    testing_support::MakeStreamArchive(file, entries);
    return file;
  }

  testing_support::TempHome home;
  std::string data = home.path() + "/data";
  std::string to = home.path() + "/restored";
};

TEST_F(CliOutcome, ABackupTakesBothCaseTwinsAndNamesWhatItCouldNotTake) {
  testing_support::WriteTree(
      data, {{"A.txt", "upper"}, {"a.txt", "lower"}, {"Index.html", "Index"}, {"index.html", "index"}});
  const std::string deep = MakeLongPath(data);

  auto r = Cli({"backup", "--full"});
  EXPECT_EQ(r.code, 3) << r.out << r.err;
  // Counted is what the archive holds; the file it could not hold is named.
  EXPECT_TRUE(Has(r.out, "Files in archive : 4")) << r.out;
  EXPECT_TRUE(Has(r.err, "longer than the system's limit")) << r.err;
  EXPECT_TRUE(Has(r.err, "deep.txt")) << r.err;
  EXPECT_TRUE(Has(r.err, "1 file could not be backed up")) << r.err;

  const std::string archive = NewestArchive();
  r = Cli({"archive", "test", archive});
  EXPECT_EQ(r.code, 0) << r.err;
  // The four files and the run's record of deleted files.
  EXPECT_TRUE(Has(r.out, "5 of 5 files are intact")) << r.out;
  r = Cli({"restore", archive, "--to", to, "--mode", "0"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  const std::string back = to + data;
  EXPECT_EQ(ReadWhole(back + "/A.txt"), "upper");
  EXPECT_EQ(ReadWhole(back + "/a.txt"), "lower");
  EXPECT_EQ(ReadWhole(back + "/Index.html"), "Index");
  EXPECT_EQ(ReadWhole(back + "/index.html"), "index");
}

TEST_F(CliOutcome, CommandsGivenWhatIsNotThereFailWithAMessageAndLeaveNothingBehind) {
  testing_support::WriteTree(data, {{"a.txt", "alpha"}});
  const std::string gone = home.path() + "/gone";
  const std::string made = home.path() + "/made.HKN";
  const struct {
    std::vector<std::string> args;
    int code;
    std::string message;
  } cases[] = {
      {{"catalog", "show", "BACKUP-FULL-000001-NONE.CAT"}, 1, "no catalogued run is named BACKUP-FULL-000001-NONE.CAT"},
      {{"monitors", "add", gone}, 1, gone + ": no such folder"},
      {{"archive", "create", made, data, gone}, 1, gone + ": no such file or folder"},
      {{"archive", "create", made, data, "--cipher", "aes256"}, 2, "--cipher needs a password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const auto before = testing_support::ReadTree(home.path());
    auto r = Cli(c.args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, "tallowick-cli: " + c.message)) << r.err;
    EXPECT_EQ(testing_support::ReadTree(home.path()), before);
  }
  // With a password the cipher is taken.
  auto r = Cli({"archive", "create", made, data, "--cipher", "aes256", "--password", "pw"});
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(CliOutcome, ExtractPutsAbsoluteNamesUnderTheTargetUnlessAskedOtherwise) {
  const std::string elsewhere = home.path() + "/elsewhere";
  const std::string archive = MakeArchive("abs.HKN", {{elsewhere + "/x.txt", "x"}, {"plain.txt", "p"}});

  auto r = Cli({"archive", "extract", archive, "--to", to});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_EQ(ReadWhole(to + elsewhere + "/x.txt"), "x");
  EXPECT_EQ(ReadWhole(to + "/plain.txt"), "p");

  // Without --to, the current folder; the archive's own places only on request.
  const auto cwd = fs::current_path();
  fs::create_directories(home.path() + "/here");
  fs::current_path(home.path() + "/here");
  r = Cli({"archive", "extract", archive});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_EQ(ReadWhole(home.path() + "/here" + elsewhere + "/x.txt"), "x");
  r = Cli({"archive", "extract", archive, "--original-places"});
  fs::current_path(cwd);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadWhole(elsewhere + "/x.txt"), "x");
}

TEST_F(CliOutcome, AnArchiveCutShortIsCalledDamagedByEveryCommand) {
  const std::string archive =
      MakeArchive("cut.HKN", {{"one.txt", std::string(5000, '1')}, {"two.txt", std::string(5000, '2')}});
  fs::resize_file(archive, fs::file_size(archive) - 30);  // into the directory

  for (const auto& command : std::vector<std::vector<std::string>>{
           {"archive", "list", archive}, {"archive", "test", archive}, {"archive", "extract", archive, "--to", to}}) {
    SCOPED_TRACE(command[1]);
    auto r = Cli(command);
    EXPECT_NE(r.code, 0) << command[1];
    EXPECT_TRUE(Has(r.err, "is damaged: its directory cannot be found")) << command[1] << ": " << r.err;
    EXPECT_TRUE(Has(r.err, "finds 2 entries")) << r.err;
    EXPECT_TRUE(Has(r.err, "tallowick-cli repair")) << r.err;
  }
  // What the scan found still comes out whole.
  EXPECT_EQ(ReadWhole(to + "/two.txt"), std::string(5000, '2'));

  // An empty file is no archive either.
  WriteWhole(home.path() + "/empty.HKN", "");
  auto r = Cli({"archive", "test", home.path() + "/empty.HKN"});
  EXPECT_NE(r.code, 0);
  EXPECT_TRUE(Has(r.err, "finds 0 entries")) << r.err;

  r = Cli({"restore", archive, "--to", to, "--mode", "0"});
  EXPECT_EQ(r.code, 3) << r.out;
  EXPECT_TRUE(Has(r.out, "This archive is damaged")) << r.out;
  EXPECT_FALSE(Has(r.out, "Restore Complete.")) << r.out;
}

TEST_F(CliOutcome, ADamagedEntryIsNamedByRestoreAndKeptApartByRepair) {
  const std::string big(300'000, 'b');
  const std::string archive = MakeArchive("bad.HKN", {{"good.txt", "good"}, {"bad.bin", big}, {"last.txt", "last"}});
  {
    // One byte of bad.bin's data, well inside it.
    archive::TArchiveEngine a("Archiver");
    a.FileName = archive;
    a.OpenArchive(archive::fmShareDenyWrite);
    const auto at = a.Items()[1].localHeaderOffset + 30 + 7 + a.Items()[1].compressedSize / 2;
    a.CloseArchive();
    std::fstream f(archive, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(std::streamoff(at));
    char c = 0;
    f.get(c);
    f.seekp(std::streamoff(at));
    f.put(char(c ^ 0x55));
  }

  auto r = Cli({"restore", archive, "--to", to, "--mode", "0"});
  EXPECT_EQ(r.code, 3) << r.out;
  EXPECT_TRUE(Has(r.out, "1 of 3 files was not restored.")) << r.out;
  EXPECT_TRUE(Has(r.out, "bad.bin")) << r.out;
  EXPECT_FALSE(Has(r.out, "Restore Complete.")) << r.out;
  EXPECT_FALSE(fs::exists(to + "/bad.bin"));
  EXPECT_EQ(ReadWhole(to + "/last.txt"), "last");

  r = Cli({"archive", "test", archive});
  EXPECT_EQ(r.code, 3);
  EXPECT_TRUE(Has(r.out, "2 of 3 files are intact")) << r.out;

  // Its only block is bad: nothing of it can be read, and the repair says
  // so; the damaged archive is kept beside the repaired one.
  const std::string damaged = ReadWhole(archive);
  r = Cli({"repair", archive});
  EXPECT_EQ(r.code, 3) << r.out;
  EXPECT_TRUE(Has(r.out, "Errors were found in the Archive, and it has been repaired")) << r.out;
  EXPECT_TRUE(Has(r.out, "could not be read at all and were left out:\n  bad.bin (")) << r.out;
  EXPECT_TRUE(Has(r.out, "kept as " + archive + ".bak\n")) << r.out;
  EXPECT_EQ(ReadWhole(archive + ".bak"), damaged);
  r = Cli({"archive", "list", archive});
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(Has(r.out, "bad.bin")) << r.out;
  EXPECT_TRUE(Has(r.out, "2 files, 2 entries")) << r.out;
  r = Cli({"archive", "test", archive});
  EXPECT_EQ(r.code, 0) << r.err;
}

// A restore onto a disk that fills stops at once, says the system's words
// once, names what it did not restore, and fails.
TEST_F(CliOutcome, ARestoreOntoAFullDiskStopsAndSaysSoOnce) {
  if (!testing_support::CanMountSmallDisk()) GTEST_SKIP() << "mounting a small file system needs root";
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 12; ++i) {
    std::string content(60'000, '\0');
    unsigned x = unsigned(i) + 1;
    for (auto& c : content) c = char((x = x * 1103515245 + 12345) >> 16);  // does not compress
    entries.push_back({std::string("f").append(std::to_string(i)), content});
  }
  const std::string archive = MakeArchive("full.HKN", entries);
  fs::create_directories(to);
  const std::string output = home.path() + "/child.out";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!testing_support::MountSmallDisk(to, "256k")) _exit(100);
    auto r = Cli({"restore", archive, "--to", to, "--mode", "0"});
    WriteWhole(output, r.out + r.err);
    _exit(r.code);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string said = ReadWhole(output);
  const auto first = said.find("No space left on device");
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find("No space left on device", first + 1), std::string::npos) << said;
  EXPECT_TRUE(Has(said, "files were not restored.")) << said;
  EXPECT_FALSE(Has(said, "Restore Complete.")) << said;
  EXPECT_FALSE(Has(said, "Write to stream error")) << said;
}

// Stands for a disk that takes no new settings file: the finished temporary
// copy of the settings vanishes before it can be renamed into place.
void LoseSettingsSaves(const std::string& temp) {
  if (temp.find("tallowickbackup.ini.tmp-") != std::string::npos) unlink(temp.c_str());
}

// A change whose save failed is never reported as made.
TEST_F(CliOutcome, ASettingsSaveThatFailsFailsTheCommand) {
  fs::create_directories(home.path() + "/photos");
  platform::SetBeforeRenameHook(LoseSettingsSaves);
  const auto add = Cli({"monitors", "add", home.path() + "/photos", "--yes"});
  const auto network = Cli({"network", "setup", "--enable", "--path", home.path() + "/photos"});
  platform::SetBeforeRenameHook(nullptr);
  EXPECT_EQ(add.code, 1) << add.out;
  EXPECT_TRUE(Has(add.err, "the settings were not saved")) << add.err;
  EXPECT_EQ(network.code, 1) << network.out;
  EXPECT_TRUE(Has(network.out, "the settings were not saved")) << network.out;
  EXPECT_FALSE(Has(Cli({"monitors", "list"}).out, "photos"));
}

}  // namespace
