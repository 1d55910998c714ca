#pragma once
// TArchiveEngine: creates, updates, lists, tests and extracts archives.
// Everything runs on the caller's thread except the block coding, which
// uses every core. Questions to the user (overwrite, password, failures)
// go to an event handler when one is set, else to the user-interface port.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "archive/ArcSignatures.h"
#include "archive/ArcTypes.h"
#include "archive/CompressionSettings.h"
#include "archive/DirItem.h"
#include "archive/EArcException.h"
#include "archive/EntryIo.h"
#include "archive/VolumeSet.h"

namespace platform {
class UserPort;
}

namespace archive {

class ArchiveStream;
class FileStream;
class VolumeReader;
class VolumeWriter;
class EntryReadAhead;
class TargetFolders;
struct TArcLocalHeader;

enum TArcShareMode { smShareCompat, smShareExclusive, smShareDenyWrite, smShareDenyRead, smShareDenyNone };

struct TArcOptions {
  TArcStorePathMode StorePath = spRelativePath;
  bool Recurse = true;
  // Kept for callers; Linux has no share modes to apply.
  TArcShareMode ShareMode = smShareDenyNone;
  TArcOverwriteMode OverwriteMode = omAlways;
  bool CreateDirs = true;
  bool ReplaceReadOnly = true;
  bool SetAttributes = true;
  std::uint32_t SearchAttr = 0x28BF;
  bool FlushBuffers = true;
  bool OEMFileNames = true;
};

// One entry as listing shows it.
struct TArcArchiveItem {
  std::string FileName;    // after the last "/"
  std::string StoredPath;  // the folder part with a trailing "/", or empty
  std::uint64_t CompressedSize = 0;
  std::uint64_t UncompressedSize = 0;
  double CompressionRate = 0;
  bool Encrypted = false;
  std::uint16_t LastModFileTime = 0;
  std::uint16_t LastModFileDate = 0;
  std::uint32_t CRC = 0;
  std::uint32_t ExternalFileAttributes = 0;
  std::string FileComment;
  // Search state.
  std::string mask;
  std::uint32_t attr = 0;
  std::size_t index = 0;
};

// One entry that extraction or testing could not give back, and why.
struct TArcEntryFailure {
  std::string name;
  std::string reason;
};

// What the last ExtractFiles or TestFiles did with the entries it took, so
// a caller can tell a complete run from one that lost files on the way.
struct TArcRunReport {
  std::size_t selected = 0;  // entries the masks took
  std::size_t done = 0;      // extracted, or found intact
  std::size_t passed = 0;    // left alone by choice (the overwrite rule, the filter)
  // Every entry taken and not given back, with why; those a stopped run
  // never reached among them.
  std::vector<TArcEntryFailure> failed;
  // Why the run ended before its last entry (the disk is full); empty when
  // it did not.
  std::string stoppedBy;
  std::size_t notReached = 0;  // of failed, the entries never started because the run stopped

  bool Complete() const { return failed.empty() && stoppedBy.empty(); }
};

// What a repair could not give back whole: entries kept in part under a
// name that says so, and entries of which nothing could be read.
struct TArcRepairReport {
  // The archive had no directory; what it held was found by a scan, so
  // entries after the damage may be missing without a name to show.
  bool directoryRebuilt = false;
  struct Damaged {
    std::string name;    // the entry's own name
    std::string keptAs;  // the name its readable part is kept under
    std::string reason;
  };
  std::vector<Damaged> damaged;
  std::vector<TArcEntryFailure> lost;
  // Where a repair in place kept the archive as it was ("" for a repair
  // into another file).
  std::string original;

