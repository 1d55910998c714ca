// One long operation at a time across threads, and stopping a backup and a
// restore midway through their stop tokens.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <random>
#include <set>
#include <stop_token>
#include <thread>

#include "engine/BackupRun.h"
#include "engine/Catalog.h"
#include "engine/Operation.h"
#include "engine/ProgramCore.h"
#include "platform/TextFile.h"
#include "platform/UserPort.h"
#include "restore/RepairForm.h"
#include "restore/RestorePage.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A port that calls back on every status line the operation shows, from
// the operation's own thread.
class WatchingPort : public platform::ScriptedPort {
 public:
  std::function<void(std::string_view)> onStatus;
  void SetStatus(std::string_view text) override {
    ScriptedPort::SetStatus(text);
    if (onStatus) onStatus(text);
  }
};

// Asks for a stop when the operation's status names f1010, and keeps the
// other files it names after that.
struct StopAtFile {
  StopAtFile(WatchingPort& watched, std::string prefix) : port(watched) {
    port.onStatus = [this, prefix](std::string_view text) {
      if (!text.starts_with(prefix)) return;
      if (stop.stop_requested()) {
        if (!text.ends_with("f1010")) after.insert(std::string(text));
      } else if (text.ends_with("f1010")) {
        asked = Clock::now();
        stop.request_stop();
      }
    };
  }
  ~StopAtFile() { port.onStatus = nullptr; }
  StopAtFile(const StopAtFile&) = delete;
  StopAtFile& operator=(const StopAtFile&) = delete;

  WatchingPort& port;
  std::stop_source stop;
  std::set<std::string> after;
  Clock::time_point asked;
};

class OperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core.Start();
    std::mt19937 random(3);
    // Incompressible, so each file costs real work.
    for (int i = 0; i < 120; ++i) {
      std::string bytes(200'000, '\0');
      for (auto& c : bytes) c = char(random());
      testing_support::WriteWhole(data + "/f" + std::to_string(1000 + i), bytes);
    }
    fs::create_directories(dest);
    auto& ini = core.Settings();
    ini.WriteString("Job0", "BackupPath", data);
    ini.WriteString("Main", "BackupPath", dest);
  }

  std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder))
      for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) names.push_back(e.path().string());
    return names;
  }

  bool Said(const std::string& text) {
    for (const auto& r : port.Records())
      if (r.kind == "message" && r.text == text) return true;
    return false;
  }

  std::string Backup() {
    engine::TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port);
    EXPECT_TRUE(run.RunBackup(0));
    auto archives = Entries(dest);
    return archives.empty() ? std::string() : archives.front();
  }

  restore::TRestorePage Page() {
    return restore::TRestorePage({port, core.Settings(), core.WorkingFolder(), {}, nullptr});
  }

  testing_support::TempHome home;
  WatchingPort port;
  engine::TProgramCore core{port, {}};
  std::string data = home.path() + "/data", dest = home.path() + "/dest", target = home.path() + "/target";
};

TEST_F(OperationTest, ASecondOperationOnAnotherThreadIsRefused) {
  const std::string archive = Backup();
  ASSERT_FALSE(archive.empty());

  // A backup held still in its archiving phase on a thread of its own.
  std::latch archiving(1), release(1);
  std::atomic<bool> held = false;
  port.onStatus = [&](std::string_view text) {
    if (text.starts_with("Starting Encryption") && !held.exchange(true)) {
      archiving.count_down();
      release.wait();
    }
  };
  auto backup = std::async(std::launch::async, [&] {
    engine::TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port);
    return run.RunBackup(0);
  });
  archiving.wait();
  EXPECT_EQ(engine::Operation::Running(), engine::Operation::Backup);

  auto page = Page();
  ASSERT_TRUE(page.ListArchive(archive));
  page.edPath = target;
  EXPECT_FALSE(page.RestoreArchive());
  EXPECT_TRUE(Said("A backup is already running. Please wait until it has finished."));
  EXPECT_FALSE(fs::exists(target));
  restore::TRepairForm repair(port, core.Settings());
  ASSERT_TRUE(repair.ChooseArchive(archive));
  EXPECT_FALSE(repair.Repair());
  // And a second backup, from another object, as two windows might start.
  engine::TBackupRun second(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port);
  EXPECT_FALSE(second.RunBackup(0));

  release.count_down();
  EXPECT_TRUE(backup.get());
  port.onStatus = nullptr;  // its latches go with this test
  EXPECT_TRUE(engine::Operation::Running().empty());
  EXPECT_TRUE(page.RestoreArchive());
}

TEST_F(OperationTest, StoppedMidwayABackupLeavesAnInterruptedRun) {
  const std::string index = platform::ReadFileText(engine::CatalogPaths{core.WorkingFolder()}.Index());
  StopAtFile watch(port, "Archived : ");
  auto& stop = watch.stop;
  auto& asked = watch.asked;
  auto& archivedAfterStop = watch.after;
  engine::TBackupRun run(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port);
  EXPECT_FALSE(run.RunBackup(0, stop.get_token()));
  const auto took = Clock::now() - asked;
  EXPECT_TRUE(run.Stopped());
  EXPECT_LE(archivedAfterStop.size(), 1u) << "the run goes on past the next file";
  // Well within a second on an idle machine; the bound leaves room for a
  // loaded one, since the file count above is what shows the stop.
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_TRUE(Said(engine::TBackupRun::StoppedText));
  // As a run that broke off: flagged, nothing catalogued, no archive left.
  EXPECT_TRUE(core.Settings().ReadBool("Main", "Backingup", false));
  EXPECT_EQ(platform::ReadFileText(engine::CatalogPaths{core.WorkingFolder()}.Index()), index);
  EXPECT_TRUE(Entries(dest).empty());
}

TEST_F(OperationTest, StoppedMidwayARestoreNamesWhatItDidNotReach) {
  const std::string archive = Backup();
  StopAtFile watch(port, "Restored : ");
  auto& stop = watch.stop;
  auto& asked = watch.asked;
  auto& restoredAfterStop = watch.after;
  auto page = Page();
  ASSERT_TRUE(page.ListArchive(archive));
  page.edPath = target;
  EXPECT_TRUE(page.RestoreArchive(stop.get_token()));
  const auto took = Clock::now() - asked;
  // Well within a second on an idle machine; the bound leaves room for a
  // loaded one, since the file count above is what shows the stop.
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_LE(restoredAfterStop.size(), 1u) << "the restore goes on past the next file";
  EXPECT_TRUE(page.restoreStopped);
  EXPECT_FALSE(page.RestoreComplete());
  const auto written = Entries(target);
  EXPECT_GT(page.lastRun.notReached, 100u);
  EXPECT_EQ(written.size() + page.lastRun.failed.size(), 120u);
  for (const auto& file : written) EXPECT_EQ(file.rfind(target + "/", 0), 0u) << file;
  for (const auto& file : Entries(home.path()))
    EXPECT_TRUE(file.rfind(target, 0) == 0 || file.rfind(data, 0) == 0 || file.rfind(dest, 0) == 0 ||
                file.find("/Documents/") != std::string::npos || file.find("/tmp/") != std::string::npos)
        << "written outside the target: " << file;
}

}  // namespace
