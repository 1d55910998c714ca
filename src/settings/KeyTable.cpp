/*
 * Builds the one table of every known settings key, with its type, the value a first start writes
 * and a description, and answers lookups against it. BuildTable orders the rows the way the
 * first-run defaults are written: Main, Restore, the generated Exclude rows, then the other
 * sections. KeyTable builds the table once and hands out views of it, so pointers from FindKey
 * stay valid. Rows under "Job#" stand for every numbered monitor section. AllowedValues adds the
 * value range of flags and choice keys.
 */
#include "settings/KeyTable.h"

#include <algorithm>
#include <array>
#include <vector>

#include "settings/IniDocument.h"

namespace settings {
namespace {

using enum KeyType;
using std::nullopt;

// These are the file types stored without compression. Each becomes a Flag key of section Exclude
// that a first start sets to 1. They are spelled in upper case here, but FindKey matches them in
// any case.
constexpr std::string_view Types[] = {
    "BMP", "CEL", "DICOM", "FAX", "FITS", "FLI", "GBR", "GLCOR", "GIF", "GZIP",
    "JPEG", "JPG", "PAT", "PCX", "PIX", "PNG", "PNM", "PSD", "PFP", "SGI",
    "SUNRAS", "SVG", "TGA", "WMF", "TIF", "XBM", "XPM", "XWD", "EPS", "PDD",
    "RLE", "FML", "JPE", "PDP", "PDF", "AI", "PCD", "PCT", "PIC", "PXR",
    "RAW", "SCT", "ICB", "VST", "CDA", "MID", "MIDI", "RMI", "KAR", "MIZ",
    "MP1", "MP2", "MP3", "AAC", "NSV", "NSA", "OGG", "WAV", "VOC", "AU",
    "SND", "AIF", "AIFF", "WMA", "MPG", "MPEG", "AVI", "ASF", "MV1", "MPA",
    "WMV", "ZIP", "ARJ", "ACE", "ARC", "BH", "CAB", "GZ", "JAR", "LZH",
    "LHA", "RAR", "TAR", "ZOO", "B64", "BHX", "HQX", "MIM", "TAZ", "TZ",
    "NRG", "ISO", "CUE",
};
// The build fails when the list no longer holds 93 entries.
static_assert(std::size(Types) == 93);

// Within each section the keys a first start writes come first, in the order
// it writes them.
constexpr KeyInfo Fixed[] = {
    {"Main", "Jobs", Integer, "0", "0", "highest monitor number; the monitors are sections Job0 ... Job<Jobs>"},
    {"Main", "Frequency", Integer, "1", "1", "schedule: 0 hourly, 1 daily, 2 weekly, 3 manual"},
    {"Main", "BackupDay", Integer, "3", "1", "weekday of weekly backups, 1 Monday ... 7 Sunday"},
    {"Main", "BackupHour", Integer, "16", "0", "hour of the scheduled backup, 0-23 (the schedule text assumes 16)"},
    {"Main", "BackupMinute", Integer, "30", "0", "minute of the scheduled backup, 0-59 (the schedule text assumes 30)"},
    {"Main", "BackupType", Integer, "0", "0", "default backup type: 0 all files, 1 changed files"},
    {"Main", "CompressionLevel", Integer, "0", "0", "0 fastest, 1 maximum, 2 none, 3 normal"},
    {"Main", "Backupto", Integer, "1", "1", "destination: 0 CD/DVD writer, 1 folder, 2 FTP server (the backup run and the settings dialog assume 0)"},
    {"Main", "BackupPath", Text, "${BackupFolder}", "", "destination folder; the archive name is appended to it directly"},
    {"Main", "LockWriter", Flag, "0", "0", "keep the writer reserved for backups"},
    {"Main", "FileName", Text, "TALLOWICK", "TallowickBackup", "name part of the archive name"},
    {"Main", "Method", Integer, "1", "0", "stored paths: 0 full path with drive, 1 full path without drive"},
    {"Main", "UseEncryption", Flag, "0", "1", "encrypt archives with Password"},
    {"Main", "DefaultArchiveSize", Integer, "5", "0", "volume size: 0 1.44 MB, 1 100 MB, 2 200 MB, 3 600 MB, 4 650 MB, 5 700 MB, 6 and 7 custom"},
    {"Main", "ShutdownMachine", Flag, "0", "0", "power the machine off after a backup"},
    {"Main", "CurrentBackupVolume", Integer, "0", "0", "running archive number (1 when a run is undone)"},
    {"Main", "UseFilename", Flag, "1", "1", "use the computer name as FileName"},
    {"Main", "FormatCD", Flag, "0", "0", "erase a rewritable disc before writing"},
    {"Main", "Tipoftheday", Flag, "1", "0", "show the tip of the day"},
    {"Main", "Backingup", Flag, "0", "1", "a backup run is in progress; left set by an interrupted run"},
    {"Main", "EncryptionType", Integer, "0", "0", "0 Rijndael 128-bit, 1 Rijndael 256-bit, 2 Blowfish"},
    {"Main", "BackupSystemState", Flag, "0", "0", "written at first start; nothing reads it"},
    {"Main", "BackupEmail", Flag, "0", "0", "set by the e-mail assistant; drives the e-mail indicator"},
    {"Main", "Path", Text, "${WorkingFolder}", "", "the working folder"},
    {"Main", "Password", Text, nullopt, "", "archive password"},
    {"Main", "Drive", Text, nullopt, "", "device-list entry of the chosen writer"},
    {"Main", "DriveIndex", Integer, nullopt, "0", "position of that writer in the device list"},
    {"Main", "lastbackupdate", Date, nullopt, "30/12/1899", "date of the end of the last backup run"},
    {"Main", "lastbackuptime", Time, nullopt, "00:00:43", "time of the end of the last backup run"},
    {"Main", "VerifyAfterWrite", Flag, nullopt, "1", "read a written disc back and compare it with the image"},
    {"Main", "CatchUpMissed", Flag, nullopt, "1", "at start-up, run one backup when a scheduled one was missed"},
    {"Restore", "rgRestoreMode", Integer, "2", "0", "the restore page's mode choice"},
    {"ExcludeFiles", "qty", Integer, "1", "0", "number of exclusion masks"},
    {"ExcludeFiles", "0", Text, "*.sys", "", "exclusion mask; keys 0 ... qty-1"},
    {"FTP", "Port", Integer, "21", "21", "server port (read as text)"},
    {"FTP", "UseProxy", Flag, "0", "0", "log in through the proxy"},
    {"FTP", "StoreLocalCopy", Flag, "0", "0", "also keep the archive in LocalCopyFolder"},
    {"FTP", "LocalCopyFolder", Text, "${BackupFolder}", "/", "folder of the local copy"},
    {"FTP", "Server", Text, nullopt, "", "server name"},
    {"FTP", "User", Text, nullopt, "", "user name"},
    {"FTP", "Password", Text, nullopt, "", "password"},
    {"FTP", "Path", Text, nullopt, "", "server folder"},
    {"Proxy", "Server", Text, nullopt, "", "proxy server name"},
    {"Proxy", "Port", Text, nullopt, "21", "proxy port (empty in the settings dialog)"},
    {"Proxy", "User", Text, nullopt, "", "proxy user name"},
    {"Proxy", "Password", Text, nullopt, "", "proxy password"},
    {"Proxy", "Type", Integer, nullopt, "0", "position in the proxy type list"},
    {"SystemState", "BackupSystemState", Flag, nullopt, "0", "take a system snapshot in every run"},
    {"SystemState", "Keepfiles", Integer, nullopt, "0", "keep older snapshots"},
    {"SystemState", "Days", Integer, nullopt, "1", "days to keep snapshots"},
    {"NetworkServer", "Enabled", Flag, nullopt, "0", "this computer backs up a network folder"},
    {"NetworkServer", "BackupType", Integer, nullopt, "0", "0 changed files, 1 all files and delete them after the backup"},
    {"NetworkServer", "Path", Text, nullopt, "", "the network folder"},
    {"VirtualWriter", "Enabled", Flag, nullopt, "1", "offer the virtual writer (a drive emulated in software) in the drive list"},
    {"VirtualWriter", "Folder", Text, nullopt, "", "where the virtual writer keeps its disc image and state; empty: the working folder + \"Virtual writer/\""},
    {"VirtualWriter", "Medium", Text, nullopt, "cd-r", "medium of a new blank disc: cd-r, cd-rw, dvd-r, dvd-rw, dvd+r, dvd+rw or dvd-ram"},
    {"VirtualWriter", "Capacity", Integer, nullopt, "0", "2048-byte blocks of a new blank disc; 0: the medium's own"},
    {"Job#", "Description", Text, nullopt, "Folder Monitor", "monitor name"},
    {"Job#", "JobType", Integer, nullopt, "0", "0 a standard folder, 1 a folder of the user's choice"},
    {"Job#", "DefaultFolderIndex", Integer, nullopt, "-1", "position in the standard folder table, -1 for none"},
    {"Job#", "BackupPath", Text, nullopt, "", "the monitored folder"},
    {"Job#", "IncludeSubdirectories", Integer, nullopt, "0", "1 to take sub-folders too"},
    {"Job#", "Active", Integer, nullopt, "1", "1 when the monitor takes part in backups"},
    {"Job#", "FileCount", Integer, nullopt, "0", "files found by the last count"},
};

// The keys that hold a choice or a clock value, with the values their
// meanings list. Flags need no row: they are always 0 or 1.
struct RangeRow {
  // Both are compared exactly with the table's own spellings, and monitor keys use "Job#".
  std::string_view section, key;
  // The lowest and highest allowed values, both included. Frequency's 0 to 3 covers hourly through
  // manual.
  AllowedRange range;
};
// Text, Date and Time keys have no row, and neither do integers such as Jobs, DriveIndex or
// FileCount, so they carry no range.
constexpr RangeRow Ranges[] = {
    {"Main", "Frequency", {0, 3}},
    {"Main", "BackupDay", {1, 7}},
    {"Main", "BackupHour", {0, 23}},
    {"Main", "BackupMinute", {0, 59}},
    {"Main", "BackupType", {0, 1}},
    {"Main", "CompressionLevel", {0, 3}},
    {"Main", "Backupto", {0, 2}},
    {"Main", "Method", {0, 1}},
    {"Main", "DefaultArchiveSize", {0, 7}},
    {"Main", "EncryptionType", {0, 2}},
    {"Restore", "rgRestoreMode", {0, 4}},
    {"Proxy", "Type", {0, 4}},
    {"NetworkServer", "BackupType", {0, 1}},
    {"Job#", "JobType", {0, 1}},
    {"Job#", "IncludeSubdirectories", {0, 1}},
    {"Job#", "Active", {0, 1}},
};

std::vector<KeyInfo> BuildTable() {
  std::vector<KeyInfo> table;
  // add copies a section's rows in their order within Fixed. A section of Fixed reaches the table
  // only if one of the calls below names it.
  auto add = [&](std::string_view section) {
    for (const auto& k : Fixed)
      if (k.section == section) table.push_back(k);
  };
  add("Main");
  add("Restore");
  // The Exclude section sits between Restore and ExcludeFiles in the order of
  // the first-run defaults.
  for (auto t : Types) table.push_back({"Exclude", t, Flag, "1", "1", "store this file type without compression"});
  // These come after Exclude, in this order.
  for (auto s : {"ExcludeFiles", "FTP", "Proxy", "SystemState", "NetworkServer", "VirtualWriter", "Job#"}) add(s);
  return table;
}

}  // namespace

std::span<const KeyInfo> KeyTable() {
  // A function-local static is built on the first call only and lives for the rest of the program,
  // so the returned span and pointers into it stay valid.
  static const std::vector<KeyInfo> table = BuildTable();
  return table;
}

// A view of Types, in its listed order and upper-case spelling.
std::span<const std::string_view> ExcludeTypes() { return Types; }

const KeyInfo* FindKey(std::string_view section, std::string_view key) {
  // A section counts as a monitor section when it is "Job" in any case followed by one or more
  // digits and nothing else. "JOB12" maps to the Job# rows; "Job", "Job-1" and "Jobs" do not.
  bool job = section.size() > 3 && SameText(section.substr(0, 3), "Job") &&
             std::all_of(section.begin() + 3, section.end(), [](char c) { return c >= '0' && c <= '9'; });
  for (const auto& k : KeyTable())
    if ((job ? k.section == "Job#" : SameText(k.section, section)) && SameText(k.key, key)) return &k;
  return nullptr;
}

std::optional<AllowedRange> AllowedValues(const KeyInfo& key) {
  if (key.type == KeyType::Flag) return AllowedRange{0, 1};
  for (const auto& r : Ranges)
    if (r.section == key.section && r.key == key.key) return r.range;
  // Keys without a row get nullopt; FTP Port, an Integer, is one of them.
  return std::nullopt;
}

}  // namespace settings
