#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "archive/ArchiveEngine.h"
#include "archive/Stream.h"
#include "engine/BackupRun.h"
#include "engine/DeletionRecord.h"
#include "engine/ProgramCore.h"
#include "platform/TextFile.h"
#include "platform/UserPort.h"
#include "settings/Passphrases.h"
#include "settings/SecurityIni.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// A run killed in the middle of its archive leaves the settings readable
// with Backingup set, the catalog index as it was, and an archive whose
// complete entries can all be had back.
TEST(BackupRunKill, AKilledRunLeavesEverythingReadable) {
  testing_support::TempHome home;
  const std::string data = home.path() + "/data", dest = home.path() + "/dest";
  fs::create_directories(data);
  fs::create_directories(dest);
  std::mt19937 random(11);
  std::vector<std::string> contents;
  for (int i = 0; i < 40; ++i) {
    std::string bytes(1'500'000, '\0');
    for (auto& c : bytes) c = char(random());
    testing_support::WriteWhole(data + "/f" + std::to_string(100 + i), bytes);
    contents.push_back(std::move(bytes));
  }
  const std::string working = home.WorkingFolder();
  {
    platform::ScriptedPort port;
    engine::TProgramCore core(port, {});
    core.Start();
    core.Settings().WriteString("Job0", "BackupPath", data);
    core.Settings().WriteString("Main", "BackupPath", dest);
  }
  const std::string index = platform::ReadFileText(working + "catalog/catalog.log");

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::ScriptedPort port;
    engine::TProgramCore core(port, {});
    core.Start();
    engine::TBackupRun(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port).RunBackup(0);
    _exit(0);
  }
  // Kill it once a few entries are in the archive.
  std::string archiveFile;
  for (int i = 0; i < 12000 && archiveFile.empty(); ++i) {
    for (auto& e : fs::directory_iterator(dest))
      if (fs::file_size(e.path()) > 6'000'000) archiveFile = e.path();
    if (archiveFile.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFSIGNALED(status)) GTEST_SKIP() << "the run finished before it could be killed";
  if (archiveFile.empty()) GTEST_SKIP() << "the run did not get far enough within a minute";

  settings::TSECURITYINI ini(working + "tallowickbackup.ini", settings::ProgramPassphrases);
  EXPECT_TRUE(ini.ReadBool("Main", "Backingup", false));
  EXPECT_EQ(platform::ReadFileText(working + "catalog/catalog.log"), index);

  // Only the partial name is taken; the archive's own name never holds a
  // half archive.
  EXPECT_TRUE(archiveFile.ends_with(".partial.HKN")) << archiveFile;
  for (auto& e : fs::directory_iterator(dest)) EXPECT_EQ(e.path(), archiveFile);

  archive::TArchiveEngine a("Archiver");
  a.FileName = archiveFile;
  a.OpenArchive(archive::fmShareDenyWrite);
  EXPECT_TRUE(a.Recovered());
  ASSERT_GE(a.FileCount(), 3u);
  for (const auto& item : a.Items()) {
    archive::MemoryStream out;
    a.ExtractToStream(item.name, out);
    if (item.name == engine::DeletionRecordName) continue;  // the run's own record, written first
    int n = std::stoi(item.name.substr(item.name.rfind("/f") + 2)) - 100;
    EXPECT_EQ(std::string(out.Data().begin(), out.Data().end()), contents[size_t(n)]) << item.name;
  }
}

}  // namespace
