// Backups to a real FTP server on a loopback port, and "ftp test".

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>

#include "platform/Paths.h"
#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/FtpServerProcess.h"
#include "support/Lines.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
const auto Cli = testing_support::RunCli;
const std::string Secret = "pa55 w0rd";
using testing_support::HasLineStarting;
using testing_support::ReadWhole;

std::vector<fs::path> FilesIn(const std::string& folder, const std::string& extension) {
  std::vector<fs::path> found;
  // A missing folder yields an empty list rather than the exception the recursive iterator would
  // throw.
  if (!fs::is_directory(folder)) return found;
  // Subfolders are walked too, and the extension is compared with its case, so only an exact
  // ".HKN" or ".CAT" matches.
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() == extension) found.push_back(e.path());
  return found;
}

std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadWhole(path));
  for (std::string l; std::getline(in, l);) {
    // Log and catalog lines end in CRLF; dropping the '\r' lets them compare as plain text. A last
    // line without a newline is still kept.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// The lines from the first that begins with `from`, with the dates cut off
// the lines that end in a stamp.
std::vector<std::string> LinesFrom(const std::vector<std::string>& lines, const std::string& from, std::size_t n) {
  std::vector<std::string> out;
  // Only the first line that starts with from counts. The result is empty when no line does, and
  // shorter than n when the file ends first.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(from, 0) == 0) {
      for (std::size_t j = i; j < lines.size() && out.size() < n; ++j) out.push_back(lines[j]);
      break;
    }
  return out;
}

// Members are built in declaration order, so root exists before the FTP server process starts on
// it with the login backup and Secret.
struct CliFtp : ::testing::Test {
  testing_support::TempHome home;
  testing_support::TempDir root;
  testing_support::FtpServerProcess server{root.path(), "backup", Secret};
  std::string data = home.path() + "/data";

