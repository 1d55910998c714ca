#pragma once
// TArchiveEngine: creates, updates, lists, tests and extracts archives.
// Everything runs on the caller's thread except the block coding, which
// uses every core. Questions to the user (overwrite, password, failures)
// go to an event handler when one is set, else to the user-interface port.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArcSignatures.h"
#include "archive/ArcTypes.h"
#include "archive/CompressionSettings.h"
#include "archive/DirItem.h"
#include "archive/EArcException.h"
#include "archive/VolumeSet.h"

namespace platform {
class UserPort;
}

namespace archive {

class ArchiveStream;
class FileStream;
class VolumeReader;
class VolumeWriter;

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
  void RepairArchive(const std::string& targetName = {});

  // The directory as it stands.
  const TArcDirArray& Items() const { return items_; }
  std::size_t FileCount() const { return items_.size(); }
  bool Updating() const { return updateLevel_ > 0; }
  bool ReadOnly() const { return readOnly_; }
  ArcMode Mode() const { return mode_; }

 protected:
  // The stream holding an entry's local header, positioned there; volume
  // sets override it.
  virtual ArchiveStream& EntryStream(const TDirItem& item);

 private:
  friend class UpdateRun;
  friend class ExtractRun;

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
  void ForEachEntry(const std::vector<std::size_t>& selected, TArcProcessOperation op,
                    const std::function<void(TDirItem&, bool& stop)>& work);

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
  void ExtractOne(TDirItem& item, bool& cancelled);

  platform::UserPort* port_;
  CompressionSettings compression_;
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
};

}  // namespace archive
