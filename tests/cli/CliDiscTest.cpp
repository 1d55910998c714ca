/*
 * Exercises the disc commands against the built-in virtual writer vw0, each test in a fresh
 * TempHome so settings, discs and logs do not carry over. Each check runs the program through
 * RunCli and reads its exit code, standard output and error. Some checks also read the setting
 * stored by "settings get" or the device log under catalog/. VirtualEntry picks the writer's line
 * out of a "disc drives" listing so that line can be compared with the stored Main/Drive setting
 * and with the log.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

const auto Cli = testing_support::RunCli;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The device-list entry of the virtual writer, as "disc drives" prints it.
std::string VirtualEntry(const std::string& listing) {
  const auto at = listing.find(",vw0: ");
  if (at == std::string::npos) return {};
  // When ",vw0: " is on the first line, rfind gives npos, and npos + 1 wraps to 0, so start is 2
  // there too. The 2 skips the mark column, which is "* " when the drive is selected.
  const auto start = listing.rfind('\n', at) + 1 + 2;  // after the selection mark
  // If the listing does not end in a newline, find yields npos and substr takes the rest of the
  // text.
  return listing.substr(start, listing.find('\n', at) - start);
}

TEST(CliDisc, DrivesListsTheVirtualWriterAndWhereItsDiscsLive) {
  testing_support::TempHome home;
  const auto r = Cli({"disc", "drives"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Only the text from the first comma on is compared; what precedes it is not checked.
  EXPECT_EQ(VirtualEntry(r.out).substr(VirtualEntry(r.out).find(',')), ",vw0: VIRTUAL Backup Writer   1.00") << r.out;
  EXPECT_TRUE(Has(r.out, "writes CD-R CD-RW DVD-R/RW DVD-RAM DVD+R DVD+RW")) << r.out;
  EXPECT_TRUE(Has(r.out, "medium: no disc")) << r.out;
  EXPECT_TRUE(Has(r.out, "Virtual writer (vw0): offered; discs in " + home.WorkingFolder() +
                             "Virtual writer/; a new blank disc is cd-r of the medium's own capacity"))
      << r.out;
  // Listing is reading: nothing in the device log.
  EXPECT_FALSE(std::filesystem::exists(home.WorkingFolder() + "catalog/devicelog.log"));
}

TEST(CliDisc, BlankDiscTrayAndSelection) {
  testing_support::TempHome home;
  // The capacity is given in blocks, and the reply reports it back in blocks.
  auto blank = Cli({"disc", "new-blank", "--medium", "dvd-rw", "--capacity", "1000"});
  ASSERT_EQ(blank.code, 0) << blank.err;
  EXPECT_TRUE(Has(blank.out, "vw0: tray closed, dvd-rw disc of 1000 blocks, blank")) << blank.out;
  EXPECT_TRUE(Has(Cli({"disc", "drives"}).out, "medium: DVD-RW, blank"));

  ASSERT_EQ(Cli({"disc", "eject"}).code, 0);
  EXPECT_TRUE(Has(Cli({"disc", "drives"}).out, "medium: no disc"));
  auto load = Cli({"disc", "load"});
  ASSERT_EQ(load.code, 0);
  EXPECT_TRUE(Has(load.out, "tray closed, dvd-rw disc")) << load.out;

  const std::string entry = VirtualEntry(Cli({"disc", "drives"}).out);
  ASSERT_FALSE(entry.empty());
  // The trailing colon after vw0 is accepted. The stored Drive setting is the whole listing entry,
  // without the selection mark.
  auto select = Cli({"disc", "select", "vw0:"});
  ASSERT_EQ(select.code, 0) << select.err;
  EXPECT_EQ(Cli({"settings", "get", "Main", "Drive"}).out, entry + "\n");
  EXPECT_TRUE(Has(Cli({"disc", "drives"}).out, "* " + entry));
  const std::string log = testing_support::ReadWhole(home.WorkingFolder() + "catalog/devicelog.log");
  // The device log ends its lines with CRLF.
  EXPECT_TRUE(Has(log, ">>> SELECTING " + entry + "\r\n")) << log;

  auto unknown = Cli({"disc", "select", "sr99"});
  EXPECT_EQ(unknown.code, 1);
  EXPECT_TRUE(Has(unknown.err, "no drive \"sr99\"")) << unknown.err;
  // An unknown medium exits with 2, while the unknown drive above exits with 1.
  EXPECT_EQ(Cli({"disc", "new-blank", "--medium", "floppy"}).code, 2);
}

TEST(CliDisc, TheVirtualWritersSettings) {
  testing_support::TempHome home;
  const std::string folder = home.WorkingFolder() + "elsewhere/";
  ASSERT_EQ(Cli({"settings", "set", "VirtualWriter", "Folder", folder}).code, 0);
  ASSERT_EQ(Cli({"settings", "set", "VirtualWriter", "Medium", "dvd-ram"}).code, 0);
  ASSERT_EQ(Cli({"settings", "set", "VirtualWriter", "Capacity", "2048"}).code, 0);
  // With no --medium or --capacity, new-blank takes both from the VirtualWriter settings just
  // stored.
  auto blank = Cli({"disc", "new-blank"});
  ASSERT_EQ(blank.code, 0) << blank.err;
  EXPECT_TRUE(Has(blank.out, "dvd-ram disc of 2048 blocks, complete")) << blank.out;
  EXPECT_TRUE(std::filesystem::exists(folder + "disc.img"));
  // A second blank keeps the first disc beside it.
  ASSERT_EQ(Cli({"disc", "new-blank", "--medium", "cd-r"}).code, 0);
  // The second disc gets the -1 suffix, and disc.img stays in place.
  EXPECT_TRUE(std::filesystem::exists(folder + "disc-1.img"));

  ASSERT_EQ(Cli({"settings", "set", "VirtualWriter", "Enabled", "0"}).code, 0);
  EXPECT_FALSE(Has(Cli({"disc", "drives"}).out, ",vw0:"));
  // Once disabled, vw0 leaves the listing and new-blank fails with 1.
  EXPECT_EQ(Cli({"disc", "new-blank"}).code, 1);
}

}  // namespace
