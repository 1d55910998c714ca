#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FileTree;
using testing_support::ReadTree;
using testing_support::WriteTree;
const auto Cli = testing_support::RunCli;

// Runs are named to the second: the next one must fall in a later second.
void NextSecond() {
  const auto now = std::chrono::system_clock::now();
  std::this_thread::sleep_until(std::chrono::ceil<std::chrono::seconds>(now) + std::chrono::milliseconds(50));
}

// "YYYY-MM-DD HH:MM:SS" of a run, read from the name the catalog lists.
std::string MomentOf(const std::string& name) {
  // ...-D-M-YYYY-H-M-S.CAT
  int d, m, y, h, mi, s;
  auto cut = name.substr(0, name.size() - 4);
  for (int i = 0; i < 6; ++i) cut = cut.substr(0, cut.rfind('-'));
  std::sscanf(name.c_str() + cut.size() + 1, "%d-%d-%d-%d-%d-%d", &d, &m, &y, &h, &mi, &s);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, mi, s);
  return text;
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  std::istringstream in(Cli({"catalog", "list", "--names"}).out);
  for (std::string line; std::getline(in, line);) names.push_back(line);
  return names;
}

class CliPointInTime : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Cli({"settings", "set", "Job0", "BackupPath", data}).code, 0);
    ASSERT_EQ(Cli({"settings", "set", "Main", "BackupType", "1"}).code, 0);
  }
  // The tree as restored under target: names stored without their root.
  FileTree Restored(const std::string& target) { return ReadTree(target + data); }

  testing_support::TempHome home;
  std::string data = home.path() + "/data";
};

