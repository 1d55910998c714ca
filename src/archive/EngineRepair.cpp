// Rebuilding a damaged archive: every entry that can still be decoded goes
// into a fresh archive, which then takes the damaged one's place.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "archive/ArchiveEngine.h"
#include "archive/DataArea.h"
#include "archive/DataHeader.h"
#include "archive/LocalHeader.h"
#include "archive/StoredName.h"
#include "archive/Stream.h"
#include "platform/TempFile.h"

namespace archive {
namespace {

// Entries rebuilt between two updates of the output: each update rewrites
// the output's directory, so taking entries one at a time would cost the
// square of their number. The decoded data of a batch waits in one file.
constexpr std::size_t BatchEntries = 4096;
constexpr std::uint64_t BatchBytes = 64ull << 20;

}  // namespace

// One repair: every entry that still decodes, whole or up to its first bad
// block, goes into a new archive, which takes the damaged one's place only
// when it is complete.
class RepairRun {
 public:
  RepairRun(TArchiveEngine& engine, std::string final, bool inPlace)
      : e_(engine), final_(std::move(final)), inPlace_(inPlace) {}
  TArcRepairReport Run();

 private:
  // Puts the engine back as it was, however the repair ends.
  struct EngineState {
    EngineState(TArchiveEngine& engine, bool wasCorrupted) : e(engine), corrupted(wasCorrupted) {}
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;
    TArchiveEngine& e;
    bool corrupted;
    ~EngineState() {
      e.recoverDamaged_ = false;
      e.ExtractCorruptedFiles = corrupted;
      try {
        e.CloseArchive();
      } catch (...) {
      }
    }
  };
  // How far an entry's data decoded.
  struct Decoded {
    bool keep = true, whole = true, noPassword = false;
    std::string reason;
  };

  mode_t TargetMode() const;
  void MakeFiles();
  void OpenDamaged();
  void OpenOutput();
  void RebuildEntries();
  void AddFolder(const TDirItem& item, const std::string& name);
  bool AddFile(const TDirItem& item, std::string& name);
  Decoded Decode(const TDirItem& item, std::uint64_t start);
  TArcCryptoAlgorithm CipherOf(const TDirItem& item);
  void UseCipher(TArcCryptoAlgorithm cipher);
  std::string DamagedName(const std::string& name) const;
  void EndBatch();
  void PutInPlace(mode_t mode);
  void KeepOriginal();

