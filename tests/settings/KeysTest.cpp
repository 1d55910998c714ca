/*
 * Checks that every typed constant in the keys namespace matches its row in the key table. KeyRow
 * flattens a Key, JobKey or EntryKey into section, key, type and missing-value text, and
 * AllConstants lists one row per constant. A parameterized test looks each row up with FindKey,
 * and a coverage test checks that no table key lacks a constant. TypedAccess then reads and writes
 * through the constants on a real sealed file, covering choices, flags, paths, dates and the
 * fallbacks for missing keys.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <utility>

#include "settings/Keys.h"
#include "settings/SecurityIni.h"
#include "support/TempDir.h"

using namespace settings;

namespace {

// One constant as the table should know it.
struct KeyRow {
  // Test name suffix, so it may only hold letters, digits and underscores.
  std::string name;
  std::string section;  // "Job0" for a monitor key
  std::string key;      // a sample key for an entry key
  // Taken from the constant's template argument, not read from a stored value.
  KeyType type;
  std::string whenMissing;
};

// googletest calls this to name a failing parameter as section/key instead of dumping raw bytes.
void PrintTo(const KeyRow& row, std::ostream* os) { *os << row.section << '/' << row.key; }

// A Key carries its own section.
template <class T, KeyType Type>
KeyRow Row(std::string name, const Key<T, Type>& k) {
  return {std::move(name), std::string(k.section), std::string(k.key), Type, WhenMissingText(k)};
}
// A JobKey has no section of its own, so "Job0" stands for any monitor.
template <class T, KeyType Type>
KeyRow Row(std::string name, const JobKey<T, Type>& k) {
  return {std::move(name), "Job0", std::string(k.key), Type, WhenMissingText(k)};
}
// An EntryKey covers a whole family of keys, so the caller chooses which sample key to look up.
template <class T, KeyType Type>
KeyRow Row(std::string name, const EntryKey<T, Type>& k, std::string sampleKey) {
  return {std::move(name), std::string(k.section), std::move(sampleKey), Type, WhenMissingText(k)};
}

std::vector<KeyRow> AllConstants() {
  namespace k = keys;
  return {
      Row("Jobs", k::Jobs),
      Row("Frequency", k::Frequency),
      Row("BackupDay", k::BackupDay),
      Row("BackupHour", k::BackupHour),
      Row("BackupMinute", k::BackupMinute),
      Row("BackupType", k::BackupType),
      Row("CompressionLevel", k::CompressionLevel),
      Row("Backupto", k::Backupto),
      Row("BackupPath", k::BackupPath),
      Row("LockWriter", k::LockWriter),
      Row("FileName", k::FileName),
      Row("Method", k::Method),
      Row("UseEncryption", k::UseEncryption),
      Row("DefaultArchiveSize", k::DefaultArchiveSize),
      Row("ShutdownMachine", k::ShutdownMachine),
      Row("CurrentBackupVolume", k::CurrentBackupVolume),
      Row("UseFilename", k::UseFilename),
      Row("FormatCD", k::FormatCD),
      Row("VerifyAfterWrite", k::VerifyAfterWrite),
      Row("CatchUpMissed", k::CatchUpMissed),
      Row("Tipoftheday", k::Tipoftheday),
      Row("Backingup", k::Backingup),
      Row("EncryptionType", k::EncryptionType),
      Row("BackupSystemState", k::BackupSystemState),
      Row("BackupEmail", k::BackupEmail),
      Row("Path", k::Path),
      Row("Password", k::Password),
      Row("Drive", k::Drive),
      Row("DriveIndex", k::DriveIndex),
      Row("LastBackupDate", k::LastBackupDate),
      Row("LastBackupTime", k::LastBackupTime),
      Row("restore_RestoreMode", k::restore::RestoreMode),
      Row("exclude_FileType_BMP", k::exclude::FileType, "BMP"),
      Row("exclude_FileType_CUE", k::exclude::FileType, "CUE"),
      Row("excludefiles_Qty", k::excludefiles::Qty),
      Row("excludefiles_Mask", k::excludefiles::Mask, "0"),
      Row("ftp_Port", k::ftp::Port),
      Row("ftp_UseProxy", k::ftp::UseProxy),
      Row("ftp_StoreLocalCopy", k::ftp::StoreLocalCopy),
      Row("ftp_LocalCopyFolder", k::ftp::LocalCopyFolder),
      Row("ftp_Server", k::ftp::Server),
      Row("ftp_User", k::ftp::User),
      Row("ftp_Password", k::ftp::Password),
      Row("ftp_Path", k::ftp::Path),
      Row("proxy_Server", k::proxy::Server),
      Row("proxy_Port", k::proxy::Port),
      Row("proxy_User", k::proxy::User),
      Row("proxy_Password", k::proxy::Password),
      Row("proxy_Type", k::proxy::Type),
      Row("systemstate_BackupSystemState", k::systemstate::BackupSystemState),
      Row("systemstate_Keepfiles", k::systemstate::Keepfiles),
      Row("systemstate_Days", k::systemstate::Days),
      Row("networkserver_Enabled", k::networkserver::Enabled),
      Row("networkserver_BackupType", k::networkserver::BackupType),
      Row("networkserver_Path", k::networkserver::Path),
      Row("virtualwriter_Enabled", k::virtualwriter::Enabled),
      Row("virtualwriter_Folder", k::virtualwriter::Folder),
      Row("virtualwriter_Medium", k::virtualwriter::Medium),
      Row("virtualwriter_Capacity", k::virtualwriter::Capacity),
      Row("job_Description", k::job::Description),
      Row("job_JobType", k::job::JobType),
      Row("job_DefaultFolderIndex", k::job::DefaultFolderIndex),
      Row("job_BackupPath", k::job::BackupPath),
      Row("job_IncludeSubdirectories", k::job::IncludeSubdirectories),
      Row("job_Active", k::job::Active),
      Row("job_FileCount", k::job::FileCount),
  };
}

class KeyConstant : public testing::TestWithParam<KeyRow> {};

TEST_P(KeyConstant, MatchesTheTable) {
  const KeyRow& row = GetParam();
  // FindKey ignores case, so the exact comparisons below are what catch a misspelt constant.
  const KeyInfo* info = FindKey(row.section, row.key);
  ASSERT_NE(info, nullptr) << row.section << '/' << row.key;
  // Exact spelling: the file's names are sealed, so a case slip is another key.
  EXPECT_EQ(row.key, info->key);
  // Monitor keys are filed in the table under "Job#", which never equals the "Job0" the row uses.
  if (info->section != "Job#") {
    EXPECT_EQ(row.section, info->section);
  }
  EXPECT_EQ(row.type, info->type);
  EXPECT_EQ(row.whenMissing, info->whenMissing);
}

// Each instance is named after row.name, which is why the names use underscores and must be
// unique.
INSTANTIATE_TEST_SUITE_P(Keys, KeyConstant, testing::ValuesIn(AllConstants()),
                         [](const testing::TestParamInfo<KeyRow>& p) { return p.param.name; });

TEST(KeyConstants, EveryKeyOfTheTableHasOne) {
  std::set<std::pair<std::string, std::string>> covered;
  // "Job0" is turned back into "Job#" so rows match the table's own section name.
  for (const auto& row : AllConstants()) covered.insert({row.section == "Job0" ? "Job#" : row.section, row.key});
  for (const auto& k : KeyTable()) {
    // The file types are one entry key; the rows check two of them.
    if (k.section == sections::Exclude) continue;
    EXPECT_TRUE(covered.count({std::string(k.section), std::string(k.key)})) << k.section << '/' << k.key;
  }
  // Each of the 93 types must exist and share the one missing value of the FileType entry key.
  for (auto type : ExcludeTypes()) {
    const KeyInfo* info = FindKey(sections::Exclude, type);
    ASSERT_NE(info, nullptr) << type;
    EXPECT_EQ(info->whenMissing, WhenMissingText(keys::exclude::FileType)) << type;
  }
}

class TypedAccess : public testing::Test {
 protected:
  testing_support::TempDir dir;
  // Every test gets an empty sealed file, so every key is missing until the test writes it.
  TSECURITYINI ini{dir / "tallowickbackup.ini", ProgramPassphrases};
};

TEST_F(TypedAccess, ChoicesGoThroughTheFileAsTheirNumbers) {
  // With nothing stored, Frequency reads as Daily. A caller's fallback (Disc) is returned when
  // Backupto is absent.
  EXPECT_EQ(ini.Read(keys::Frequency), Frequency::Daily);
  EXPECT_EQ(ini.Read(keys::Backupto, Destination::Disc), Destination::Disc);

  ini.Write(keys::Frequency, Frequency::Manual);
  // A choice is written as its number; Manual is stored as "3".
  EXPECT_EQ(ini.ReadString("Main", "Frequency", ""), "3");
  EXPECT_EQ(ini.Read(keys::Frequency), Frequency::Manual);

  // A number no choice names reads back as it is, for the reader to judge.
  ini.WriteInteger("Main", "Frequency", 9);
  EXPECT_EQ(static_cast<int>(ini.Read(keys::Frequency)), 9);
  ini.WriteString("Main", "EncryptionType", "-1");
  EXPECT_EQ(static_cast<int>(ini.Read(keys::EncryptionType)), -1);
}

// Each type has its stored form: a flag as "0" or "1", a path as it is, a monitor key under the
// given JobN, a date as dd/mm/yyyy and a time as hh:mm:ss.
TEST_F(TypedAccess, OtherTypesUseTheStoredForms) {
  ini.Write(keys::UseEncryption, false);
  ini.Write(keys::BackupPath, std::string("/backups/"));
  ini.Write(sections::Job(2), keys::job::Active, 0);
  const platform::TDateTime moment = platform::EncodeDateTime({2024, 2, 29, 13, 5, 9, 0});
  ini.Write(keys::LastBackupDate, moment);
  ini.Write(keys::LastBackupTime, moment);

  EXPECT_EQ(ini.ReadString("Main", "UseEncryption", ""), "0");
  EXPECT_FALSE(ini.Read(keys::UseEncryption));
  EXPECT_EQ(ini.Read(keys::BackupPath), "/backups/");
  EXPECT_EQ(ini.ReadString("Job2", "Active", ""), "0");
  EXPECT_EQ(ini.Read(sections::Job(2), keys::job::Active), 0);
  // Job3 was never written, so Active falls back to the table's value 1.
  EXPECT_EQ(ini.Read(sections::Job(3), keys::job::Active), 1);
  // The lowercase names still find the values written through the constants.
  EXPECT_EQ(ini.ReadString("Main", "lastbackupdate", ""), "29/02/2024");
  EXPECT_EQ(ini.ReadString("Main", "lastbackuptime", ""), "13:05:09");

  // Missing keys: the table's assumption, or the caller's.
  EXPECT_EQ(ini.Read("Job7", keys::job::Description), "Folder Monitor");
  // A missing FileName reads "TallowickBackup", while the first start writes "TALLOWICK".
  EXPECT_EQ(ini.Read(keys::FileName), "TallowickBackup");
  EXPECT_EQ(ini.Read(keys::CurrentBackupVolume, 1), 1);
  // ReadText returns the table's missing value as text, not as a number.
  EXPECT_EQ(ini.ReadText(keys::ftp::Port), "21");
  // A caller's fallback wins over the table's assumption.
  EXPECT_EQ(ini.ReadText(keys::BackupHour, "16"), "16");
  // A file type with no stored flag reads as excluded.
  EXPECT_EQ(ini.Read(keys::exclude::FileType, "GIF"), true);
}

}  // namespace
