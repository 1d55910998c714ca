// Backups to CD/DVD through the virtual writer, end to end: the disc is
// read back by xorriso and every file restored from it.

#include <gtest/gtest.h>

#include <filesystem>

#include "disc/ToolRun.h"
#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
const auto Cli = testing_support::RunCli;
using testing_support::FileTree;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Pattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = char((i * 131 + seed + i / 4096) & 0xFF);
  return s;
}

class CliDiscBurn : public ::testing::Test {
 protected:
  testing_support::TempHome home;
  std::string data = home.path() + "/data";
  std::string image = home.WorkingFolder() + "Virtual writer/disc.img";

  void SetUp() override {
    testing_support::WriteTree(data, {{"a.bin", Pattern(300000, 1)}, {"sub/b.txt", "bee"}});
    ASSERT_EQ(Cli({"settings", "set", "Job0", "BackupPath", data}).code, 0);
    ASSERT_EQ(Cli({"settings", "set", "Main", "Backupto", "0"}).code, 0);
  }
  void Blank(const std::string& medium, const std::string& capacity = "") {
    std::vector<std::string> args{"disc", "new-blank", "--medium", medium};
    if (!capacity.empty()) args.insert(args.end(), {"--capacity", capacity});
    auto r = Cli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(Cli({"disc", "select", "vw0"}).code, 0);
  }
  std::string Log() { return testing_support::ReadWhole(home.WorkingFolder() + "catalog/devicelog.log"); }
  std::string Index() { return testing_support::ReadWhole(home.WorkingFolder() + "catalog/catalog.log"); }
  // The files of the disc's session at start, extracted by xorriso.
  std::string Extract(std::uint32_t start, const std::string& to) {
    const auto r =
        iso_test::RunTool({"xorriso", "-abort_on", "NEVER", "-return_with", "WARNING", "32", "-load", "sbsector",
                           std::to_string(start), "-osirrox", "on", "-indev", image, "-extract", "/", to});
    iso_test::RunTool({"chmod", "-R", "u+w", to});
    return r.code == 0 ? std::string() : r.output;
  }
  FileTree Restored(const std::string& archive, const std::string& to) {
    auto r = Cli({"restore", archive, "--to", to});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    return testing_support::ReadTree(to + data);
  }
};

TEST_F(CliDiscBurn, ABackupGoesOnTheDiscAndASecondAddsASessionBothRestore) {
  if (!iso_test::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is not installed (./test installs it)";
  Blank("cd-r");
  auto first = Cli({"backup", "--full"});
  ASSERT_EQ(first.code, 0) << first.out << first.err;
  EXPECT_TRUE(Has(Log(), ">>> BURNCD DONE, Successful!")) << Log();
  EXPECT_TRUE(Has(Log(), ">>> VERIFY SUCCESSFUL"));
  EXPECT_TRUE(Has(Log(), "Backup-1\r\n"));
  // The catalog finds the disc's files again in the disc image.
  EXPECT_TRUE(Has(Index(), ",0," + image + ",BACKUP-FULL-000001-")) << Index();
  // Nothing stays behind in the backup folder.
  EXPECT_FALSE(Has(first.out, "NOT DELIVERED"));

  const FileTree original = testing_support::ReadTree(data);
  testing_support::WriteWhole(data + "/c.txt", "sea");
  auto second = Cli({"backup", "--full", "--no-verify"});
  ASSERT_EQ(second.code, 0) << second.out << second.err;
  const std::string log = Log();
  EXPECT_EQ(log.find(">>> VERIFYING", log.rfind("Backup-2")), std::string::npos) << "--no-verify reads nothing back";
  auto info = Cli({"disc", "info"});
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_TRUE(Has(info.out, "Medium  : CD-R")) << info.out;
  EXPECT_TRUE(Has(info.out, "Sessions : 2")) << info.out;
  EXPECT_TRUE(Has(info.out, "  001           0      0 MB\n")) << info.out;
  const auto line = info.out.find("  002 ");
  ASSERT_NE(line, std::string::npos) << info.out;
  const auto start = std::uint32_t(std::stoul(info.out.substr(line + 5, 12)));

  const std::string out = home.path() + "/disc";
  ASSERT_EQ("", Extract(start, out));
  std::vector<std::string> archives;
  for (const auto& e : fs::directory_iterator(out)) archives.push_back(e.path().string());
  std::sort(archives.begin(), archives.end());
  ASSERT_EQ(archives.size(), 2u) << "the second session shows both archives";
  EXPECT_EQ(original, Restored(archives[0], home.path() + "/r1"));
  FileTree both = original;
  both["c.txt"] = "sea";
  EXPECT_EQ(both, Restored(archives[1], home.path() + "/r2"));
}

TEST_F(CliDiscBurn, AFailedDiscDeliveryKeepsTheArchiveWithAWarning) {
  Blank("cd-r");
  const FileTree original = testing_support::ReadTree(data);
  // The writer is there, but its tray is open: the write cannot be made.
  ASSERT_EQ(Cli({"disc", "eject"}).code, 0);
  auto r = Cli({"backup", "--full"});
  EXPECT_NE(r.code, 0);
  EXPECT_TRUE(Has(Log(), ">>> DID NOT BURN, there is no usable disc in the writer")) << Log();
  // Kept in the backup folder under its name, catalogued there, and said.
  std::string folder = Cli({"settings", "get", "Main", "BackupPath"}).out;
  folder.pop_back();
  std::string kept;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".HKN") kept = e.path().string();
  ASSERT_FALSE(kept.empty()) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "NOT DELIVERED, kept at " + kept)) << r.out;
  EXPECT_TRUE(Has(r.out, "WARNING : The archive was not delivered. It is kept at " + kept)) << r.out;
  EXPECT_TRUE(Has(Index(), ",1," + kept.substr(0, kept.rfind('/')) + ",")) << Index();
  EXPECT_EQ(original, Restored(kept, home.path() + "/r"));
}

