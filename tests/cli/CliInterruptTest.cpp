// Ctrl+C during a long command: the program itself, interrupted as a user
// would, stops cleanly with exit code 130.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const auto Cli = testing_support::RunCli;

// Runs the program, sends SIGINT once ready() holds, and returns its exit
// code (-1 when it did not exit by itself).
int InterruptWhen(std::vector<std::string> args, const std::function<bool()>& ready) {
  args.insert(args.begin(), TALLOWICK_CLI);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HasFileIn(const std::string& folder, const std::string& suffix = {}) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && it->path().string().ends_with(suffix)) return true;
  return false;
}

class CliInterrupt : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(9);
    for (int i = 0; i < 80; ++i) {
      std::string bytes(1'000'000, '\0');
      for (auto& c : bytes) c = char(random());
      testing_support::WriteWhole(data + "/f" + std::to_string(100 + i), bytes);
    }
    ASSERT_EQ(Cli({"settings", "set", "Job0", "BackupPath", data}).code, 0);
  }

  std::string Backups() { return home.WorkingFolder() + "Backups"; }

  testing_support::TempHome home;
  std::string data = home.path() + "/data", target = home.path() + "/target";
};

// A command that ended before the signal reached it (a loaded machine) ran
// to its end, which says nothing either way: it is tried again.
int InterruptOnceReady(const std::vector<std::string>& args, const std::function<bool()>& ready,
                       const std::function<void()>& reset) {
  int code = -3;
  for (int attempt = 0; attempt < 3; ++attempt) {
    reset();
    code = InterruptWhen(args, ready);
    if (code != 0) break;
  }
  return code;
}

TEST_F(CliInterrupt, BackupRestoreAndExtractStopWithCode130) {
  // The slowest level gives the signal time to come while the archive is
  // written.
  ASSERT_EQ(Cli({"settings", "set", "Main", "CompressionLevel", "1"}).code, 0);
  EXPECT_EQ(InterruptOnceReady(
                {"backup", "--full"}, [&] { return HasFileIn(Backups(), ".partial.HKN"); },
                [&] {
                  for (const auto& e : fs::directory_iterator(Backups())) fs::remove(e.path());
                }),
            130);
  EXPECT_FALSE(HasFileIn(Backups(), ".HKN")) << "a stopped backup leaves no archive";

  ASSERT_EQ(Cli({"settings", "set", "Main", "CompressionLevel", "0"}).code, 0);
  auto r = Cli({"backup", "--full"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string archive;
  for (const auto& e : fs::directory_iterator(Backups())) archive = e.path().string();

  auto fresh = [&] { fs::remove_all(target); };
  EXPECT_EQ(InterruptOnceReady(
                {"restore", archive, "--to", target, "--mode", "0"}, [&] { return HasFileIn(target); }, fresh),
            130);
  EXPECT_EQ(InterruptOnceReady(
                {"archive", "extract", archive, "--to", target}, [&] { return HasFileIn(target); }, fresh),
            130);
  // Never a half file under a real name: what is there is whole.
  for (const auto& e : fs::recursive_directory_iterator(target))
    if (e.is_regular_file()) {
      EXPECT_EQ(e.file_size(), 1'000'000u) << e.path();
    }
}

}  // namespace