// Full, then changes of every kind (edit, delete, rename, a file copied in
// with its old time kept), then a changed-files run: each moment comes back
// whole and exact, deleted files staying deleted, from the archives alone.
TEST_F(CliPointInTime, EachMomentComesBackExactlyFromTheArchivesAlone) {
  WriteTree(data, {{"a.txt", "alpha"}, {"b.txt", "beta"}, {"sub/c.txt", "gamma"}, {"gone.txt", "bye"}});
  auto full = Cli({"backup", "-q"});
  ASSERT_EQ(full.code, 0) << full.err;
  // Quiet: the one summary line and nothing else.
  EXPECT_EQ(full.out.find('\n'), full.out.size() - 1) << full.out;
  EXPECT_EQ(full.out.rfind("Backup 1 (all files): 4 files, 17 B in, ", 0), 0u) << full.out;
  const FileTree first = ReadTree(data);

  NextSecond();
  WriteTree(data, {{"a.txt", "alpha, edited"}});
  fs::remove(data + "/gone.txt");
  fs::rename(data + "/b.txt", data + "/b-renamed.txt");
  WriteTree(home.path() + "/old", {{"kept.txt", "old times"}}, 1'000'000'000);
  fs::copy_file(home.path() + "/old/kept.txt", data + "/sub/kept.txt");
  testing_support::SetModified(data + "/sub/kept.txt", 1'000'000'000);
  auto inc = Cli({"backup", "-v"});
  ASSERT_EQ(inc.code, 0) << inc.err;
  EXPECT_NE(inc.out.find("archived " + data.substr(1) + "/b-renamed.txt\n"), std::string::npos) << inc.out;
  EXPECT_NE(inc.out.find("archived " + data.substr(1) + "/sub/kept.txt\n"), std::string::npos) << inc.out;
  EXPECT_EQ(inc.out.find(".tallowick-run"), std::string::npos) << "the run's record is not a user's file";
  EXPECT_NE(inc.out.find("\nBackup 2 (changed files): "), std::string::npos) << inc.out;
  const FileTree second = ReadTree(data);

  // Each run's outcome has a line of its own in the device log.
  const auto log = Cli({"log", "show"}).out;
  EXPECT_NE(log.find("Backup 1 (all files) : BACKUP-FULL-000001-"), std::string::npos) << log;
  EXPECT_NE(log.find("Backup 2 (changed files) : BACKUP-INC-000002-"), std::string::npos) << log;

  const auto names = Names();
  ASSERT_EQ(names.size(), 2u);
  auto latest = Cli({"restore", "--latest", "--to", home.path() + "/latest"});
  ASSERT_EQ(latest.code, 0) << latest.out << latest.err;
  EXPECT_EQ(Restored(home.path() + "/latest"), second);
  EXPECT_NE(latest.out.find("Restored 4 files"), std::string::npos) << latest.out;

  // From the archives alone: the working folder and its catalog are gone.
  const std::string archives = home.path() + "/archives";
  fs::rename(home.WorkingFolder() + "Backups", archives);
  fs::remove_all(home.WorkingFolder());
  auto atFirst = Cli({"restore", "--at", MomentOf(names[0]), "--from", archives, "--to", home.path() + "/first"});
  ASSERT_EQ(atFirst.code, 0) << atFirst.out << atFirst.err;
  EXPECT_EQ(Restored(home.path() + "/first"), first);
  auto atSecond = Cli({"restore", "--at", MomentOf(names[1]), "--from", archives, "--to", home.path() + "/second"});
  ASSERT_EQ(atSecond.code, 0) << atSecond.out << atSecond.err;
  EXPECT_EQ(Restored(home.path() + "/second"), second);

  // A dry run lists and writes nothing.
  auto dry = Cli({"restore", "--latest", "--from", archives, "--to", home.path() + "/dry", "--dry-run"});
  EXPECT_EQ(dry.code, 0);
  EXPECT_NE(dry.out.find("Dry run: 4 new, 0 replaced, 0 skipped"), std::string::npos) << dry.out;
  EXPECT_FALSE(fs::exists(home.path() + "/dry"));
}

TEST_F(CliPointInTime, RefusalsSayWhy) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string says;
  } cases[] = {
      {{"restore", "--latest", "--to", "/tmp"}, 1, "the catalog lists no backup"},
      {{"restore", "--at", "2026-02-30", "--to", "/tmp"}, 2, "is not a moment"},
      {{"restore", "--at", "yesterday", "--to", "/tmp"}, 2, "is not a moment"},
      {{"restore", "--latest", "some.HKN"}, 2, "excludes"},
      {{"restore"}, 2, "name an archive"},
      {{"restore", "x.HKN", "--from", "/tmp"}, 2, "--from"},
      {{"restore", "--latest", "--from", "/no/such/folder"}, 1, "does not exist"},
  };
  for (const auto& c : cases) {
    auto r = Cli(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[1];
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
  }
  // Only changed-files runs before the moment: no full backup to start from.
  WriteTree(data, {{"a.txt", "alpha"}});
  ASSERT_EQ(Cli({"backup", "-q"}).code, 0);
  NextSecond();
  ASSERT_EQ(Cli({"backup", "--full", "-q"}).code, 0);
  const auto names = Names();
  ASSERT_EQ(names.size(), 2u);
  fs::rename(home.WorkingFolder() + "Backups/" + names[0].substr(0, names[0].size() - 4) + ".HKN",
             home.path() + "/moved.HKN");
  auto missing = Cli({"restore", "--at", MomentOf(names[0]), "--to", home.path() + "/x"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("is not in a folder on this computer"), std::string::npos) << missing.err;
  auto before = Cli({"restore", "--at", "2001-01-01", "--to", home.path() + "/x"});
  EXPECT_NE(before.err.find("no backup was made at or before that moment"), std::string::npos) << before.err;
}

// An encrypted chain takes the password scripts give; without one and
// without a terminal it is a clear error, and nothing is written.
TEST_F(CliPointInTime, EncryptedChains) {
  ASSERT_EQ(Cli({"settings", "set", "Main", "Password", "secret"}).code, 0);
  ASSERT_EQ(Cli({"settings", "set", "Main", "UseEncryption", "1"}).code, 0);
  WriteTree(data, {{"a.txt", "alpha"}, {"b.txt", "beta"}});
  ASSERT_EQ(Cli({"backup", "-q"}).code, 0);
  NextSecond();
  fs::remove(data + "/b.txt");
  WriteTree(data, {{"c.txt", "gamma"}});
  ASSERT_EQ(Cli({"backup", "-q"}).code, 0);
  ASSERT_EQ(Cli({"settings", "set", "Main", "Password", "other"}).code, 0);

  auto refused = Cli({"restore", "--latest", "--to", home.path() + "/none"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE((refused.out + refused.err).find("no terminal to ask for it on"), std::string::npos)
      << refused.out << refused.err;
  EXPECT_FALSE(fs::exists(home.path() + "/none"));

  testing_support::ScopedEnv password("TALLOWICK_PASSWORD", "secret");
  auto r = Cli({"restore", "--latest", "--to", home.path() + "/out"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Restored(home.path() + "/out"), (FileTree{{"a.txt", "alpha"}, {"c.txt", "gamma"}}));
}

}  // namespace