  void SetUp() override {
    fs::create_directories(data);
    // b.bin is 200,000 bytes, so the archive carries real content beside the small text file.
    testing_support::WriteTree(data, {{"a.txt", "alpha"}, {"b.bin", std::string(200'000, 'b')}});
    for (std::vector<std::string> s :
         std::vector<std::vector<std::string>>{{"Job0", "BackupPath", data},
                                               {"Main", "Backupto", "2"},
                                               {"FTP", "Server", "127.0.0.1"},
                                               {"FTP", "Port", std::to_string(server.Port())},
                                               {"FTP", "User", "backup"},
                                               {"FTP", "Password", Secret}}) {
      // Each triple becomes "settings set Section Key Value"; the port is the one the running
      // server reports.
      s.insert(s.begin(), {"settings", "set"});
      ASSERT_EQ(Cli(s).code, 0);
    }
  }
  std::string Catalog() const { return home.WorkingFolder() + "catalog/"; }
  std::vector<std::string> DeviceLog() const { return Lines(Catalog() + "devicelog.log"); }
  void NoSecretIn(const std::string& text) const { EXPECT_EQ(text.find(Secret), std::string::npos); }
};

TEST_F(CliFtp, BackupUploadsIntoTheLoginFolderAndKeepsTheLocalCopy) {
  const std::string copies = home.path() + "/copies";
  fs::create_directories(copies);
  ASSERT_EQ(Cli({"settings", "set", "FTP", "StoreLocalCopy", "1"}).code, 0);
  ASSERT_EQ(Cli({"settings", "set", "FTP", "LocalCopyFolder", copies}).code, 0);

  auto r = Cli({"backup", "--full"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto uploaded = FilesIn(root.path(), ".HKN");
  ASSERT_EQ(uploaded.size(), 1u);
  // With FTP Path unset, the archive lands directly in the server root, which is the login folder.
  EXPECT_EQ(uploaded[0].parent_path(), fs::path(root.path()));
  const std::string name = uploaded[0].filename().string();
  const std::string local = copies + "/" + name;
  ASSERT_TRUE(fs::exists(local));
  EXPECT_EQ(ReadWhole(uploaded[0]), ReadWhole(local));

  auto cats = FilesIn(Catalog(), ".CAT");
  ASSERT_EQ(cats.size(), 1u);
  // Nine lines: the header, a rule, four field lines, the upload line, the copy line and the
  // closing rule.
  auto cat = LinesFrom(Lines(cats[0]), "Single Archive file written uploaded to FTP", 9);
  ASSERT_EQ(cat.size(), 9u);
  // The first six lines are fixed text. The seventh is checked only by its prefix, since more
  // follows the colon.
  EXPECT_EQ(std::vector<std::string>(cat.begin(), cat.begin() + 6),
            (std::vector<std::string>{"Single Archive file written uploaded to FTP", std::string(54, '-'),
                                      "FTP Server : 127.0.0.1", "FTP Server port: " + std::to_string(server.Port()),
                                      "FTP Server Path: ", "Filename : " + name}));
  EXPECT_EQ(cat[6].rfind("Archive successfully uploaded  :", 0), 0u) << cat[6];
  EXPECT_EQ(cat[7], "Archive Copy stored at " + local);
  EXPECT_EQ(cat[8], std::string(54, '-'));

  auto log = DeviceLog();
  EXPECT_TRUE(HasLineStarting(log, "FTP Session Connected : "));
  EXPECT_TRUE(HasLineStarting(log, local + " Upload via FTP completed : "));
  EXPECT_TRUE(HasLineStarting(log, "FTP disconnected : "));
  // The password must appear in none of the device log, the catalog or the program's output.
  NoSecretIn(ReadWhole(Catalog() + "devicelog.log"));
  NoSecretIn(ReadWhole(cats[0]));
  NoSecretIn(r.out + r.err);
}

TEST_F(CliFtp, BackupUploadsIntoTheFolderAndLeavesNothingLocal) {
  // The remote folder is created beforehand; Path is given relative to the login folder.
  fs::create_directories(root / "archives");
  ASSERT_EQ(Cli({"settings", "set", "FTP", "Path", "archives"}).code, 0);

  auto r = Cli({"backup", "--full"});
  ASSERT_EQ(r.code, 0) << r.err;
  auto uploaded = FilesIn(root.path(), ".HKN");
  ASSERT_EQ(uploaded.size(), 1u) << ReadWhole(Catalog() + "devicelog.log") << r.out;
  EXPECT_EQ(uploaded[0].parent_path(), fs::path(root / "archives"));
  // What arrived is the whole archive.
  auto list = Cli({"archive", "list", uploaded[0].string()});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("b.bin"), std::string::npos) << list.out;
  // No archive is left anywhere on the local side.
  EXPECT_TRUE(FilesIn(home.WorkingFolder(), ".HKN").empty());
  EXPECT_TRUE(FilesIn(platform::UserTempFolder(), ".HKN").empty());
  auto log = DeviceLog();
  // This run's log has no "FTP Session Connected" line, yet it still records the disconnect.
  EXPECT_FALSE(HasLineStarting(log, "FTP Session Connected : "));
  EXPECT_TRUE(HasLineStarting(log, "FTP disconnected : "));
}

TEST_F(CliFtp, AFailedLoginFailsTheRunAndKeepsTheArchiveInTheBackupFolder) {
  ASSERT_EQ(Cli({"settings", "set", "FTP", "Password", "wrong"}).code, 0);
  auto r = Cli({"backup", "--full"});
  // The failed upload makes the whole run exit with 1 even though the archive was made.
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_TRUE(FilesIn(root.path(), ".HKN").empty());
  // Kept where the backups go, and said so on every side.
  const auto kept = FilesIn(home.WorkingFolder() + "Backups", ".HKN");
  ASSERT_EQ(kept.size(), 1u);
  // The error names the server and the kept path. The output then points at the kept file and
  // claims no upload.
  EXPECT_NE(r.err.find("There was no connection to the FTP server 127.0.0.1, so the archive was not uploaded. "
                       "The archive is kept at " + kept[0].string()),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("Uploaded to FTP server"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Archive : " + kept[0].string()), std::string::npos) << r.out;
  auto cats = FilesIn(Catalog(), ".CAT");
  ASSERT_EQ(cats.size(), 1u);
  auto cat = Lines(cats[0]);
  EXPECT_TRUE(HasLineStarting(cat, "FTP Server Path: "));
  bool warned = false;
  // The failure text is matched anywhere within a line, not only at its start.
  for (const auto& l : cat) warned |= l.find(" upload failed - no FTP connection:") != std::string::npos;
  EXPECT_TRUE(warned);
  EXPECT_TRUE(HasLineStarting(cat, "WARNING : The archive was not delivered. It is kept at " + kept[0].string()));
  EXPECT_TRUE(HasLineStarting(DeviceLog(), "FTP Session Failed to Connect : "));
  // What was kept is the whole archive.
  auto list = Cli({"archive", "list", kept[0].string()});
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_NE(list.out.find("b.bin"), std::string::npos) << list.out;
}

TEST_F(CliFtp, TestConnectionStoresTheFieldsFirst) {
  // The password comes on standard input.
  std::istringstream input(Secret + "\n");
  // std::cin's buffer is swapped for the string stream and put back right after the call, so later
  // reads see the real input again.
  auto* old = std::cin.rdbuf(input.rdbuf());
  auto ok = Cli({"ftp", "test", "--server", "127.0.0.1", "--user", "backup", "--password-stdin", "--path", ""});
  std::cin.rdbuf(old);
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_NE(ok.out.find("FTP Connection Test Successful"), std::string::npos) << ok.out;
  // --reveal prints the stored password, showing that the test saved what came on standard input.
  EXPECT_EQ(Cli({"settings", "get", "FTP", "Password", "--reveal"}).out, Secret + "\n");

  auto missing = Cli({"ftp", "test", "--path", "no such folder"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.out.find("FTP Folder path is not valid. please correct and retry"), std::string::npos);
  // The path is stored even though the test failed, so the fields are saved before the connection
  // is tried.
  EXPECT_EQ(Cli({"settings", "get", "FTP", "Path"}).out, "no such folder\n");

  // A port that is no number: the conversion error, and no connection.
  auto bad = Cli({"ftp", "test", "--path", "", "--port", "2l"});
  EXPECT_EQ(bad.code, 1);
  // "2l" fails integer conversion; the run exits 1 and prints no connection-failed text.
  EXPECT_NE(bad.out.find("'2l' is not a valid integer value"), std::string::npos) << bad.out;
  EXPECT_EQ(bad.out.find("FTP Connection Test Failed"), std::string::npos) << bad.out;

  // The port is passed explicitly again, and the login as nobody is refused, which gives the
  // general failure message.
  auto failed = Cli({"ftp", "test", "--port", std::to_string(server.Port()), "--user", "nobody"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_NE(failed.out.find("FTP Connection Test Failed. Please check your connection, and your FTP Server (and "
                            "proxy, if you use one) settings."),
            std::string::npos)
      << failed.out;
  // Even after these failed tries, the password stays out of the device log.
  NoSecretIn(ReadWhole(Catalog() + "devicelog.log"));
}

}  // namespace
