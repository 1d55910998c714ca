#pragma once
// The settings that store a choice as a number. The numbers are what the file
// holds, so they never change. A file may hold any other number too (edited
// by hand, or written by a later version): an enum class keeps it as it is,
// and each reader decides what an unknown value does.

namespace settings {

// Main/Frequency: when the scheduler runs a backup.
enum class Frequency : int { Hourly = 0, Daily = 1, Weekly = 2, Manual = 3 };

// Main/BackupType: what a scheduled or default backup takes.
enum class BackupType : int { AllFiles = 0, ChangedFiles = 1 };

// Main/CompressionLevel; the order is the settings page's, not the strength.
enum class CompressionLevel : int { Fastest = 0, Maximum = 1, None = 2, Normal = 3 };

// Main/EncryptionType.
enum class EncryptionType : int { Rijndael128 = 0, Rijndael256 = 1, Blowfish = 2 };

// Main/DefaultArchiveSize: the volume size of a split archive. The two custom
// sizes have their thresholds in the engine's SpanningThreshold.
enum class ArchiveSize : int {
  Size1_44MB = 0,
  Size100MB = 1,
  Size200MB = 2,
  Size600MB = 3,
  Size650MB = 4,
  Size700MB = 5,
  Custom1 = 6,
  Custom2 = 7,
};

// Main/Method: how the archive stores each file's path.
enum class Method : int { FullPathWithDrive = 0, FullPathWithoutDrive = 1 };

// Main/Backupto: where a run's archive goes.
enum class Destination : int { Disc = 0, Folder = 1, Ftp = 2 };

// Restore/rgRestoreMode: the restore page's choice, in the order of its list.
enum class RestoreMode : int {
  AllFiles = 0,
  OnlyMissing = 1,
  MissingOrNewer = 2,
  OnlyExisting = 3,
  ConfirmEachOverwrite = 4,
};

// Proxy/Type: how the FTP login goes through the proxy.
enum class ProxyType : int { UserSite = 0, Site = 1, Open = 2, UserPass = 3, Transparent = 4 };

}  // namespace settings
