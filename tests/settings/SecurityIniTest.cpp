/*
 * Tests TSECURITYINI, a settings file whose section names, key names and values are stored sealed
 * with the program's passphrases. The tests cover the file's layout and owner-only permissions,
 * how letter case is handled, the read length limit, number, flag, date and time parsing, and
 * reading the file afresh on every access. They also cover batched writes, saves that survive a
 * crash or a kill, failed saves that are kept for later, and one object shared by two threads.
 * Each test works on its own file in a temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/TextFile.h"
#include "settings/SealedText.h"
#include "settings/SecurityIni.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace settings;
using platform::TDateTime;
using testing_support::TempDir;

namespace {

class SecurityIniTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string file = dir / "tallowickbackup.ini";
  // Declared after file, so the path is set before the object opens it.
  TSECURITYINI ini{file, ProgramPassphrases};

  std::string FileText() { return platform::ReadFileText(file); }
  void PutFile(const std::string& text) { testing_support::WriteWhole(file, text); }
};

TEST_F(SecurityIniTest, FileHoldsOnlySealedNamesAndValues) {
  ini.WriteString("Main", "BackupPath", "/home/user/backups/");
  ini.WriteInteger("Main", "Jobs", 3);
  ini.WriteString("FTP", "Password", "secret");
  // No plain name or value may appear anywhere in the text.
  std::string text = FileText();
  for (std::string plain : {"Main", "BackupPath", "backups", "Jobs", "FTP", "Password", "secret"})
    EXPECT_EQ(text.find(plain), std::string::npos) << plain;
  // Each line is a sealed section header, a sealed name=value pair or empty; the value part may be
  // empty.
  const std::regex line(R"(\[[A-Za-z0-9+/!]+\]|[A-Za-z0-9+/!]+=[A-Za-z0-9+/!]*|)");
  for (const auto& l : platform::SplitLines(text)) EXPECT_TRUE(std::regex_match(l, line)) << l;
  // Lines end in CRLF.
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  EXPECT_EQ(ini.ReadString("Main", "BackupPath", ""), "/home/user/backups/");
  EXPECT_EQ(ini.ReadString("FTP", "Password", ""), "secret");
  // The value is sealed twice: the name passphrase inside, the value passphrase outside.
  std::string sealedValue = SealText(ProgramPassphrases.value, SealText(ProgramPassphrases.name, "secret"));
  EXPECT_NE(text.find(SealText(ProgramPassphrases.name, "Password") + "=" + sealedValue), std::string::npos);
}

TEST_F(SecurityIniTest, SettingsFileIsPrivateToItsOwner) {
  ini.WriteString("Main", "Password", "x");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SecurityIniTest, EmptyValuesAndDefaults) {
  ini.WriteString("Main", "FileName", "");
  // An empty value is written as the sealed name, "=" and the line end, and reads back as ""
  // rather than the fallback.
  EXPECT_NE(FileText().find(SealText(ProgramPassphrases.name, "FileName") + "=\r\n"), std::string::npos);
  EXPECT_EQ(ini.ReadString("Main", "FileName", "TallowickBackup"), "");  // present but empty
  EXPECT_EQ(ini.ReadString("Main", "Missing", "fallback"), "fallback");
  EXPECT_EQ(ini.ReadString("Nowhere", "Missing", "fallback"), "fallback");
}

TEST_F(SecurityIniTest, ShortKeyNamesRoundTrip) {
  for (std::string key : {"0", "1", "qt", "qty", "Jobs", "Backupto"}) ini.WriteString("ExcludeFiles", key, "v" + key);
  for (std::string key : {"0", "1", "qt", "qty", "Jobs", "Backupto"})
    EXPECT_EQ(ini.ReadString("ExcludeFiles", key, ""), "v" + key);
  std::string text = FileText();
  EXPECT_NE(text.find("\r\n" + SealText(ProgramPassphrases.name, "0") + "="), std::string::npos);
  // A one-character name seals to four characters, the last two being "!!".
  EXPECT_EQ(SealText(ProgramPassphrases.name, "0").substr(2), "!!");
}

TEST_F(SecurityIniTest, NamesAreSealedExactlyAsGiven) {
  // "main" and "Main" seal differently, so they are separate sections; a read from one never sees
  // the other.
  ini.WriteString("main", "Jobs", "1");
  EXPECT_EQ(ini.ReadString("Main", "Jobs", "none"), "none");
  ini.WriteString("Main", "Jobs", "2");
  EXPECT_EQ(ini.ReadString("main", "Jobs", ""), "1");
  // Both sections are listed in the order they were written.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"main", "Main"}));
  // After unsealing, key names compare without regard to case.
  EXPECT_TRUE(ini.ValueExists("Main", "JOBS"));
  EXPECT_FALSE(ini.ValueExists("Main", "Frequency"));
}

TEST_F(SecurityIniTest, SealedNamesMatchWithoutRegardToCase) {
  // Another writer may have changed the letter case of a sealed name; the
  // file layout matches it all the same.
  std::string s = SealText(ProgramPassphrases.name, "Main"), k = SealText(ProgramPassphrases.name, "Jobs");
  std::string v = SealText(ProgramPassphrases.value, SealText(ProgramPassphrases.name, "7"));
  auto lower = [](std::string x) {
    for (auto& c : x) c = char(std::tolower(static_cast<unsigned char>(c)));
    return x;
  };
  PutFile("[" + lower(s) + "]\r\n" + k + "=" + v + "\r\n");
  // The lower-cased section header is still found.
  EXPECT_EQ(ini.ReadInteger("Main", "Jobs", 0), 7);
  ini.WriteInteger("Main", "Jobs", 8);
  // The write goes into the existing section instead of adding a second one.
  EXPECT_EQ(ini.ReadSections().size(), 1u);
  EXPECT_EQ(ini.ReadInteger("Main", "Jobs", 0), 8);
}

TEST_F(SecurityIniTest, ReadsStopAt2047SealedCharacters) {
  std::string fits(1000, 'x');  // seals twice to 1780 characters
  ini.WriteString("Main", "Short", fits);
  EXPECT_EQ(ini.ReadString("Main", "Short", ""), fits);
  ini.WriteString("Main", "Long", std::string(1200, 'x'));  // 2136 sealed characters, cut to 2047
  // Reading the cut text fails with EBase64Error instead of returning a shortened value.
  EXPECT_THROW(ini.ReadString("Main", "Long", ""), EBase64Error);
}

TEST_F(SecurityIniTest, IntegerFlagDateAndTimeConversions) {
  struct Case {
    std::string stored;
    int expected;
  } cases[] = {{"42", 42},    {"-7", -7},  {"0x1A", 26}, {"0X1a", 26}, {"0x", 99},          {"", 99},
               {"12abc", 99}, {"abc", 99}, {"0xZZ", 99}, {"+5", 5},    {"99999999999", 99}, {"0xFFFFFFFF", -1}};
  for (const auto& c : cases) {
    ini.WriteString("Main", "N", c.stored);
    EXPECT_EQ(ini.ReadInteger("Main", "N", 99), c.expected) << c.stored;
  }
  ini.WriteBool("Main", "B", true);
  EXPECT_EQ(ini.ReadString("Main", "B", ""), "1");
  ini.WriteBool("Main", "B", false);
  EXPECT_EQ(ini.ReadString("Main", "B", ""), "0");
  EXPECT_FALSE(ini.ReadBool("Main", "B", true));
  EXPECT_TRUE(ini.ReadBool("Main", "Missing", true));
  ini.WriteString("Main", "B", "junk");
  // "junk" gives the default (true here), while any other number, such as 2, reads as true.
  EXPECT_TRUE(ini.ReadBool("Main", "B", true));
  ini.WriteString("Main", "B", "2");
  EXPECT_TRUE(ini.ReadBool("Main", "B", false));

  TDateTime moment = platform::EncodeDateTime({2026, 3, 9, 14, 5, 7, 0});
  ini.WriteDate("Main", "lastbackupdate", moment);
  ini.WriteTime("Main", "lastbackuptime", moment);
  EXPECT_EQ(ini.ReadString("Main", "lastbackupdate", ""), "09/03/2026");
  EXPECT_EQ(ini.ReadString("Main", "lastbackuptime", ""), "14:05:07");
  EXPECT_EQ(ini.ReadDate("Main", "lastbackupdate", {}), platform::DateOf(moment));
  EXPECT_EQ(platform::FormatTime(ini.ReadTime("Main", "lastbackuptime", {})), "14:05:07");
  // Any value works as long as it is recognisable. 31 February and 25:00:00 are rejected and give
  // it back unchanged.
  const TDateTime fallback{0.000505050505050505};
  EXPECT_EQ(ini.ReadDate("Main", "Missing", fallback), fallback);
  ini.WriteString("Main", "lastbackupdate", "31/02/2026");
  EXPECT_EQ(ini.ReadDate("Main", "lastbackupdate", fallback), fallback);
  ini.WriteString("Main", "lastbackuptime", "25:00:00");
  EXPECT_EQ(ini.ReadTime("Main", "lastbackuptime", fallback), fallback);
}

TEST_F(SecurityIniTest, SectionsAndKeysListInFileOrderAndCanBeRemoved) {
  ini.WriteString("Job0", "Description", "a");
  ini.WriteString("Job0", "BackupPath", "/a");
  ini.WriteString("Job1", "Description", "b");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Job0", "Job1"}));
  EXPECT_EQ(ini.ReadSection("Job0"), (std::vector<std::string>{"Description", "BackupPath"}));
  ini.DeleteKey("Job0", "Description");
  EXPECT_EQ(ini.ReadSection("Job0"), (std::vector<std::string>{"BackupPath"}));
  ini.EraseSection("Job0");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Job1"}));
  EXPECT_TRUE(ini.ReadSection("Job0").empty());
  EXPECT_FALSE(ini.SectionExists("Job0"));
}

TEST_F(SecurityIniTest, EveryReadSeesTheFileAsItIsNow) {
  ini.WriteInteger("Main", "Jobs", 1);
  // A second object on the same file stands in for another writer.
  TSECURITYINI other(file, ProgramPassphrases);
  other.WriteInteger("Main", "Jobs", 5);
  other.WriteInteger("Main", "Frequency", 2);
  // The first object sees 5 because each read goes back to the file.
  EXPECT_EQ(ini.ReadInteger("Main", "Jobs", 0), 5);
  // A write starts from the file as it is, so the other writer's key survives.
  ini.WriteInteger("Main", "BackupDay", 4);
  EXPECT_EQ(other.ReadInteger("Main", "Frequency", 0), 2);
  EXPECT_EQ(other.ReadInteger("Main", "BackupDay", 0), 4);
}

TEST_F(SecurityIniTest, BatchHoldsWritesUntilItEnds) {
  {
    // While the batch lives, nothing reaches disk and the file is not even created. Ending the
    // batch saves once.
    TSECURITYINI::Batch batch(ini);
    ini.WriteInteger("Main", "Jobs", 3);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(ini.ReadInteger("Main", "Jobs", 0), 3);  // the held value is what the program sees
  }
  EXPECT_EQ(TSECURITYINI(file, ProgramPassphrases).ReadInteger("Main", "Jobs", 0), 3);
}

TEST_F(SecurityIniTest, CrashBeforeTheRenameLeavesTheOldFileReadable) {
  ini.WriteInteger("Main", "Jobs", 1);
  // The hook throws just before the new text is renamed over the file. The old file must then
  // still read Jobs 1, and the error is kept in LastWriteError.
  platform::SetBeforeRenameHook([](const std::string&) { throw std::runtime_error("crash"); });
  ini.WriteInteger("Main", "Jobs", 2);
  platform::SetBeforeRenameHook(nullptr);
  EXPECT_EQ(ini.LastWriteError(), "crash");
  TSECURITYINI fresh(file, ProgramPassphrases);
  EXPECT_EQ(fresh.ReadInteger("Main", "Jobs", 0), 1);
  // The unrenamed write stays next to the file and is removed here.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename() != "tallowickbackup.ini") std::filesystem::remove(e.path());  // the crash's leftover
}

// Eight rounds kill a writer at growing delays (2 ms, then 1.5 ms more each round), hoping to
// catch a save midway. A reader must then still find the seed value and a counter of 0 or more.
TEST_F(SecurityIniTest, KillingAWriterNeverLeavesAnUnreadableFile) {
  ini.WriteString("Main", "Seed", std::string(500, 's'));
  for (int round = 0; round < 8; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child writes the counter in an endless loop and only stops when killed.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TSECURITYINI writer(file, ProgramPassphrases);
      writer.WriteInteger("Main", "Counter", 0);
      (void)!write(ready[1], "r", 1);
      for (int i = 1;; ++i) writer.WriteInteger("Main", "Counter", i);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);  // killed only once it has saved something
    close(ready[0]);
    close(ready[1]);
    usleep(useconds_t(2000 + round * 1500));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    TSECURITYINI reader(file, ProgramPassphrases);
    EXPECT_EQ(reader.ReadString("Main", "Seed", ""), std::string(500, 's'));
    EXPECT_GE(reader.ReadInteger("Main", "Counter", -1), 0);
  }
}

TEST_F(SecurityIniTest, FailedSaveIsReportedAndKeptForTheNextAttempt) {
  std::string sub = dir / "sub";
  std::filesystem::create_directory(sub);
  TSECURITYINI inSub(sub + "/tallowickbackup.ini", ProgramPassphrases);
  // Removing the folder makes the save fail.
  std::filesystem::remove(sub);  // nowhere to write
  inSub.WriteInteger("Main", "Jobs", 4);
  EXPECT_FALSE(inSub.LastWriteError().empty());
  // The value stays readable from the object after the failed save.
  EXPECT_EQ(inSub.ReadInteger("Main", "Jobs", 0), 4);
  std::filesystem::create_directory(sub);
  // UpdateFile retries the save now that the folder exists, clears the error and puts the held
  // value on disk.
  inSub.UpdateFile();
  EXPECT_TRUE(inSub.LastWriteError().empty());
  EXPECT_EQ(TSECURITYINI(sub + "/tallowickbackup.ini", ProgramPassphrases).ReadInteger("Main", "Jobs", 0), 4);
}

TEST_F(SecurityIniTest, UnreadableFileIsAnErrorNotAnEmptyFile) {
  // A directory in the file's place must raise system_error rather than read as an empty settings
  // file.
  std::filesystem::create_directory(file);  // exists, but cannot be read as a file
  EXPECT_THROW(ini.ReadString("Main", "Jobs", ""), std::system_error);
}

TEST_F(SecurityIniTest, TwoThreadsShareOneObject) {
  // Each thread writes its own key and reads it straight back, so a lost or interleaved write
  // shows up as a wrong value.
  auto work = [&](const std::string& key) {
    for (int i = 0; i < 40; ++i) {
      ini.WriteInteger("Main", key, i);
      EXPECT_EQ(ini.ReadInteger("Main", key, -1), i);
    }
  };
  std::thread a(work, "A"), b(work, "B");
  a.join();
  b.join();
  EXPECT_EQ(ini.ReadInteger("Main", "A", -1), 39);
  EXPECT_EQ(ini.ReadInteger("Main", "B", -1), 39);
}

}  // namespace
