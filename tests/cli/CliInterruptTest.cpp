// Ctrl+C during a long command: the program itself, interrupted as a user
// would, stops cleanly with exit code 130.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/Interrupt.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const auto Cli = testing_support::RunCli;

int InterruptWhen(std::vector<std::string> args, const std::function<bool()>& ready) {
  return testing_support::InterruptWhen(TALLOWICK_CLI, std::move(args), ready);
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
