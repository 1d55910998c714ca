/*
 * Tests the monitor commands (add, copy, paste, delete, count, list) and the yes/no confirmation
 * around delete and other commands. Most tests call the CLI directly through Cli, but the prompt
 * tests use RunOnTerminal, which forks the CLI into a session of its own, either with a pseudo
 * terminal holding the typed answer or with no terminal at all. It returns what the child drew on
 * that terminal, its error text and its exit code. TableRows splits the "monitors list" output
 * into cells so rows can be compared exactly. The CliMonitorPrompts fixture gives each test a
 * temporary home with one monitor, Data, and DataListed checks whether Data is still there.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>

#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

const auto Cli = testing_support::RunCli;

struct TerminalRun {
  int code;
  std::string screen, err;
};

// Runs the CLI in a child of its own session: with a fresh pseudo terminal
// as its controlling terminal and `typed` waiting on it, or, without
// `typed`, with no terminal at all, as under cron or a service.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, std::optional<std::string> typed) {
  int master = -1;
  std::string slave;
  if (typed) {
    // O_NOCTTY keeps the master side from becoming the test process's own controlling terminal.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slave = ptsname(master);
  }
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // A new session drops the test's terminal, so with no `typed` the child really has none, and
    // with one the pty opened next becomes its terminal.
    setsid();
    if (typed && open(slave.c_str(), O_RDWR) < 0) _exit(99);  // the first terminal opened becomes the controlling one
    auto r = testing_support::RunCli(args);
    (void)!write(pipeFds[1], r.err.data(), r.err.size());
    _exit(r.code);
  }
  // The parent closes its write end so that the read at 154 sees end of file once the child exits.
  close(pipeFds[1]);
  TerminalRun run{-1, {}, {}};
  char buf[4096];
  if (typed) {
    (void)!write(master, typed->data(), typed->size());
    // The answer is written before any reading; the loop ends when the child's last handle on the
    // slave closes, because read on the master then stops returning data.
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) run.screen.append(buf, std::size_t(n));
    close(master);
  }
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) run.err.append(buf, std::size_t(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal reports -1; 99 means it could not open the pty.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The rows of "monitors list", each split at its column gaps.
std::vector<std::vector<std::string>> TableRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  static const std::regex gap("  +");
  for (std::string line; std::getline(in, line);)
    rows.push_back({std::sregex_token_iterator(line.begin(), line.end(), gap, -1), std::sregex_token_iterator()});
  return rows;
}

class CliMonitorPrompts : public ::testing::Test {
 protected:
  void SetUp() override {
    data = home.path() + "/data";
    testing_support::WriteTree(data, {{"a", "12345"}});
    ASSERT_EQ(Cli({"monitors", "add", data, "--name", "Data"}).code, 0);
  }
  // The two spaces are a column gap, so the match needs a cell that ends in "Data".
  bool DataListed() { return Cli({"monitors", "list"}).out.find("Data  ") != std::string::npos; }

  testing_support::TempHome home;
  std::string data;
};

TEST(CliMonitors, AddCopyPasteDeleteShowTheListAsTheWindowDoes) {
  testing_support::TempHome home;
  const std::string data = home.path() + "/data";
  testing_support::WriteTree(data, {{"a", "12345"}, {"sub/b", "67"}});

  auto added = Cli({"monitors", "add", data, "--name", "Data"});
  ASSERT_EQ(added.code, 0);
  // The header is 58 characters plus its newline, hence 59.
  EXPECT_EQ(added.out.substr(0, 59), "Monitor Description\tNumber of Backup files in this Monitor\n");
  // Data counts 2 files, a and sub/b, because subfolders are taken unless --no-subfolders is
  // given.
  EXPECT_NE(added.out.find("\nData\t2\n"), std::string::npos);
  EXPECT_EQ(Cli({"monitors", "add", data, "--name", "Twice"}).code, 1);  // the same folder
  EXPECT_EQ(Cli({"monitors", "add", data + "/sub", "--name", "Top", "--no-subfolders"}).code, 0);

  ASSERT_EQ(Cli({"monitors", "copy", "1"}).code, 0);
  auto pasted = Cli({"monitors", "paste"});
  EXPECT_NE(pasted.out.find("\nCopy of Data\t2\n"), std::string::npos);

  EXPECT_EQ(Cli({"monitors", "delete", "0", "--no"}).code, 1);
  auto deleted = Cli({"monitors", "delete", "0", "--yes"});
  // The last monitor takes the deleted one's place.
  EXPECT_EQ(deleted.out,
            "Monitor Description\tNumber of Backup files in this Monitor\nCopy of Data\t2\nData\t2\nTop\t1\n"
            "Files: 2\tSize: 7 bytes\n");
  // Files under several monitors are counted once: a (5 bytes) plus sub/b (2 bytes) gives 2 files
  // and 7 bytes.
  EXPECT_EQ(Cli({"monitors", "count"}).out, "2 files, 7 bytes\n");

  auto listed = Cli({"monitors", "list"});
  ASSERT_EQ(listed.code, 0);
  auto rows = TableRows(listed.out);
  // One header row, three monitors and the totals line.
  ASSERT_EQ(rows.size(), 5u) << listed.out;
  EXPECT_EQ(rows[0], (std::vector<std::string>{"No.", "Monitor Description", "Folder", "Sub-folders",
                                               "Number of Backup files in this Monitor"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"0", "Copy of Data", data, "yes", "2"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"1", "Data", data, "yes", "2"}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"2", "Top", data + "/sub", "no", "1"}));
  EXPECT_EQ(rows[4], (std::vector<std::string>{"Files: 2\tSize: 7 bytes"}));
  // The columns line up: each header starts where its values do.
  std::istringstream in(listed.out);
  std::string header, first;
  std::getline(in, header);
  std::getline(in, first);
  // The column starts line up when "Folder" in the header sits at the same offset as the path in
  // the first row.
  EXPECT_EQ(header.find("Folder"), first.find(data));
}

TEST_F(CliMonitorPrompts, DeleteNamesTheMonitorAndTakesTheAnswerTyped) {
  struct Case {
    std::string typed;
    int code;
    bool kept;
  } cases[] = {{"y\n", 0, false}, {"yes\n", 0, false}, {"OK\n", 0, false},
               {"n\n", 1, true},  {"No\n", 1, true},   {"c\n", 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A case that deleted Data re-adds it, so every case starts from the same list.
    if (!DataListed()) {
      ASSERT_EQ(Cli({"monitors", "add", data, "--name", "Data"}).code, 0);
    }
    auto r = RunOnTerminal({"monitors", "delete", "1"}, c.typed);
    EXPECT_EQ(r.code, c.code) << r.err;
    // The terminal's output processing turns the prompt's line feed into CR LF, so the screen
    // holds "\r\n".
    EXPECT_NE(r.screen.find("Warning!: You are about to delete this Monitor. Are you sure that you want to do this?"
                            "\r\nDelete monitor 1 'Data' (" +
                            data + ")? [o=OK, c=Cancel]"),
              std::string::npos)
        << r.screen;
    EXPECT_EQ(DataListed(), c.kept);
  }
}

TEST_F(CliMonitorPrompts, WithoutATerminalNothingIsDeletedAndItSaysWhy) {
  auto r = RunOnTerminal({"monitors", "delete", "1"}, std::nullopt);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "tallowick-cli: not deleted: no terminal; pass --yes\n");
  EXPECT_TRUE(DataListed());
}

TEST_F(CliMonitorPrompts, YesWithNoIsAUsageErrorOnEveryCommandThatHasBoth) {
  const std::vector<std::vector<std::string>> commands = {
      {"monitors", "delete", "1"},
      {"monitors", "add", data},
      {"archive", "list", "a.zip"},
      {"archive", "extract", "a.zip"},
      {"backup"},
      {"schedule"},
      {"restore", "a.HKN"},
      {"log", "clear"},
      {"settings", "restore-backup"},
  };
  // Each entry is copied, so appending the two flags leaves `commands` unchanged.
  for (auto args : commands) {
    args.push_back("--yes");
    args.push_back("--no");
    SCOPED_TRACE(args[0] + " " + args[1]);
    auto r = Cli(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--yes excludes --no"), std::string::npos) << r.err;
  }
  // Every one of these calls was refused as a usage error, so Data is still listed.
  EXPECT_TRUE(DataListed());
  EXPECT_EQ(Cli({"archive", "list"}).code, 2);  // any other usage error too
}

}  // namespace