  bool Clean() const { return !directoryRebuilt && damaged.empty() && lost.empty(); }
};

// The suffix a damaged entry's readable part is kept under by a repair, so
// wrong bytes never return under the file's real name.
inline constexpr const char* DamagedSuffix = ".damaged";
// The suffix the archive repaired in place is kept under, as it was.
inline constexpr const char* RepairBackupSuffix = ".bak";

// File open modes of OpenArchive.
inline constexpr int fmCreate = -1;
inline constexpr int fmOpenRead = 0x00;
inline constexpr int fmOpenReadWrite = 0x02;
inline constexpr int fmShareDenyWrite = 0x20;
inline constexpr int fmShareDenyNone = 0x40;

class TArchiveEngine {
 public:
  using TOnFileProgress = std::function<void(TArchiveEngine& sender, const std::string& fileName, double progress,
                                             TArcProcessOperation operation, TArcProgressPhase phase, bool& cancel)>;
  using TOnOverallProgress = std::function<void(TArchiveEngine& sender, double progress, TArcProcessOperation operation,
                                                TArcProgressPhase phase, bool& cancel)>;
  using TOnConfirmOverwrite = std::function<void(TArchiveEngine& sender, const std::string& sourceFileName,
                                                 std::string& destFileName, bool& confirm)>;
  using TOnConfirmProcessFile = std::function<void(TArchiveEngine& sender, const std::string& fileName,
                                                   TArcProcessOperation operation, bool& confirm)>;
  using TNotifyEvent = std::function<void(TArchiveEngine& sender)>;
  using TOnPassword = std::function<void(TArchiveEngine& sender, const std::string& fileName, std::string& newPassword,
                                         bool& skipFile)>;
  using TOnProcessFileFailure =
      std::function<void(TArchiveEngine& sender, const std::string& fileName, TArcProcessOperation operation,
                         int nativeError, int errorCode, const std::string& errorMessage, TArcAction& action)>;
  using TOnStoreFile = std::function<void(TArchiveEngine& sender, std::string& fileName, std::uint32_t& fileAttr,
                                          std::string& comment, const std::string& originalFileName)>;
  using TOnExtractFile = std::function<void(TArchiveEngine& sender, std::string& fileName, std::uint32_t& fileAttr,
                                            const std::string& comment)>;
  using TOnCopyTempFileProgress =
      std::function<void(TArchiveEngine& sender, double progress, TArcProgressPhase phase, bool& cancel)>;
  using TOnRequestVolume =
      std::function<void(TArchiveEngine& sender, int volumeNumber, std::string& volumeFileName, bool& cancel)>;
  using TOnRequestEndVolume = std::function<void(TArchiveEngine& sender, std::string& volumeFileName, bool& cancel)>;
  using TOnDiskFull =
      std::function<void(TArchiveEngine& sender, int volumeNumber, const std::string& volumeFileName, bool& cancel)>;

  // name: the component name that error messages begin with ("Archiver").
  explicit TArchiveEngine(std::string name = {}, platform::UserPort* port = nullptr);
  virtual ~TArchiveEngine();
  TArchiveEngine(const TArchiveEngine&) = delete;
  TArchiveEngine& operator=(const TArchiveEngine&) = delete;

  // Properties.
  std::string Name;
  std::string FileName;
  std::string Password;
  std::string BaseDir;  // empty: the current folder
  std::string TempDir;  // empty: the user's private temporary folder
  TArcCompressionAlgorithm CompressionAlgorithm = caZLIB;
  TArcCryptoAlgorithm CryptoAlgorithm = caRijndael_128;
  TArcOptions Options;
  std::vector<std::string> FileMasks;
  std::vector<std::string> ExclusionMasks;
  std::vector<std::string> NoCompressionMasks;
  bool ExtractCorruptedFiles = false;
  TArcSpanningOptions SpanningOptions;
  // Free space of a volume's disk; tests stand in a small disk here.
  FreeSpaceProbe FreeSpace = FreeSpaceOf;
  // Worker threads for block coding: 0 one per core, 1 the caller's thread only.
  unsigned Threads = 0;
  // A stop asked for here ends the operation at the next file or block, as
  // a cancel from a progress handler does: an update is rolled back, an
  // extraction names the entries it did not reach.
  std::stop_token StopToken;

  TArcCompressionLevel CompressionLevel() const { return compression_.CompressionLevel(); }
  void SetCompressionLevel(TArcCompressionLevel level) { compression_.SetCompressionLevel(level); }
  int CompressionMode() const { return compression_.CompressionMode(); }
  void SetCompressionMode(int mode) { compression_.SetCompressionMode(mode, Name); }
  TArcSpanningMode SpanningMode() const { return spanningMode_; }
  void SetSpanningMode(TArcSpanningMode mode);

  bool Active() const { return stream_ != nullptr; }
  void SetActive(bool active);
  std::string ArchiveComment() const { return Active() ? comment_ : std::string(); }
  void SetArchiveComment(const std::string& comment);

