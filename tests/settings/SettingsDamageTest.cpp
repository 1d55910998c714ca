/*
 * Tests how the settings layer tells damaged settings files from ones the program wrote itself,
 * and what it does once it finds damage. FindDamage judges the text alone. TSECURITYINI refuses to
 * read a damaged file or to write over it, and reports why. A ".bak" copy beside the file follows
 * each saved change. RestoreSettingsBackup puts that copy back and sets the damaged file aside.
 * The fixture gives each test a fresh temporary folder holding one settings file, and tests that
 * damage the file first call WriteSome so there is a good copy to compare against.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>

#include "platform/TextFile.h"
#include "settings/FirstRun.h"
#include "settings/SecurityIni.h"
#include "settings/SettingsDamage.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace settings;
using testing_support::TempDir;
using testing_support::WriteWhole;
namespace fs = std::filesystem;

namespace {

class SettingsDamageTest : public ::testing::Test {
 protected:
  TempDir dir;
  // The copy's path is this one with ".bak" appended; the error messages below name it exactly
  // this way.
  std::string file = dir / "tallowickbackup.ini";
  std::string backup = file + ".bak";
  // One object serves a whole test, so in the looped cases each case meets the state that earlier
  // cases left in it.
  TSECURITYINI ini{file, ProgramPassphrases};

  static std::string Text(const std::string& path) { return platform::ReadFileText(path); }
  // Gives 0 when stat fails, for example when the file is missing. Comparing inodes before and
  // after a save shows whether the file was replaced or left alone.
  static ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  // A file as the program writes it, and its copy beside it.
  void WriteSome() {
    // Each write is saved at once, so after these three writes the file and its ".bak" copy hold
    // the same text. The last write stores an empty value.
    ini.WriteString("Main", "BackupPath", "/srv/backups/");
    ini.WriteString("Job0", "BackupPath", "/home/ann/data");
    ini.WriteString("Main", "FileName", "");
  }
};

std::string RandomBytes(std::size_t n) {
  std::mt19937 gen(20240611);
  std::string s(n, '\0');
  // Converting each 32-bit draw to char keeps only its low byte.
  for (auto& c : s) c = char(gen());
  return s;
}

// Cuts the text in the middle of its first line that holds text of the given kind.
std::string CutInside(const std::string& text, const std::string& after) {
  // Keeps the first occurrence of `after` and two more characters. For "=" that is two characters
  // into the first value, so the text stops partway through that entry's line.
  return text.substr(0, text.find(after) + after.size() + 2);
}

// Each case first writes Jobs=1, then makes its own change, and may then rewrite the bytes on
// disk. The result must not be judged damaged, a fresh reader must list its sections, and that
// reader must still be able to save a value and read it back.
TEST_F(SettingsDamageTest, FilesTheProgramWritesAreNeverJudgedDamaged) {
  struct Case {
    const char* name;
    std::function<void(TSECURITYINI&)> write;
    // By default the text on disk is left as written; the line-end cases strip every CR or every
    // LF from it.
    std::function<std::string(std::string)> onDisk = [](std::string t) { return t; };
  } cases[] = {
      {"empty values", [](TSECURITYINI& i) { i.WriteString("Main", "FileName", ""); }},
      {"one-character key names",
       [](TSECURITYINI& i) {
         i.WriteString("ExcludeFiles", "0", "*.sys");
         i.WriteString("ExcludeFiles", "1", "x");
       }},
      {"a value longer than the read limit",
       [](TSECURITYINI& i) { i.WriteString("Main", "Long", std::string(1200, 'x')); }},
      {"a section whose keys were all deleted",
       [](TSECURITYINI& i) {
         i.WriteString("Job1", "Description", "a");
         i.DeleteKey("Job1", "Description");
       }},
      {"no settings left", [](TSECURITYINI& i) { i.EraseSection("Main"); }},
      {"the first-run defaults",
       [](TSECURITYINI& i) {
         // The first-run defaults are made for the folder that holds the file itself.
         WriteFirstRunDefaults(i, MakeFirstRunContext(fs::path(i.FileName()).parent_path().string()));
       }},
      {"LF line ends", [](TSECURITYINI& i) { i.WriteString("Main", "Jobs", "1"); },
       [](std::string t) {
         std::erase(t, '\r');
         return t;
       }},
      {"CR line ends", [](TSECURITYINI& i) { i.WriteString("Main", "Jobs", "1"); },
       [](std::string t) {
         std::erase(t, '\n');
         return t;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, so nothing left by an earlier case can affect its verdict.
    TempDir d;
    const std::string f = d / "tallowickbackup.ini";
    TSECURITYINI writer(f, ProgramPassphrases);
    writer.WriteString("Main", "Jobs", "1");
    c.write(writer);
    // Reads the file and writes it back through onDisk, so any rewriting applies to the bytes the
    // writer produced.
    WriteWhole(f, c.onDisk(Text(f)));
    EXPECT_EQ(FindDamage(Text(f)), std::nullopt);
    TSECURITYINI reader(f, ProgramPassphrases);
    EXPECT_NO_THROW(reader.ReadSections());
    // A file judged whole must also accept writes; an empty LastWriteError means the write went
    // through.
    reader.WriteString("Main", "Frequency", "2");
    EXPECT_EQ(reader.LastWriteError(), "");
    EXPECT_EQ(reader.ReadString("Main", "Frequency", ""), "2");
  }
}

// Each damaged text is put over the file WriteSome saved. Reading must then throw
// ESettingsDamaged, and single writes, batched writes and an explicit UpdateFile must all be
// refused with the same message. OpenProgramSettings must not fall back to first-run defaults, and
// neither the file nor its copy may change.
TEST_F(SettingsDamageTest, DamagedFilesAreNeitherReadAsEmptyNorWrittenOver) {
  WriteSome();
  // The copy holds this text before any damage, and it must still hold it after every case,
  // because all the cases share one ini and one copy.
  const std::string good = Text(file);
  struct Case {
    const char* name;
    std::string text;
    // This is the exact wording FindDamage returns, and the same text appears in brackets inside
    // the message.
    std::string reason;
  } cases[] = {
      {"random bytes", RandomBytes(4096), "line 1 cannot be read"},
      {"zero length", "", "the file is empty"},
      {"cut inside a section name", good.substr(0, 3), "the file ends inside line 1"},
      {"cut inside a value", CutInside(good, "="), "the file ends inside line 2"},
      {"cut just after a key", good.substr(0, good.find('=') + 1), "the file ends inside line 2"},
      {"a value that is not whole groups", good.substr(0, good.find('=') + 1) + "A" + good.substr(good.find('=') + 1),
       "line 2 cannot be read"},
      {"a line that is neither a section nor an entry", good + "BackupPath\r\n", "line 7 cannot be read"},
      {"zeros where the end was", good.substr(0, good.size() - 20) + std::string(19, '\0') + "\n",
       "line 6 cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWhole(file, c.text);
    EXPECT_EQ(FindDamage(c.text), c.reason);
    // One message serves both paths: the exception thrown on a read and the LastWriteError left by
    // a refused write.
    const std::string message = "The settings file " + file + " is damaged (" + c.reason +
                                ") and was not read; it is left as it is. The copy of the last settings that read "
                                "well is " +
                                backup + ".";
    try {
      ini.ReadString("Main", "BackupPath", "");
      ADD_FAILURE() << "read as if it held nothing";
    } catch (const ESettingsDamaged& e) {
      EXPECT_EQ(e.what(), message);
      // The copy still holds good text, so it counts as usable for a restore.
      EXPECT_EQ(e.Damage().copy, SettingsDamage::Copy::Usable);
    }
    // The refused write does not throw; its reason is found only in LastWriteError.
    ini.WriteString("Main", "BackupPath", "/elsewhere/");
    EXPECT_EQ(ini.LastWriteError(), message);
    {
      // The Batch holds writes until its scope ends, and saving them at that point must be refused
      // as well.
      TSECURITYINI::Batch batch(ini);
      ini.WriteInteger("Main", "Jobs", 3);
    }
    ini.UpdateFile();
    // Opening the program's settings over the same folder throws instead of starting fresh.
    EXPECT_THROW(OpenProgramSettings(dir.path()), ESettingsDamaged);  // no first-run defaults either
    EXPECT_EQ(Text(file), c.text);
    EXPECT_EQ(Text(backup), good);
  }
}

// The file is damaged while a Batch is holding a write. The check must happen when the held writes
// are saved, not only when the batch began.
TEST_F(SettingsDamageTest, HeldWritesAreNotSavedOverAFileDamagedMeanwhile) {
  WriteSome();
  {
    TSECURITYINI::Batch batch(ini);
    ini.WriteInteger("Main", "Jobs", 3);
    // Empties the file inside the batch scope; the held write is saved at the closing brace.
    WriteWhole(file, "");
  }
  EXPECT_NE(ini.LastWriteError().find("is damaged (the file is empty)"), std::string::npos);
  EXPECT_EQ(Text(file), "");
}

// The copy is created with permissions 0600. A save that changes nothing leaves both files
// untouched. A change replaces the copy with the file's new text, and a copy that has gone missing
// is made again at the next save.
TEST_F(SettingsDamageTest, TheCopyFollowsEveryChangeAndOnlyChanges) {
  WriteSome();
  EXPECT_EQ(Text(backup), Text(file));
  struct stat st {};
  ASSERT_EQ(stat(backup.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits: read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Saving what the file already holds touches neither file.
  const ino_t fileInode = Inode(file), backupInode = Inode(backup);
  // This is the same value WriteSome stored, so the save has nothing new to write.
  ini.WriteString("Main", "BackupPath", "/srv/backups/");
  ini.UpdateFile();
  EXPECT_EQ(Inode(file), fileInode);
  EXPECT_EQ(Inode(backup), backupInode);

  ini.WriteString("Main", "BackupPath", "/srv/other/");
  EXPECT_EQ(Text(backup), Text(file));
  // A new inode means the copy was written as a new file, not changed in place.
  EXPECT_NE(Inode(backup), backupInode);

  // A missing copy is made again at the next save, changed or not.
  fs::remove(backup);
  ini.WriteString("Main", "BackupPath", "/srv/other/");
  EXPECT_EQ(Text(backup), Text(file));
}

// RestoreSettingsBackup returns nullopt when the file reads well. Otherwise it returns the path
// the damaged file was moved to, adding ".1" when ".damaged" is already taken so nothing is
// overwritten. It throws when the copy is damaged or missing, and in that case it leaves the file
// where it was.
TEST_F(SettingsDamageTest, RestoringPutsTheCopyBackAndKeepsTheDamagedFileAside) {
  WriteSome();
  const std::string good = Text(file);
  EXPECT_EQ(RestoreSettingsBackup(file), std::nullopt);  // reads well: nothing to do
  EXPECT_FALSE(fs::exists(file + ".damaged"));

  // An empty second text counts as damage too, because the file is empty.
  const std::string first = RandomBytes(100), second = "";
  WriteWhole(file, first);
  EXPECT_EQ(RestoreSettingsBackup(file), file + ".damaged");
  EXPECT_EQ(Text(file), good);
  // The fixture's ini reads the restored file normally.
  EXPECT_EQ(ini.ReadString("Job0", "BackupPath", ""), "/home/ann/data");
  WriteWhole(file, second);
  EXPECT_EQ(RestoreSettingsBackup(file), file + ".damaged.1");
  EXPECT_EQ(Text(file + ".damaged"), first);
  EXPECT_EQ(Text(file + ".damaged.1"), second);

  // A copy that does not read back either is never put in place.
  WriteWhole(file, first);
  WriteWhole(backup, good.substr(0, 10));
  try {
    RestoreSettingsBackup(file);
    ADD_FAILURE();
  } catch (const ESettingsDamaged& e) {
    EXPECT_EQ(e.Damage().copy, SettingsDamage::Copy::Damaged);
    EXPECT_NE(std::string(e.what()).find("Its copy " + backup + " cannot be used either (the file ends inside line 1)"),
              std::string::npos);
  }
  fs::remove(backup);
  try {
    RestoreSettingsBackup(file);
    ADD_FAILURE();
  } catch (const ESettingsDamaged& e) {
    EXPECT_NE(std::string(e.what()).find("There is no copy of earlier settings: " + backup + " does not exist."),
              std::string::npos);
  }
  // Both failed restores left the damaged file in place.
  EXPECT_EQ(Text(file), first);
}

}  // namespace