  TArchiveEngine& e_;
  const std::string final_;  // where the repaired archive ends up
  const bool inPlace_;
  TArcRepairReport report_;
  std::optional<platform::TempFile> output_;  // the new archive, beside final_
  std::optional<platform::TempFile> data_;    // the decoded data of one batch
  std::optional<EngineState> state_;
  std::optional<TArchiveEngine> out_;
  std::shared_ptr<FileStream> buffer_;  // data_ as the new entries' source
  std::size_t batched_ = 0;
  // Names taken so far, so a large archive is not searched once for every
  // entry; and every name the archive holds, so the name a damaged entry is
  // kept under never takes another entry's.
  std::unordered_set<std::string> names_, original_;
};

TArcRepairReport TArchiveEngine::RepairArchive(const std::string& targetName) {
  if (Active()) Raise(37);
  if (FileName.empty()) Raise(9);
  const bool inPlace = targetName.empty();
  return RepairRun(*this, inPlace ? FileName : targetName, inPlace).Run();
}

TArcRepairReport RepairRun::Run() {
  // The files must be usable before anything is done. The rebuilt archive
  // is written beside where it ends up and renamed there only when it is
  // complete and on disk, so a failure or a crash during the repair never
  // costs the damaged archive, which may be all there is; nor is a target
  // deleted first, which might be the archive itself under another name.
  const mode_t mode = TargetMode();
  MakeFiles();
  OpenDamaged();
  OpenOutput();
  RebuildEntries();
  PutInPlace(mode);
  return std::move(report_);
}

// The old file's permissions when it is repaired in place (and it must be
// writable then); a new file's otherwise.
mode_t RepairRun::TargetMode() const {
  mode_t mode = 0666;
  {
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  if (inPlace_) {
    int fd = open(e_.FileName.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) e_.Raise(36, final_);
    struct stat st {};
    if (fstat(fd, &st) == 0) mode = st.st_mode & 0777;
    close(fd);
  }
  return mode;
}

void RepairRun::MakeFiles() {
  try {
    output_.emplace(platform::TempFile::Beside(final_, "AE"));
    data_.emplace(platform::TempFile::InFolder(e_.TempFolder(), "AE"));
  } catch (const std::system_error&) {
    e_.Raise(36, final_);
  }
}

// Opened as damaged: the directory is rebuilt from the local headers when
// the end records or the directory are damaged, and entries that do not
// decode whole still give what they can.
void RepairRun::OpenDamaged() {
  state_.emplace(e_, e_.ExtractCorruptedFiles);
  e_.recoverDamaged_ = true;
  e_.OpenArchive(fmOpenRead);
  e_.ExtractCorruptedFiles = true;
  report_.directoryRebuilt = e_.recovered_;
}

void RepairRun::OpenOutput() {
  TArchiveEngine& out = out_.emplace(e_.Name, nullptr);
  out.FileName = output_->Path();
  out.TempDir = e_.TempDir;
  out.Threads = e_.Threads;
  out.Options.FlushBuffers = false;  // flushed once, at the end
  // An entry that cannot be written is left out; the repair goes on.
  out.OnProcessFileFailure = [](TArchiveEngine&, const std::string&, TArcProcessOperation, int, int, const std::string&,
                                TArcAction& action) { action = aaIgnore; };
  out.OpenArchive(fmCreate);
  out.mode_ = e_.mode_;
  // Each entry keeps the encryption it had: AddFile gives an encrypted one
  // the password that opened it, and a plain one stays plain whatever
  // password the repair was given.
  out.Password.clear();
  out.CryptoAlgorithm = e_.CryptoAlgorithm;
  out.CompressionAlgorithm = e_.CompressionAlgorithm;
  out.compression_ = e_.compression_;
  // The title the restore shows is part of what the archive is.
  out.comment_ = e_.comment_;
  out.commentChanged_ = !e_.comment_.empty();
  buffer_ = std::make_shared<FileStream>(data_->Path(), FileStream::Mode::ReadWrite);
}

void RepairRun::RebuildEntries() {
  for (const TDirItem& item : e_.items_) original_.insert(MakeStoredName(item.name, spFullPath, {}, false));
  const TArcDirArray damaged = e_.items_;
  for (TDirItem item : damaged) {
    // Stopped, the damaged archive stays as it was; the scratch files go.
    if (e_.StopToken.stop_requested())
      throw EArcException::WithMessage(36, e_.Name, "The repair was stopped. The archive was not changed.");
    if (!out_->Updating()) out_->BeginUpdate();
    // The name decides what an entry is: a lost attribute bit must not
    // turn a file into a folder, nor a folder into a file.
    const bool folderName = !item.name.empty() && item.name.back() == '/';
    if (folderName)
      item.externalAttributes |= AttrDirectory;
    else
      item.externalAttributes &= ~std::uint32_t(AttrDirectory);
    // A name kept with its root ("/", a drive or a server) is stored
    // without it, as the output's relative path mode forms names.
    std::string name = MakeStoredName(item.name, spFullPath, {}, item.IsDirectory());
    if (name.empty() || name == "/") continue;
    if (names_.count(name)) continue;  // two entries whose names now agree: the first is kept
    if (item.IsDirectory())
      AddFolder(item, name);
    else if (!AddFile(item, name))
      continue;
    names_.insert(name);
    if (batched_ >= BatchEntries || buffer_->Size() >= BatchBytes) EndBatch();
  }
  EndBatch();
}

void RepairRun::AddFolder(const TDirItem& item, const std::string& name) {
  TDirItem folder;
  folder.name = name;
  folder.externalAttributes = item.externalAttributes;
  folder.internalAttributes = item.internalAttributes;
  folder.modTime = item.modTime;
  folder.modDate = item.modDate;
  folder.modified = true;
  folder.operation = poAdd;
  out_->items_.push_back(std::move(folder));
  ++batched_;
}

// Adds what decodes of a file's data; false when nothing of it is kept.
// name becomes the name it is kept under.
bool RepairRun::AddFile(const TDirItem& item, std::string& name) {
  if (item.IsEncrypted()) UseCipher(CipherOf(item));
  const std::uint64_t start = buffer_->Size();
  buffer_->Seek(start);
  const Decoded decoded = Decode(item, start);
  if (decoded.noPassword)
    throw EArcException::WithMessage(
        36, e_.Name,
        "Cannot repair the archive: the password is wrong or missing for \"" + item.name + "\". Nothing was changed.");
  if (!decoded.keep) {
    buffer_->Truncate(start);
    report_.lost.push_back({item.name, decoded.reason});
    return false;
  }
  if (!decoded.whole) {
    // Wrong bytes under the real name would pass every later test,
    // since the new entry's check sum is made from them.
    const std::string kept = DamagedName(name);
    report_.damaged.push_back({item.name, kept, decoded.reason});
    name = kept;
  }
  TDirItem added = out_->StreamEntry(name, buffer_, 0, AttrArchive, buffer_->Size() - start, start);
  // The file's own date, attributes and other facts (its permissions)
  // travel with it, also to a damaged copy: a restore from the repaired
  // archive must not date every file to the repair. The Zip64 block is
  // made anew from the new sizes.
  added.modTime = item.modTime;
  added.modDate = item.modDate;
  added.externalAttributes = item.externalAttributes & ~std::uint32_t(AttrDirectory);
  added.internalAttributes = item.internalAttributes;
  for (const auto& block : item.extraBlocks)
    if (block.tag != 0x0001) added.extraBlocks.push_back(block);
  if (item.IsEncrypted()) {
    added.password = e_.Password;  // the one that opened it, typed or given
    added.flags |= FlagEncrypted;
  }
  out_->items_.push_back(std::move(added));
  ++batched_;
  return true;
}

// Decoded straight from the directory item: looking each one up by name
// would search the whole directory once per entry.
RepairRun::Decoded RepairRun::Decode(const TDirItem& item, std::uint64_t start) {
  Decoded decoded;
  try {
    e_.cancel_ = false;
    e_.toProcess_ = 1;
    e_.processed_ = 0;
    TArchiveEngine::DecodeResult r = e_.DecodeEntry(
        item, [&](const std::uint8_t* bytes, std::size_t size) { buffer_->Write(bytes, size); }, poExtract,
        !e_.ExtractCorruptedFiles);
    // The rebuilt archive takes the old one's place: an entry left out
    // for want of its password would be lost although nothing is wrong
    // with it. Nothing is changed then.
    decoded.noPassword = r.skipped;
    decoded.keep = !r.skipped && !r.cancelled;
    if (!r.intact) {
      decoded.whole = false;
      decoded.reason = "its size or check sum is wrong";
    }
  } catch (const EArcException& error) {
    // A block that cannot be decoded ends the entry; what came before
    // it is kept. An entry with nothing readable is left out.
    decoded.keep = buffer_->Size() > start;
    decoded.whole = false;
    decoded.reason = error.Message();
  }
  return decoded;
}

// The cipher an encrypted entry's data header names; the repair's own for
// an entry whose header does not say (a ZIP entry, or a damaged header).
TArcCryptoAlgorithm RepairRun::CipherOf(const TDirItem& item) {
  if (item.method == method::Stored || item.method == method::Deflate) return e_.CryptoAlgorithm;
  try {
    ArchiveStream& in = e_.EntryStream(item);
    std::uint8_t raw[TArcLocalHeader::Size];
    if (!in.ReadExact(raw, sizeof raw)) return e_.CryptoAlgorithm;
    const TArcLocalHeader h = TArcLocalHeader::Parse(raw);
    in.Seek(in.Position() + h.nameLength + h.extraLength);
    const TArcDataHeader header = ReadDataHeader(in, e_.Name);
    if (header.cryptoAlgorithm <= caSquare) return TArcCryptoAlgorithm(header.cryptoAlgorithm);
  } catch (const EArcException&) {
  }
  return e_.CryptoAlgorithm;
}

// The output enciphers with one cipher per update: entries already taken
// are written with theirs before another one is set.
void RepairRun::UseCipher(TArcCryptoAlgorithm cipher) {
  if (cipher == out_->CryptoAlgorithm) return;
  if (batched_) {
    EndBatch();
    out_->BeginUpdate();
  }
  out_->CryptoAlgorithm = cipher;
}

std::string RepairRun::DamagedName(const std::string& name) const {
  std::string kept = name + DamagedSuffix;
  for (int n = 2; original_.count(kept) || names_.count(kept); ++n) kept = name + DamagedSuffix + std::to_string(n);
  return kept;
}

// The batch goes into the new archive, and its data file is emptied.
void RepairRun::EndBatch() {
  if (out_->Updating()) out_->EndUpdate();
  buffer_->Truncate(0);
  buffer_->Seek(0);
  batched_ = 0;
}

void RepairRun::PutInPlace(mode_t mode) {
  buffer_.reset();
  out_->CloseArchive();  // writes the directory when nothing else did
  output_->Sync();
  e_.CloseArchive();
  if (inPlace_) KeepOriginal();

  try {
    output_->SetMode(mode);
    // The new name must survive a crash as well as the new content.
    output_->ReplaceTarget(final_, platform::Flush::Yes);
  } catch (const std::system_error&) {
    e_.Raise(36, final_);
  }
}

// The damaged archive stays beside the rebuilt one: a repair may leave out
// what a later try could still read. A second name for it keeps the
// archive's own name on a file at every moment; where links cannot be made
// it is renamed, which the new archive, complete and on disk, follows
// at once.
void RepairRun::KeepOriginal() {
  const std::string kept = final_ + RepairBackupSuffix;
  if (unlink(kept.c_str()) != 0 && errno != ENOENT) e_.Raise(36, kept);
  if (link(final_.c_str(), kept.c_str()) != 0 && rename(final_.c_str(), kept.c_str()) != 0) e_.Raise(36, kept);
  report_.original = kept;  // the folder is flushed with the new archive's name
}

}  // namespace archive