  // Events.
  TOnFileProgress OnFileProgress;
  TOnOverallProgress OnOverallProgress;
  TOnConfirmOverwrite OnConfirmOverwrite;
  TOnConfirmProcessFile OnConfirmProcessFile;
  TNotifyEvent AfterOpen;
  TOnPassword OnPassword;
  TOnProcessFileFailure OnProcessFileFailure;
  TOnStoreFile OnStoreFile;
  TOnExtractFile OnExtractFile;
  TOnCopyTempFileProgress OnCopyTempFileProgress;
  TOnRequestVolume OnRequestBlankVolume;
  TOnRequestEndVolume OnRequestFirstVolume;
  TOnRequestEndVolume OnRequestLastVolume;
  TOnRequestVolume OnRequestMiddleVolume;
  TOnDiskFull OnDiskFull;

  // Operations.
  void OpenArchive(int mode = fmCreate);
  void CloseArchive();
  void AddFiles();
  void ExtractFiles();
  // Decodes the selected entries without writing them anywhere; per-entry
  // failures go to OnProcessFileFailure. Returns the number of good entries.
  std::size_t TestFiles();
  bool FindFirst(const std::string& mask, TArcArchiveItem& item, std::uint32_t attr);
  bool FindNext(TArcArchiveItem& item);
  bool IsFilePasswordValid(const std::string& storedName, const std::string& password);
  void BeginUpdate();
  void EndUpdate();
  void CancelUpdate();
  // Adds or replaces one entry read from stream (from start, length bytes);
  // dateTime 0 means now.
  void AddFromStream(const std::string& storedName, std::shared_ptr<ArchiveStream> stream, double dateTime,
                     std::uint32_t attributes, std::uint64_t length, std::uint64_t start);
  void ExtractToStream(const std::string& storedName, ArchiveStream& out);
  void ChangeFilesAttr(const std::string& mask, std::uint32_t value);
  void ChangeFilesIntAttr(const std::string& mask, std::uint16_t value);
  // Rebuilds the closed archive entry by entry from what can still be
  // decoded, into targetName, or (empty) in place of the archive itself.
  // An entry that does not decode whole is kept, as far as it decodes,
  // under its name + DamagedSuffix; the report names every such entry.
  // In place, the archive as it was is kept under its name +
  // RepairBackupSuffix (replacing an older one) once the new one is
  // complete; till then the archive is not touched.
  TArcRepairReport RepairArchive(const std::string& targetName = {});

  // The directory as it stands.
  const TArcDirArray& Items() const { return items_; }
  std::size_t FileCount() const { return items_.size(); }
  bool Updating() const { return updateLevel_ > 0; }
  bool ReadOnly() const { return readOnly_; }
  // The archive opened has no directory (it was cut short, or is empty):
  // what it lists is what a scan of its local headers found.
  bool Recovered() const { return recovered_; }
  const TArcRunReport& LastRun() const { return lastRun_; }
  // Whether ExclusionMasks keep the source file at path out of an update.
  bool Excludes(const std::string& path) const;
  // The last operation ended early because a stop was asked for (through
  // StopToken or a progress handler).
  bool Stopped() const { return cancel_; }
  ArcMode Mode() const { return mode_; }

 protected:
  // The stream holding an entry's local header, positioned there; volume
  // sets override it.
  virtual ArchiveStream& EntryStream(const TDirItem& item);

 private:
  // The steps of the longer operations, each in the file of its operation.
  friend class FileCollector;
  friend class UpdateRun;
  friend class ExtractRun;
  friend class EntryExtraction;
  friend class RepairRun;

  void RequireOpen() const;
  void RequireNoUpdate() const;
  [[noreturn]] void Raise(int native, const std::string& arg = {}, const std::string& arg2 = {}) const;
  std::string ResolvedBaseDir() const;
  std::string TempFolder() const;
  int FindItem(const std::string& storedName) const;
  void FillSearchRecord(std::size_t index, TArcArchiveItem& item) const;
  bool FindFrom(std::size_t start, TArcArchiveItem& item);
  // The entries extraction or testing takes (and their selected flags).
  std::vector<std::size_t> SelectEntries(bool noMasksMeansAll);
  // The loop around extracting or testing: progress, the failure event's
  // retry, ignore and abort, and cancel.
  enum class EntryOutcome { Done, Passed, NoPassword };
  void ForEachEntry(const std::vector<std::size_t>& selected, TArcProcessOperation op,
                    const std::function<EntryOutcome(TDirItem&, bool& stop)>& work);