TEST_F(CliDiscBurn, EraseTrayAndInformation) {
  // A written CD-RW is erased quickly; the disc is blank again.
  Blank("cd-rw");
  ASSERT_EQ(Cli({"backup", "--full"}).code, 0);
  EXPECT_TRUE(Has(Cli({"disc", "info"}).out, "Sessions : 1"));
  auto quick = Cli({"disc", "erase", "--yes"});
  ASSERT_EQ(quick.code, 0) << quick.out << quick.err;
  EXPECT_TRUE(Has(quick.out, "CD/DVD Formatting Successful")) << quick.out;
  EXPECT_TRUE(Has(Log(), ">>> STARTING ERASE PROCESS ON CD-RW AT ")) << Log();
  EXPECT_TRUE(Has(Cli({"disc", "drives"}).out, "medium: CD-RW, blank"));

  // Full erase of a DVD+RW.
  // Small: a full erase writes zeros over the whole disc.
  Blank("dvd+rw", "4096");
  auto full = Cli({"disc", "erase", "--full", "--yes"});
  ASSERT_EQ(full.code, 0) << full.out << full.err;
  EXPECT_TRUE(Has(Log(), ">>> STARTING ERASE PROCESS ON DVD+RW AT ")) << Log();

  // A CD-R cannot be erased; without --yes the answer (No here) is asked for.
  Blank("cd-r");
  auto refused = Cli({"disc", "erase", "--yes"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_TRUE(Has(refused.err, "Disc is not Erasable")) << refused.err;
  Blank("cd-rw");

  // The tray through the drive.
  ASSERT_EQ(Cli({"disc", "eject"}).code, 0);
  EXPECT_TRUE(Has(Cli({"disc", "drives"}).out, "medium: no disc"));
  ASSERT_EQ(Cli({"disc", "close-tray"}).code, 0);
  EXPECT_TRUE(Has(Cli({"disc", "drives"}).out, "medium: CD-RW, blank"));

  // No drive selected: said so.
  ASSERT_EQ(Cli({"settings", "set", "Main", "Drive", ""}).code, 0);
  auto none = Cli({"disc", "info"});
  EXPECT_EQ(none.code, 1);
  EXPECT_TRUE(Has(none.err, "no CD/DVD writer is selected")) << none.err;
}

}  // namespace
