/*
 * Tests the settings commands of the CLI against a fresh temporary home. Covered are the first-run
 * dump and its order, set and get with masked passwords, refusal of values of the wrong form or
 * outside their range, key descriptions, and the handling of a damaged settings file. Refused
 * changes are checked by reading the settings file before and after. The damaged-file tests check
 * that each command leaves both the file and its .bak copy as they were. Further tests cover
 * bringing back the .bak copy, the lock a running instance holds, and the version and usage
 * output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <tuple>

#include "cli/Cli.h"
#include "platform/InstanceLock.h"
#include "platform/TextFile.h"
#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

const auto Cli = testing_support::RunCli;
using testing_support::WriteWhole;

class CliSettings : public ::testing::Test {
 protected:
  testing_support::TempHome home;
};

TEST_F(CliSettings, DumpOfAFirstStartShowsTheDefaultsInOrder) {
  auto r = Cli({"settings", "dump"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string w = home.WorkingFolder();
  // The dump follows the file order. The backup path and the program path are built from the
  // working folder, which ends with a slash.
  std::string expected =
      "[Main]\nJobs=0\nFrequency=1\nBackupDay=3\nBackupHour=16\nBackupMinute=30\nBackupType=0\n"
      "CompressionLevel=0\nBackupto=1\nBackupPath=" +
      w +
      "Backups/\nLockWriter=0\nFileName=TALLOWICK\nMethod=1\n"
      "UseEncryption=0\nDefaultArchiveSize=5\nShutdownMachine=0\nCurrentBackupVolume=0\nUseFilename=1\n"
      "FormatCD=0\nTipoftheday=1\nBackingup=0\nEncryptionType=0\nBackupSystemState=0\nBackupEmail=0\n"
      "Path=" +
      w + "\n\n[Restore]\nrgRestoreMode=2\n\n[Exclude]\n";
  std::istringstream types(
      "BMP CEL DICOM FAX FITS FLI GBR GLCOR GIF GZIP JPEG JPG PAT PCX PIX PNG PNM PSD PFP SGI SUNRAS SVG TGA WMF "
      "TIF XBM XPM XWD EPS PDD RLE FML JPE PDP PDF AI PCD PCT PIC PXR RAW SCT ICB VST CDA MID MIDI RMI KAR MIZ MP1 "
      "MP2 MP3 AAC NSV NSA OGG WAV VOC AU SND AIF AIFF WMA MPG MPEG AVI ASF MV1 MPA WMV ZIP ARJ ACE ARC BH CAB GZ "
      "JAR LZH LHA RAR TAR ZOO B64 BHX HQX MIM TAZ TZ NRG ISO CUE");
  // Each listed file type is excluded by default with the value 1, in the order given.
  for (std::string t; types >> t;) expected += t + "=1\n";
  expected += "\n[ExcludeFiles]\nqty=1\n0=*.sys\n\n[FTP]\nPort=21\nUseProxy=0\nStoreLocalCopy=0\nLocalCopyFolder=" + w +
              "Backups/\n\n[Job0]\nDescription=Fonts -Demo Backup\nJobType=1\nDefaultFolderIndex=-1\n";
  // Only this prefix is compared exactly. The Job0 entries from BackupPath on depend on the
  // temporary home, so only their start and their end are checked.
  ASSERT_EQ(r.out.substr(0, expected.size()), expected);
  std::string rest = r.out.substr(expected.size());
  EXPECT_EQ(rest.substr(0, 11), "BackupPath=");
  EXPECT_TRUE(rest.ends_with("\nIncludeSubdirectories=1\nActive=1\n")) << rest;
}

TEST_F(CliSettings, SetAndGetWithPasswordsMasked) {
  EXPECT_EQ(Cli({"settings", "set", "Main", "Jobs", "2"}).code, 0);
  EXPECT_EQ(Cli({"settings", "get", "Main", "Jobs"}).out, "2\n");
  EXPECT_EQ(Cli({"settings", "set", "FTP", "Password", "hunter2"}).code, 0);
  // A password reads back as eight stars whatever its length. --reveal gives the stored text, and
  // a dump never shows it.
  EXPECT_EQ(Cli({"settings", "get", "FTP", "Password"}).out, "********\n");
  EXPECT_EQ(Cli({"settings", "get", "FTP", "Password", "--reveal"}).out, "hunter2\n");
  auto dump = Cli({"settings", "dump"});
  EXPECT_NE(dump.out.find("Password=********\n"), std::string::npos);
  EXPECT_EQ(dump.out.find("hunter2"), std::string::npos);
  EXPECT_EQ(Cli({"settings", "set", "Job3", "BackupPath", "/srv/data"}).code, 0);
  EXPECT_EQ(Cli({"settings", "set", "ExcludeFiles", "4", "*.tmp"}).code, 0);

  // A password given on the command line is wiped from the arguments the
  // process listing shows; other values stay.
  std::string words[] = {"tallowick-cli", "settings", "set", "Proxy", "password", "hunter2"};
  std::string other[] = {"tallowick-cli", "settings", "set", "FTP", "User", "ann"};
  for (auto* argv : {words, other}) {
    std::vector<char*> pointers;
    for (int i = 0; i < 6; ++i) pointers.push_back(argv[i].data());
    // HideSecrets overwrites the password argument in place with one x for each of its seven
    // characters. The strings' own buffers act as the writable argv, so the change shows in words
    // afterwards.
    cli::HideSecrets(6, pointers.data());
  }
  EXPECT_EQ(words[5], "xxxxxxx");
  EXPECT_EQ(other[5], "ann");
}

TEST_F(CliSettings, RefusesValuesItsReadersCouldNotUse) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"settings", "set", "Main", "Jobs", "two"}, "expected a whole number"},
      {{"settings", "set", "Main", "UseEncryption", "yes"}, "expected 1 or 0"},
      {{"settings", "set", "Main", "lastbackupdate", "2026-01-01"}, "expected a date as dd/mm/yyyy"},
      {{"settings", "set", "Main", "NoSuchKey", "1"}, "there is no setting NoSuchKey in section Main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[3] + " " + c.args[4]);
    auto r = Cli(c.args);
    // Each malformed value exits with code 1 and a message that names what was expected.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Getting a key that has no value fails with code 1.
  EXPECT_EQ(Cli({"settings", "get", "Main", "Password"}).code, 1);  // never written
}

TEST_F(CliSettings, DescribeGivesEachKeyItsMeaningAndAllowedValues) {
  ASSERT_EQ(Cli({"settings", "set", "FTP", "Password", "hunter2"}).code, 0);
  auto r = Cli({"settings", "dump", "--describe"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Each described line holds the value, then a semicolon comment with the key's meaning and, for
  // numbered choices, the allowed values. The FTP password stays masked here too.
  for (const char* line : {
           "\nFrequency=1  ; schedule: 0 hourly, 1 daily, 2 weekly, 3 manual; allowed: 0-3\n",
           "\nBackupDay=3  ; weekday of weekly backups, 1 Monday ... 7 Sunday; allowed: 1-7\n",
           "\nUseEncryption=0  ; encrypt archives with Password; allowed: 0 or 1\n",
           "\nJobs=0  ; highest monitor number; the monitors are sections Job0 ... Job<Jobs>\n",
           "\n0=*.sys  ; exclusion mask; keys 0 ... qty-1\n",
           "\nJobType=1  ; 0 a standard folder, 1 a folder of the user's choice; allowed: 0 or 1\n",
           "\nPassword=********  ; password\n",
       })
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos);
}

TEST_F(CliSettings, RefusesNumbersOutsideTheAllowedValuesAndChangesNothing) {
  // The first dump writes the first-run settings file, so there is a file to compare afterwards.
  ASSERT_EQ(Cli({"settings", "dump"}).code, 0);
  const std::string file = home.WorkingFolder() + "tallowickbackup.ini";
  const std::string before = platform::ReadFileText(file);
  struct Case {
    std::string section, key, value, takes;
  } refused[] = {
      {"Main", "BackupType", "7", "0 or 1"},      {"Main", "BackupHour", "24", "0-23"},
      {"Main", "BackupMinute", "60", "0-59"},     {"Main", "BackupDay", "0", "1-7"},
      {"Main", "BackupDay", "8", "1-7"},          {"Main", "Frequency", "-1", "0-3"},
      {"Main", "DefaultArchiveSize", "8", "0-7"}, {"Restore", "rgRestoreMode", "5", "0-4"},
      {"Job0", "Active", "2", "0 or 1"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.section + " " + c.key + " " + c.value);
    auto r = Cli({"settings", "set", c.section, c.key, c.value});
    // Each out-of-range number exits with code 2 and names the allowed values; after all of them
    // the file is unchanged byte for byte.
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("cannot set " + c.section + " " + c.key + ": " + c.value + " is not allowed; " + c.key +
                         " takes " + c.takes + " ("),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(platform::ReadFileText(file), before);

  // The ends of each range, and numbers without a limit, go in.
  for (auto [section, key, value] : {std::tuple{"Main", "BackupHour", "23"},
                                     {"Main", "BackupMinute", "0"},
                                     {"Main", "BackupDay", "7"},
                                     {"Main", "Jobs", "40"},
                                     {"Proxy", "Type", "4"}}) {
    EXPECT_EQ(Cli({"settings", "set", section, key, value}).code, 0) << key;
    EXPECT_EQ(Cli({"settings", "get", section, key}).out, std::string(value) + "\n");
  }
}

TEST_F(CliSettings, ADamagedFileIsNeverWrittenOverByAnyCommand) {
  ASSERT_EQ(Cli({"settings", "dump"}).code, 0);
  const std::string data = home.path() + "/data";
  std::filesystem::create_directories(data);
  const std::string file = home.WorkingFolder() + "tallowickbackup.ini", backup = file + ".bak";
  const std::string good = platform::ReadFileText(file);
  std::string noise(2048, '\0');
  // A fixed seed gives the same 2048 bytes on every run.
  std::mt19937 gen(7);
  for (auto& c : noise) c = char(gen());
  struct Damage {
    std::string name, text, reason;
  } damages[] = {
      {"random bytes", noise, "line 1 cannot be read"},
      {"zero length", "", "the file is empty"},
      {"cut short inside an entry", good.substr(0, good.find('=') + 3), "the file ends inside line 2"},
  };
  // Commands that write, read, back up, or change the monitors, the log or the network setup all
  // refuse the damaged file in the same way.
  const std::vector<std::vector<std::string>> commands = {
      {"settings", "set", "Main", "Jobs", "2"},
      {"backup", "--yes"},
      {"monitors", "add", data},
      {"settings", "get", "Main", "Jobs"},
      {"settings", "dump"},
      {"monitors", "list"},
      {"log", "clear", "--yes"},
      {"network", "setup", "--enable"},
  };
  for (const auto& d : damages) {
    WriteWhole(file, d.text);
    for (const auto& args : commands) {
      SCOPED_TRACE(d.name + ": " + args[0] + " " + args[1]);
      auto r = Cli(args);
      // Each one exits with 1 and the same message, and leaves the damaged file and the .bak copy
      // of the good settings untouched.
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(r.err, "tallowick-cli: The settings file " + file + " is damaged (" + d.reason +
                           ") and was not read; it is left as it is. The copy of the last settings that read well is " +
                           backup + ".\nTo go back to that copy, run: tallowick-cli settings restore-backup\n");
      EXPECT_EQ(platform::ReadFileText(file), d.text);
      EXPECT_EQ(platform::ReadFileText(backup), good);
    }
  }
  // The catalog needs no settings and stays readable.
  EXPECT_EQ(Cli({"catalog", "list"}).code, 0);

  // Without a .bak copy the message says so and tells the user to move the file away;
  // restore-backup refuses as well.
  std::filesystem::remove(backup);
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"settings", "dump"}, {"settings", "restore-backup", "--yes"}}) {
    auto r = Cli(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tallowick-cli: The settings file " + file +
                         " is damaged (the file ends inside line 2) and was not read; it is left as it is. There is "
                         "no copy of earlier settings: " +
                         backup +
                         " does not exist.\nTo start again with the first-run settings, move the damaged "
                         "file away.\n");
  }
  // The file still holds the last damage written, the one cut short.
  EXPECT_EQ(platform::ReadFileText(file), damages[2].text);
}

TEST_F(CliSettings, RestoreBackupBringsBackTheMonitorsAndTheBackupFolder) {
  const std::string data = home.path() + "/data";
  WriteWhole(data + "/a", "alpha");
  ASSERT_EQ(Cli({"monitors", "add", data, "--name", "Data"}).code, 0);
  ASSERT_EQ(Cli({"settings", "set", "Main", "BackupPath", home.path() + "/archives/"}).code, 0);
  const std::string file = home.WorkingFolder() + "tallowickbackup.ini";
  const std::string good = platform::ReadFileText(file);
  WriteWhole(file, "");

  // --no declines, exits with 1 and leaves the empty file in place.
  auto declined = Cli({"settings", "restore-backup", "--no"});
  EXPECT_EQ(declined.code, 1);
  EXPECT_EQ(declined.err, "tallowick-cli: the settings file " + file + " was left as it is\n");
  EXPECT_EQ(platform::ReadFileText(file), "");

  // The .bak copy replaces the file, and the damaged text is kept beside it as .damaged.
  auto restored = Cli({"settings", "restore-backup", "--yes"});
  ASSERT_EQ(restored.code, 0) << restored.err;
  EXPECT_EQ(restored.out, "The settings were brought back from " + file + ".bak. The damaged file was kept as " + file +
                              ".damaged.\n");
  EXPECT_EQ(platform::ReadFileText(file), good);
  EXPECT_EQ(platform::ReadFileText(file + ".damaged"), "");
  EXPECT_TRUE(std::regex_search(Cli({"monitors", "list"}).out, std::regex("\n1 +Data +/\\S+ +yes +1\n")));
  EXPECT_EQ(Cli({"settings", "get", "Main", "BackupPath"}).out, home.path() + "/archives/\n");

  // A second run finds a readable file, does nothing and exits with 0.
  auto again = Cli({"settings", "restore-backup", "--yes"});
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.out, "The settings file " + file + " reads well; there is nothing to bring back.\n");
}

TEST_F(CliSettings, ChangesAreRefusedWhileAnotherInstanceRuns) {
  ASSERT_EQ(Cli({"settings", "dump"}).code, 0);
  // The test itself holds the instance lock, as a running program would.
  platform::InstanceLock running(home.WorkingFolder());
  ASSERT_TRUE(running.Owns());
  auto r = Cli({"settings", "set", "Main", "Jobs", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Tallowick Backup is already running"), std::string::npos);
  // Jobs is still 0, and reading works while the lock is held.
  EXPECT_EQ(Cli({"settings", "get", "Main", "Jobs"}).out, "0\n");  // reading needs no lock
}

TEST_F(CliSettings, VersionAndUsage) {
  auto v = Cli({"--version"});
  EXPECT_EQ(v.code, 0);
  EXPECT_NE(v.out.find("Tallowick Backup"), std::string::npos);
  EXPECT_NE(Cli({"--help"}).out.find("settings"), std::string::npos);
  // No arguments and an unknown settings verb both end with a nonzero code.
  EXPECT_NE(Cli({}).code, 0);
  EXPECT_NE(Cli({"settings", "frobnicate"}).code, 0);
}

}  // namespace