  // Asking the user, through the handler or the port.
  bool ConfirmOverwrite(const std::string& source, std::string& dest);
  TArcAction ProcessFileFailure(const std::string& fileName, TArcProcessOperation op, const EArcException& e);
  bool AskPassword(const std::string& fileName, std::string& password);
  bool FileProgress(const std::string& fileName, double progress, TArcProcessOperation op, TArcProgressPhase phase);
  bool OverallProgress(double progress, TArcProcessOperation op, TArcProgressPhase phase);

  // Update steps.
  void CollectFiles();
  void ApplyUpdate();
  void ApplyVolumeUpdate();
  // Closes a set being written (directory, end record, last volume named)
  // and opens it again for reading.
  void FinishVolumeSet();
  VolumeWriter::Events WriterEvents();
  VolumeReader::Events ReaderEvents();
  bool AskOkCancel(const std::string& text);
  void RewriteDirectory();
  // The pending item AddFromStream adds (stored name already with "/").
  TDirItem StreamEntry(const std::string& name, std::shared_ptr<ArchiveStream> source, double dateTime,
                       std::uint32_t attributes, std::uint64_t length, std::uint64_t start) const;

  // Decoding one entry's data into sink; false when the password was skipped.
  struct DecodeResult {
    bool skipped = false;
    bool cancelled = false;
    bool intact = true;
  };
  DecodeResult DecodeEntry(const TDirItem& item, const std::function<void(const std::uint8_t*, std::size_t)>& sink,
                           TArcProcessOperation op, bool verify);
  // The entry's data from its local header on, as in is positioned there:
  // the header checked against the record, then the data decoded. Touches
  // nothing but its arguments, so a worker may run it.
  EntryReadResult ReadEntryData(const TDirItem& item, ArchiveStream& in, const ByteWriter& writer,
                                const EntryReadOptions& options, unsigned threads) const;
  // The bytes of a small entry from its local header to the end of its
  // data, for decoding ahead; nullopt when they are not all there.
  std::optional<std::vector<std::uint8_t>> ReadRawEntry(const TDirItem& item);
  EntryOutcome ExtractOne(TDirItem& item, bool& cancelled);
  // Throws when the entry's local header does not agree with its directory
  // record: a flipped flag or a moved offset would otherwise give a file
  // under a garbage name, or another entry's data.
  void CheckLocalHeader(const TDirItem& item, const TArcLocalHeader& h, ArchiveStream& in) const;

  platform::UserPort* port_;
  CompressionSettings compression_;
  // While an extraction or a test runs: the entries decoded ahead (none
  // with one thread), the target's folders held open, and the umask.
  EntryReadAhead* readAhead_ = nullptr;
  TargetFolders* folders_ = nullptr;
  unsigned createMask_ = 022;
  TArcSpanningMode spanningMode_ = smNone;

  // The archive file; for a volume set being written, the volume writer;
  // for one being read, its last volume, with the set in volumes_.
  std::unique_ptr<ArchiveStream> stream_;
  VolumeWriter* writer_ = nullptr;
  std::unique_ptr<VolumeReader> volumes_;
  bool readOnly_ = false;
  ArcMode mode_ = ArcMode::Native;
  std::string comment_;
  bool commentChanged_ = false;
  // The directory was rebuilt from the local headers: the file has no end
  // record until the next update writes one.
  bool recovered_ = false;
  // Opening rebuilds the directory from the local headers also when the end
  // records or the directory are damaged, not only when they are missing.
  bool recoverDamaged_ = false;
  TArcDirArray items_;
  std::uint64_t directoryStart_ = 0;  // where entry data ends and the directory begins
  std::uint64_t prefix_ = 0;          // bytes in front of the first entry

  int updateLevel_ = 0;
  TArcDirArray snapshot_;
  bool cancel_ = false;
  std::size_t toProcess_ = 0, processed_ = 0;
  TArcRunReport lastRun_;
};

}  // namespace archive
