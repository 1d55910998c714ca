#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

const auto Cli = testing_support::RunCli;

TEST(CliMonitors, AddCopyPasteDeleteShowTheListAsTheWindowDoes) {
  testing_support::TempHome home;
  const std::string data = home.path() + "/data";
  testing_support::WriteTree(data, {{"a", "12345"}, {"sub/b", "67"}});

  auto added = Cli({"monitors", "add", data, "--name", "Data"});
  ASSERT_EQ(added.code, 0);
  EXPECT_EQ(added.out.substr(0, 59), "Monitor Description\tNumber of Backup files in this Monitor\n");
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
  EXPECT_EQ(Cli({"monitors", "count"}).out, "2 files, 7 bytes\n");
}

}  // namespace
