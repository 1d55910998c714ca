// The disc commands at their edges: Ctrl+C while a backup is written to
// the virtual writer, and erases the disc in the writer does not allow.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "disc/BurnerModule.h"
#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/Interrupt.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
const auto Cli = testing_support::RunCli;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CliDiscStop : public ::testing::Test {
 protected:
  testing_support::TempHome home;
  std::string data = home.path() + "/data";
  std::string image = home.WorkingFolder() + "Virtual writer/disc.img";

  void SetUp() override {
    ASSERT_EQ(Cli({"settings", "set", "Job0", "BackupPath", data}).code, 0);
    ASSERT_EQ(Cli({"settings", "set", "Main", "Backupto", "0"}).code, 0);
  }
  void Blank(const std::string& medium) {
    auto r = Cli({"disc", "new-blank", "--medium", medium});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(Cli({"disc", "select", "vw0"}).code, 0);
  }
  std::string Log() { return testing_support::ReadWhole(home.WorkingFolder() + "catalog/devicelog.log"); }
};

// The program itself with args, sent SIGINT once the disc image has grown
// past bytes; its exit code (-1 when it did not exit by itself).
int InterruptOnceTheDiscGrows(std::vector<std::string> args, const std::string& image, std::uintmax_t bytes) {
  return testing_support::InterruptWhen(TALLOWICK_CLI, std::move(args), [&] {
    std::error_code ec;
    return fs::file_size(image, ec) > bytes && !ec;
  });
}

TEST_F(CliDiscStop, CtrlCDuringTheDiscWriteStopsItAndTheArchiveIsKept) {
  // Bytes that do not compress: a long write.
  std::mt19937 random(3);
  for (int i = 0; i < 100; ++i) {
    std::string bytes(1'000'000, '\0');
    for (auto& c : bytes) c = char(random());
    testing_support::WriteWhole(data + "/f" + std::to_string(100 + i), bytes);
  }
  ASSERT_EQ(Cli({"settings", "set", "Main", "CompressionLevel", "0"}).code, 0);
  int code = -3;
  // A write that ended before the signal reached it (a loaded machine)
  // says nothing either way: it is tried again on a new disc.
  for (int attempt = 0; attempt < 3 && code != 130; ++attempt) {
    Blank("cd-r");
    code = InterruptOnceTheDiscGrows({"backup", "--full", "--yes"}, image, 4'000'000);
  }
  ASSERT_EQ(code, 130);
  // The write ended once, through its own end, as stopped.
  const std::string log = Log();
  const auto last = log.rfind(">>> BURN");
  ASSERT_NE(last, std::string::npos) << log;
  EXPECT_EQ(log.substr(last).rfind(">>> BURN UNSUCCESSFUL, OPERATION ABORTED BY USER\r\n", 0), 0u) << log.substr(last);
  // The archive is kept where an undelivered one goes: the backup folder.
  bool kept = false;
  for (const auto& e : fs::directory_iterator(home.WorkingFolder() + "Backups"))
    if (e.path().extension() == ".HKN") kept = true;
  EXPECT_TRUE(kept);
}

TEST_F(CliDiscStop, CtrlCDuringAFullEraseStopsItsWaitAndTheDriveIsLeftAsAfterAnErase) {
  // A full erase of a DVD+RW writes zeros over the whole disc (4.6 GB).
  Blank("dvd+rw");
  ASSERT_EQ(InterruptOnceTheDiscGrows({"disc", "erase", "--full", "--yes"}, image, 20'000'000), 130);
  EXPECT_LT(fs::file_size(image), 4'000'000'000u) << "the zeros stopped";
  // The erase ended as usual: the drive was restored and takes commands.
  const std::string log = Log();
  EXPECT_TRUE(Has(log, ">>> STARTING ERASE PROCESS ON DVD+RW")) << log;
  auto r = Cli({"disc", "info"});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
}

TEST_F(CliDiscStop, AnEraseTheDiscDoesNotAllowIsRefusedWithTheProgramsText) {
  struct Case {
    const char* medium;
    bool full;
    bool erased;
  };
  // DVD-RAM is rewritten at its start by a quick erase, never blanked whole.
  const Case cases[] = {
      {"dvd-ram", true, false}, {"dvd-ram", false, true}, {"cd-r", false, false}, {"cd-rw", true, true}};
  testing_support::WriteWhole(data + "/a.txt", "a");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.medium) + (c.full ? " full" : " quick"));
    Blank(c.medium);
    std::vector<std::string> args{"disc", "erase", "--yes"};
    if (c.full) args.push_back("--full");
    auto r = Cli(args);
    EXPECT_EQ(r.code, c.erased ? 0 : 1) << r.out << r.err;
    EXPECT_EQ(Has(r.err, disc::texts::NotErasable), !c.erased) << r.err;
    EXPECT_EQ(Has(r.out, disc::texts::EraseDone), c.erased) << r.out;
  }
}

}  // namespace
