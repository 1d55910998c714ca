// Adding to an archive: collecting files by masks into the pending
// directory, and applying an update with its roll-back.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "archive/ArchiveEngine.h"
#include "archive/CentralDirectory.h"
#include "archive/DataArea.h"
#include "archive/DataHeader.h"
#include "archive/EntryPrefetch.h"
#include "archive/LocalHeader.h"
#include "archive/LocalHeaderWriter.h"
#include "archive/Masks.h"
#include "archive/OverwriteRule.h"
#include "archive/SourceFile.h"
#include "archive/StoredName.h"
#include "archive/Stream.h"
#include "archive/UnixMode.h"
#include "platform/DateTime.h"
#include "platform/FileAttributes.h"
#include "platform/TempFile.h"

namespace archive {

// One process-wide lock: two archivers never expand masks or extract at once.
std::mutex& EngineLock() {
  static std::mutex lock;
  return lock;
}

namespace {

constexpr std::size_t CopyBufferSize = 1'000'000;

// What collecting needs of a file's or folder's status, asked once.
struct SourceStatus {
  bool folder = false;
  mode_t mode = 0;
  std::time_t lastWrite = 0;
  std::uint64_t size = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

// A regular file (or a link to one) or a real folder; anything else a
// backup cannot read as a file (fifos would block) and is passed over.
// name is relative to the open folder at (AT_FDCWD: a path).
std::optional<SourceStatus> StatusAt(int at, const char* name) {
  struct stat st {};
  if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISLNK(st.st_mode) && (fstatat(at, name, &st, 0) != 0 || !S_ISREG(st.st_mode))) return std::nullopt;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::nullopt;
  return SourceStatus{S_ISDIR(st.st_mode), st.st_mode, st.st_mtim.tv_sec, std::uint64_t(st.st_size), st.st_dev,
                      st.st_ino};
}

struct DirEntry {
  std::string name;
  std::string path;
  bool isDir = false;  // as the listing says
  std::optional<SourceStatus> status;
};

// A folder's entries, sorted so archives come out the same every time. Each
// is asked for its status once, beside the open folder so that no path is
// resolved again; a path too long to open by name is left without one.
std::vector<DirEntry> ListFolder(const std::string& folder) {
  std::vector<DirEntry> out;
  DIR* d = opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    std::optional<SourceStatus> status;
    if (path.size() < PATH_MAX) status = StatusAt(dirfd(d), e->d_name);
    out.push_back({std::move(name), std::move(path), e->d_type == DT_DIR, status});
  }
  closedir(d);
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

void CopyBytes(ArchiveStream& from, ArchiveStream& to, std::uint64_t length) {
  std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(length, CopyBufferSize));
  while (length > 0) {
    std::size_t n = std::size_t(std::min<std::uint64_t>(length, buffer.size()));
    if (!from.ReadExact(buffer.data(), n)) throw EArcException(35);
    to.Write(buffer.data(), n);
    length -= n;
  }
}

// A scratch file read and written as a stream (the archive's saved tail,
// an entry on its way into a volume set); removed with the object.
struct ScratchStream {
  platform::TempFile file;
  std::unique_ptr<FileStream> stream;
  std::uint64_t base = 0;  // archive offset of its first byte
};

}  // namespace

void TArchiveEngine::BeginUpdate() {
  if (updateLevel_++ > 0) return;
  try {
    RequireOpen();
    if (readOnly_) Raise(32);
  } catch (...) {
    updateLevel_ = 0;
    throw;
  }
  for (auto& item : items_) {
    item.modified = false;
    item.selected = false;
  }
  snapshot_ = items_;
}

void TArchiveEngine::CancelUpdate() {
  if (updateLevel_ == 0) return;
  updateLevel_ = 0;
  items_ = std::move(snapshot_);
  snapshot_.clear();
}

void TArchiveEngine::EndUpdate() {
  if (updateLevel_ == 0) Raise(22);
  if (--updateLevel_ > 0) return;
  ApplyUpdate();
}

void TArchiveEngine::AddFiles() {
  RequireOpen();
  if (spanningMode_ != smNone && !items_.empty() && updateLevel_ == 0) Raise(52);
  BeginUpdate();
  try {
    std::lock_guard lock(EngineLock());
    CollectFiles();
  } catch (...) {
    CancelUpdate();
    throw;
  }
  EndUpdate();
}

// Adding's collection: every file and folder the masks take becomes a
// pending entry of the directory, a new one or one that replaces the entry
// of its name as the overwrite mode allows.
class FileCollector {
 public:
  explicit FileCollector(TArchiveEngine& engine);
  void Collect();

 private:
  bool Excluded(const std::string& path) const;
  void TooLong(const std::string& path);
  void Search(const std::string& folder, const Mask& nameMask, bool wildcardsNoFolder, bool recurse,
              std::uint32_t searchAttr);
  void TakeIfNotArchive(const std::string& path, const SourceStatus& st);
  void Take(const std::string& path, const SourceStatus& st);
  std::optional<std::size_t> PendingSlot(const std::string& stored, const std::string& path, std::uint32_t dos);
  void Describe(TDirItem& item, const std::string& path, const SourceStatus& st) const;

  // Directory indexes found by their items' stored names, which are not
  // copied: for a large tree a copy of every name would be a good part of
  // the memory collecting takes. An index goes in only once its item has
  // its name.
  struct ByName {
    using is_transparent = void;
    const TArcDirArray* items;
    std::string_view NameOf(std::string_view name) const { return name; }
    std::string_view NameOf(std::size_t index) const { return (*items)[index].name; }
    template <typename Key>
    std::size_t operator()(const Key& key) const {
      return std::hash<std::string_view>{}(NameOf(key));
    }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return NameOf(a) == NameOf(b);
    }
  };

  TArchiveEngine& e_;
  std::string base_;
  std::vector<SourceMask> exclusions_;
  std::vector<SourceMask> noCompression_;
  // Stored names are the same entry only when they are the same bytes: on
  // this system "A.txt" and "a.txt" are two files.
  std::unordered_set<std::size_t, ByName, ByName> byName_;
  dev_t archiveDev_ = 0;
  ino_t archiveIno_ = 0;
};

bool TArchiveEngine::Excludes(const std::string& path) const {
  const std::string base = ResolvedBaseDir();
  return std::any_of(ExclusionMasks.begin(), ExclusionMasks.end(),
                     [&](const std::string& m) { return SourceMask(m, base).Matches(path); });
}

void TArchiveEngine::CollectFiles() { FileCollector(*this).Collect(); }

FileCollector::FileCollector(TArchiveEngine& engine)
    : e_(engine), base_(engine.ResolvedBaseDir()), byName_(0, ByName{&engine.items_}, ByName{&engine.items_}) {
  for (const auto& m : e_.ExclusionMasks) exclusions_.emplace_back(m, base_);
  for (const auto& m : e_.NoCompressionMasks) noCompression_.emplace_back(m, base_);
  struct stat self {};
  if (stat(e_.FileName.c_str(), &self) == 0) {
    archiveDev_ = self.st_dev;
    archiveIno_ = self.st_ino;
  }
  for (std::size_t i = 0; i < e_.items_.size(); ++i) byName_.insert(i);
}

void FileCollector::Collect() {
  // A backup names every file as a mask of its own: room for all of them at
  // once, instead of the directory doubling (and copying) as it grows.
  e_.items_.reserve(e_.items_.size() + e_.FileMasks.size());
  for (const auto& text : e_.FileMasks) {
    // A name that exists as it is written is that file, even when it holds
    // "[", "*" or "?" (or a "[" that no set closes): such names are ordinary
    // on Linux and must not be lost, so this comes before the mask is read.
    std::string slashed = text;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::string literal = NormalizePath(!slashed.empty() && slashed.front() == '/' ? slashed : base_ + "/" + slashed);
    if (literal.size() >= PATH_MAX) {
      if (!Excluded(literal)) TooLong(literal);
      continue;
    }
    if (auto status = StatusAt(AT_FDCWD, literal.c_str()); status && !status->folder) {
      TakeIfNotArchive(literal, *status);
      continue;
    }
    SourceMask mask(text, base_);
    std::string folder = mask.HasFolderPart() ? mask.Folder() : base_;
    Mask nameMask(mask.NamePart(), true);
    Search(folder, nameMask, mask.HasWildcards() && !mask.HasFolderPart(), e_.Options.Recurse, e_.Options.SearchAttr);
  }
}

bool FileCollector::Excluded(const std::string& path) const {
  return std::any_of(exclusions_.begin(), exclusions_.end(), [&](const SourceMask& m) { return m.Matches(path); });
}

// A path the system cannot open by name is named, never passed over
// quietly. Such a file could be read through its folders, but never
// restored by its name: the failure is the user's to see now, not at
// restore time.
void FileCollector::TooLong(const std::string& path) {
  e_.ProcessFileFailure(
      path, poAdd,
      EArcException::WithMessage(33, e_.Name,
                                 "Cannot open file \"" + path + "\": its path is longer than the system's limit of " +
                                     std::to_string(PATH_MAX) + " bytes"));
}

void FileCollector::Search(const std::string& folder, const Mask& nameMask, bool wildcardsNoFolder, bool recurse,
                           std::uint32_t searchAttr) {
  const std::uint32_t fileFilter = searchAttr & ~std::uint32_t(platform::faDirectory);
  const std::vector<DirEntry> entries = ListFolder(folder);
  for (const auto& e : entries) {
    const std::string& path = e.path;
    if (path.size() >= PATH_MAX) {
      if (!e.isDir && nameMask.Matches(e.name) && !Excluded(path)) TooLong(path);
      continue;
    }
    if (!e.status || e.status->folder) continue;
    if (!nameMask.Matches(e.name)) continue;
    std::uint32_t attrs = platform::AttributesFor(path, e.status->mode);
    bool take = (attrs & fileFilter) != 0 || (attrs == 0 && (fileFilter & 0x27) == 0x27);  // a file without attributes
    if (take) TakeIfNotArchive(path, *e.status);
  }
  const bool dirBit = (searchAttr & platform::faDirectory) != 0;
  if (!dirBit && !recurse) return;
  static const Mask everything("*.*", false);
  for (const auto& e : entries) {
    const std::string& path = e.path;
    if (path.size() >= PATH_MAX) {
      if (e.isDir && !Excluded(path)) TooLong(path);  // everything below it is out of reach
      continue;
    }
    if (!e.status || !e.status->folder || Excluded(path)) continue;
    if (dirBit && nameMask.Matches(e.name)) {
      TakeIfNotArchive(path, *e.status);
      Search(path, everything, wildcardsNoFolder, recurse, searchAttr);
    } else if (wildcardsNoFolder && recurse) {
      Search(path, nameMask, wildcardsNoFolder, recurse, searchAttr);
    }
  }
}

void FileCollector::TakeIfNotArchive(const std::string& path, const SourceStatus& st) {
  if (!st.folder && st.device == archiveDev_ && st.inode == archiveIno_) return;  // never the archive itself
  Take(path, st);
}

void FileCollector::Take(const std::string& path, const SourceStatus& st) {
  const bool isDir = st.folder;
  if (Excluded(path)) return;
  bool confirm = true;
  if (e_.OnConfirmProcessFile) e_.OnConfirmProcessFile(e_, path, poAdd, confirm);
  if (!confirm) return;

  std::string stored = MakeStoredName(path, e_.Options.StorePath, base_, isDir);
  std::uint32_t attrs = isDir ? platform::faDirectory : platform::AttributesFor(path, st.mode);
  std::string comment;
  if (e_.OnStoreFile) {
    e_.OnStoreFile(e_, stored, attrs, comment, path);
    std::replace(stored.begin(), stored.end(), '\\', '/');
    if (isDir && !stored.ends_with('/')) stored += '/';
  }
  std::uint32_t dos = platform::TimeTToDos(st.lastWrite);

  std::optional<std::size_t> index = PendingSlot(stored, path, dos);
  if (!index) return;
  TDirItem& item = e_.items_[*index];
  item.name = stored;
  item.comment = comment;
  item.externalAttributes = attrs;
  item.modTime = std::uint16_t(dos & 0xFFFF);
  item.modDate = std::uint16_t(dos >> 16);
  Describe(item, path, st);
}

// The directory item the file goes into: a new one, or the one of the same
// name when the overwrite mode lets the file replace it; none when it
// does not.
std::optional<std::size_t> FileCollector::PendingSlot(const std::string& stored, const std::string& path,
                                                      std::uint32_t dos) {
  TArcDirArray& items = e_.items_;
  auto found = byName_.find(std::string_view(stored));
  if (found == byName_.end()) {
    const std::size_t index = items.size();
    TDirItem& item = items.emplace_back();
    item.operation = poAdd;
    item.name = stored;
    byName_.insert(index);
    return index;
  }
  const std::size_t index = *found;
  const bool replace = ShouldReplace(e_.Options.OverwriteMode, dos, items[index].ModDos(), [&] {
    std::string dest = stored;
    return e_.ConfirmOverwrite(path, dest);
  });
  if (!replace) return std::nullopt;
  items[index] = TDirItem{};
  items[index].name = stored;  // still what the index is found by
  // Taken twice in one update (by two masks): still a new entry.
  items[index].operation = index < e_.snapshot_.size() ? poUpdate : poAdd;
  return index;
}

// What the entry holds besides its name, attributes and time: the source,
// and how its data will be written.
void FileCollector::Describe(TDirItem& item, const std::string& path, const SourceStatus& st) const {
  const bool isDir = st.folder;
  if (!isDir) item.extraBlocks.push_back(MakeUnixModeBlock(st.mode));
  item.sourcePath = path;
  // The length as collected, which coding ahead plans with; the entry
  // takes the length the file has when it is read.
  item.uncompressedSize = isDir ? 0 : st.size;
  item.modified = true;
  if (isDir) {
    item.method = method::Stored;
    item.flags = DirectoryFlags;
    item.crc32 = 0;
    item.compressionMode = 0;
    return;
  }
  item.password = e_.Password;
  item.flags = e_.Password.empty() ? 0 : FlagEncrypted;
  item.crc32 = PendingCrc;
  item.compressionMode = e_.CompressionMode();
  if (std::any_of(noCompression_.begin(), noCompression_.end(), [&](const SourceMask& m) { return m.Matches(path); }))
    item.compressionMode = 0;
  item.method = NativeMethodFor(item.compressionMode, e_.CompressionAlgorithm);
}

void TArchiveEngine::AddFromStream(const std::string& storedName, std::shared_ptr<ArchiveStream> source,
                                   double dateTime, std::uint32_t attributes, std::uint64_t length,
                                   std::uint64_t start) {
  RequireOpen();
  BeginUpdate();
  try {
    std::string name = storedName;
    std::replace(name.begin(), name.end(), '\\', '/');
    int found = FindItem(name);
    TDirItem item = StreamEntry(name, std::move(source), dateTime, attributes, length, start);
    item.operation = found >= 0 ? poUpdate : poAdd;
    if (found >= 0)
      items_[size_t(found)] = std::move(item);
    else
      items_.push_back(std::move(item));
  } catch (...) {
    CancelUpdate();
    throw;
  }
  EndUpdate();
}

TDirItem TArchiveEngine::StreamEntry(const std::string& name, std::shared_ptr<ArchiveStream> source, double dateTime,
                                     std::uint32_t attributes, std::uint64_t length, std::uint64_t start) const {
  TDirItem item;
  item.operation = poAdd;
  item.name = name;
  item.externalAttributes = attributes;
  platform::TDateTime when = dateTime == 0 ? platform::Now() : platform::TDateTime{dateTime};
  std::uint32_t dos = platform::DateTimeToDos(when);
  item.modTime = std::uint16_t(dos & 0xFFFF);
  item.modDate = std::uint16_t(dos >> 16);
  item.password = Password;
  item.flags = Password.empty() ? 0 : FlagEncrypted;
  item.crc32 = PendingCrc;
  item.compressionMode = CompressionMode();
  item.method = NativeMethodFor(item.compressionMode, CompressionAlgorithm);
  item.sourceStream = std::move(source);
  item.sourceStart = start;
  item.uncompressedSize = length;
  item.modified = true;
  return item;
}

void TArchiveEngine::ChangeFilesAttr(const std::string& mask, std::uint32_t value) {
  RequireOpen();
  BeginUpdate();
  for (auto& item : items_)
    if (MatchesEntryMask(item.name, mask)) {
      item.externalAttributes = (value & ~std::uint32_t(AttrDirectory)) | (item.externalAttributes & AttrDirectory);
      item.modified = true;
      item.operation = poChangeAttr;
    }
  EndUpdate();
}

void TArchiveEngine::ChangeFilesIntAttr(const std::string& mask, std::uint16_t value) {
  RequireOpen();
  BeginUpdate();
  for (auto& item : items_)
    if (MatchesEntryMask(item.name, mask)) {
      item.internalAttributes = value;
      item.modified = true;
      item.operation = poChangeAttr;
    }
  EndUpdate();
}

namespace {

// Writes one entry anew at the archive's position. False when cancelled.
bool WriteEntry(TArchiveEngine& engine, ArchiveStream& out, TDirItem& item, ArcMode mode,
                const std::function<bool(std::uint64_t, std::uint64_t)>& progress, unsigned threads,
                TArcCompressionAlgorithm algorithm, TArcCryptoAlgorithm crypto, CodedEntry coded) {
  if (item.IsDirectory()) {
    WriteDirectoryLocalHeader(out, item, mode);
    return true;
  }
  if (coded.coded && coded.error) std::rethrow_exception(coded.error);
  if (coded.coded && !coded.dataArea.empty()) {
    if (progress && progress(coded.sourceLength, coded.sourceLength)) return false;
    if (coded.result.status != EntryStatus::Ok) throw EArcException(33, engine.Name, item.sourcePath);
    LocalHeaderSlot slot = BeginLocalHeader(out, item, coded.sourceLength, mode);
    out.Write(coded.dataArea.data(), coded.dataArea.size());
    item.uncompressedSize = coded.result.uncompressedSize;
    FinishLocalHeader(out, item, slot, coded.result.crc, coded.result.packedSize);
    return true;
  }
  std::shared_ptr<ArchiveStream> source = item.sourceStream;
  std::uint64_t start = item.sourceStart, length = item.uncompressedSize;
  if (!source) {
    try {
      source = std::make_shared<SourceFile>(item.sourcePath);
    } catch (const std::system_error&) {
      throw EArcException(33, engine.Name, item.sourcePath);
    }
    start = 0;
    length = source->Size();
  }
  source->Seek(start);
  LocalHeaderSlot slot = BeginLocalHeader(out, item, length, mode);
  TArcDataHeader header = MakeDataHeader(
      item.compressionMode, algorithm,
      item.password.empty() ? std::nullopt : std::optional<TArcCryptoAlgorithm>(crypto), item.password, engine.Name);
  DataAreaWriteOptions options;
  options.password = item.password;
  options.progress = progress;
  options.threads = threads;
  options.component = engine.Name;
  ArchiveStream& src = *source;
  DataAreaWriteResult r = WriteDataArea(
      out, header, length,
      [&](std::uint8_t* buffer, std::size_t size) {
        // A file that cannot be read to its end fails alone; the rest of
        // the backup goes on.
        try {
          return src.Read(buffer, size);
        } catch (const std::system_error&) {
          throw EArcException(33, engine.Name, item.sourcePath);
        }
      },
      options);
  if (r.status == EntryStatus::Cancelled) return false;
  if (r.status != EntryStatus::Ok) throw EArcException(33, engine.Name, item.sourcePath);
  item.uncompressedSize = r.uncompressedSize;
  FinishLocalHeader(out, item, slot, r.crc, r.packedSize);
  return true;
}

// A volume that could not be had or filled: not one file's failure but the
// whole set's, so the update is rolled back rather than the file skipped.
struct SetWriteFailure {
  EArcException error;
};

}  // namespace

// One update applied: only the part from the first changed entry on is
// rewritten, and a failure puts back the exact bytes that were there.
class UpdateRun {
 public:
  explicit UpdateRun(TArchiveEngine& engine) : e_(engine) {}
  void Apply();

 private:
  using Progress = std::function<bool(std::uint64_t, std::uint64_t)>;

  bool Begin();
  ScratchStream MakeScratch();
  void SaveTail();
  void WriteEntries();
  void CopyBack(TDirItem& item, std::uint64_t entryStart);
  void WriteChanged(std::size_t& i, CodedEntry coded, std::uint64_t entryStart);
  bool WriteNew(TDirItem& item, const Progress& progress, CodedEntry coded);
  bool PlaceOnVolumes(TDirItem& item, FileStream& entry);
  void GiveUp(std::size_t& i);
  void Finish();
  void DeleteMovedSources();
  void RollBack();
  void RollBackKeepingTheError() noexcept;

  TArchiveEngine& e_;
  std::size_t first_ = 0;  // the first entry that changed
  TArcProcessOperation firstOp_ = poDelete;
  std::uint64_t oldDirectoryStart_ = 0;
  std::uint64_t cut_ = 0;  // where the rewritten part begins
  // The entries after the cut, saved before the archive is cut there.
  std::optional<ScratchStream> tail_;
  // Until the archive is cut nothing in it has changed: a failure while the
  // tail is copied out must not put back a tail that is only half there.
  bool touched_ = false;
  bool aborted_ = false;
  // New entries given up on leave the directory after the loop: the
  // prefetch holds indexes into it, which an erase would shift.
  std::vector<std::size_t> dropped_;
};

void TArchiveEngine::ApplyUpdate() { UpdateRun(*this).Apply(); }

void UpdateRun::Apply() {
  if (!Begin()) return;
  try {
    SaveTail();
    WriteEntries();
    if (e_.cancel_ || aborted_) {
      RollBack();
      e_.snapshot_.clear();
      e_.OverallProgress(100, firstOp_, ppEnd);
      return;
    }
    Finish();
  } catch (const SetWriteFailure& f) {
    RollBackKeepingTheError();
    e_.snapshot_.clear();
    throw f.error;
  } catch (...) {
    RollBackKeepingTheError();
    e_.snapshot_.clear();
    throw;
  }
}

// Counts the work and finds the first entry that changed. False when there
// is nothing to write, or the start was cancelled.
bool UpdateRun::Begin() {
  TArcDirArray& items = e_.items_;
  TArcDirArray& snapshot = e_.snapshot_;
  e_.cancel_ = false;
  e_.toProcess_ = std::size_t(std::count_if(items.begin(), items.end(), [](const TDirItem& i) { return i.modified; }));
  e_.processed_ = 0;

  while (first_ < items.size() && first_ < snapshot.size() && !items[first_].modified &&
         items[first_].name == snapshot[first_].name)
    ++first_;
  bool nothingChanged = first_ == items.size() && items.size() == snapshot.size();
  if (nothingChanged && !e_.commentChanged_ && !e_.recovered_ && e_.stream_->Size() > 0) {
    snapshot.clear();
    return false;
  }

  for (const auto& item : items)
    if (item.modified) {
      firstOp_ = item.operation;
      break;
    }
  if (e_.OverallProgress(0, firstOp_, ppStart)) {
    items = std::move(snapshot);
    snapshot.clear();
    return false;
  }
  oldDirectoryStart_ = e_.directoryStart_;
  cut_ = first_ < snapshot.size() ? snapshot[first_].localHeaderOffset : e_.directoryStart_;
  return true;
}

// A scratch file of the engine (prefix AE) in its temporary folder.
ScratchStream UpdateRun::MakeScratch() {
  const std::string folder = e_.TempFolder();
  std::optional<platform::TempFile> file;
  try {
    file.emplace(platform::TempFile::InFolder(folder, "AE"));
  } catch (const std::system_error&) {
    e_.Raise(19, folder + "AE");
  }
  file->Close();  // the stream opens it by name
  auto stream = std::make_unique<FileStream>(file->Path(), FileStream::Mode::ReadWrite);
  stream->HoldWrites(WriteBehindSize);
  return ScratchStream{std::move(*file), std::move(stream)};
}

void UpdateRun::SaveTail() {
  std::uint64_t size = e_.stream_->Size();
  if (first_ < e_.snapshot_.size() && size > cut_) {
    tail_.emplace(MakeScratch());
    tail_->base = cut_;
    e_.stream_->Seek(cut_);
    CopyBytes(*e_.stream_, *tail_->stream, size - cut_);
  }
  touched_ = true;
  e_.stream_->Truncate(cut_);
  e_.stream_->Seek(cut_);
}

void UpdateRun::WriteEntries() {
  TArcDirArray& items = e_.items_;
  std::vector<std::size_t> order;
  for (std::size_t i = first_; i < items.size(); ++i)
    if (items[i].modified) order.push_back(i);
  EntryPrefetch prefetch(items, std::move(order), {e_.CompressionAlgorithm, e_.CryptoAlgorithm, e_.Name, e_.Threads});

  for (std::size_t i = first_; i < items.size() && !e_.cancel_ && !aborted_;) {
    TDirItem& item = items[i];
    const std::uint64_t entryStart = e_.stream_->Position();
    bool writeAnew = item.modified && item.operation != poRename && item.operation != poChangeAttr &&
                     item.operation != poChangeComment;
    if (writeAnew) {
      WriteChanged(i, prefetch.Take(item), entryStart);
    } else {
      CopyBack(item, entryStart);
      ++i;
    }
  }
}

// An entry unchanged, or whose directory record alone changed, goes back
// as it was.
void UpdateRun::CopyBack(TDirItem& item, std::uint64_t entryStart) {
  ArchiveStream& tail = *tail_->stream;
  std::uint8_t raw[TArcLocalHeader::Size];
  tail.Seek(item.localHeaderOffset - tail_->base);
  if (!tail.ReadExact(raw, sizeof raw)) throw EArcException(35);
  TArcLocalHeader h = TArcLocalHeader::Parse(raw);
  // Folder entries have no data; an empty file that the recovery scan
  // took for a folder still has its data area.
  std::uint64_t length = TArcLocalHeader::Size + h.nameLength + h.extraLength + item.compressedSize;
  tail.Seek(item.localHeaderOffset - tail_->base);
  CopyBytes(tail, *e_.stream_, length);
  item.localHeaderOffset = entryStart;
}

// Writes a new or replaced entry. A failure goes to the failure handler:
// Retry writes it again, Abort ends the update, Ignore gives it up. i moves
// past the entry unless it is to be copied back as it was.
void UpdateRun::WriteChanged(std::size_t& i, CodedEntry coded, std::uint64_t entryStart) {
  TDirItem& item = e_.items_[i];
  std::string shown = item.operation == poUpdate ? item.name : item.sourcePath;
  if (item.sourcePath.empty()) shown = item.name;
  for (;;) {
    try {
      if (e_.FileProgress(item.name, 0, item.operation, ppStart)) {
        e_.cancel_ = true;
        return;
      }
      auto progress = [&](std::uint64_t done, std::uint64_t total) {
        double entry = total ? double(done) / double(total) : 1.0;
        bool stop = e_.FileProgress(item.name, entry * 100, item.operation, ppProcess);
        stop |=
            e_.OverallProgress((double(e_.processed_) + entry) / double(std::max<std::size_t>(e_.toProcess_, 1)) * 100,
                               item.operation, ppProcess);
        if (stop) e_.cancel_ = true;
        return stop;
      };
      if (!WriteNew(item, progress, std::exchange(coded, CodedEntry{}))) {
        e_.cancel_ = true;
        return;
      }
      e_.FileProgress(item.name, 100, item.operation, ppEnd);
      ++e_.processed_;
      ++i;
      return;
    } catch (const EArcException& error) {
      e_.stream_->Truncate(entryStart);
      e_.stream_->Seek(entryStart);
      TArcAction action = e_.ProcessFileFailure(shown, item.operation, error);
      if (action == aaRetry) continue;
      if (action == aaAbort)
        aborted_ = true;
      else
        GiveUp(i);
      return;
    }
  }
}

// Into a volume set each entry goes through a scratch file first, so its
// local header is final before it is placed, never cut, on a volume.
bool UpdateRun::WriteNew(TDirItem& item, const Progress& progress, CodedEntry coded) {
  if (!e_.writer_)
    return WriteEntry(e_, *e_.stream_, item, e_.mode_, progress, e_.Threads, e_.CompressionAlgorithm,
                      e_.CryptoAlgorithm, std::move(coded));
  ScratchStream temp = MakeScratch();
  if (!WriteEntry(e_, *temp.stream, item, e_.mode_, progress, e_.Threads, e_.CompressionAlgorithm, e_.CryptoAlgorithm,
                  std::move(coded)))
    return false;
  return PlaceOnVolumes(item, *temp.stream);
}

// Copies an entry written whole onto the volumes, its local header kept on
// one volume. False when the copy was cancelled.
bool UpdateRun::PlaceOnVolumes(TDirItem& item, FileStream& t) {
  const std::uint64_t total = t.Size();
  std::uint8_t raw[TArcLocalHeader::Size];
  t.Seek(0);
  if (!t.ReadExact(raw, sizeof raw)) throw EArcException(46, e_.Name);
  TArcLocalHeader h = TArcLocalHeader::Parse(raw);
  try {
    VolumeWriter& writer = *e_.writer_;
    writer.KeepTogether(TArcLocalHeader::Size + h.nameLength + h.extraLength);
    item.diskNumberStart = writer.VolumeIndex();
    item.localHeaderOffset = writer.Position();
    bool stop = false;
    if (e_.OnCopyTempFileProgress) e_.OnCopyTempFileProgress(e_, 0, ppStart, stop);
    std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(total, CopyBufferSize));
    t.Seek(0);
    for (std::uint64_t done = 0; done < total && !stop;) {
      std::size_t n = std::size_t(std::min<std::uint64_t>(total - done, buffer.size()));
      if (!t.ReadExact(buffer.data(), n)) throw EArcException(46, e_.Name);
      writer.Write(buffer.data(), n);
      done += n;
      if (e_.OnCopyTempFileProgress) e_.OnCopyTempFileProgress(e_, double(done) / double(total) * 100, ppProcess, stop);
    }
    if (stop) return false;
    if (e_.OnCopyTempFileProgress) e_.OnCopyTempFileProgress(e_, 100, ppEnd, stop);
  } catch (const EArcException& error) {
    throw SetWriteFailure{error};
  }
  return true;
}

// The failure handler's Ignore: a new entry is dropped, a replaced one
// keeps its old copy.
void UpdateRun::GiveUp(std::size_t& i) {
  TDirItem& item = e_.items_[i];
  if (item.operation == poUpdate && i < e_.snapshot_.size()) {
    item = e_.snapshot_[i];
    item.modified = false;
    item.operation = poAdd;
    item.localHeaderOffset = e_.snapshot_[i].localHeaderOffset;
    // Copied back on the next pass of the loop.
  } else {
    dropped_.push_back(i++);
    --e_.toProcess_;
  }
}

// Every entry is in: the directory follows, the sources of a move are
// deleted, and a volume set is closed.
void UpdateRun::Finish() {
  TArcDirArray& items = e_.items_;
  for (auto at = dropped_.rbegin(); at != dropped_.rend(); ++at) items.erase(items.begin() + std::ptrdiff_t(*at));
  e_.directoryStart_ = e_.stream_->Position();
  try {
    e_.RewriteDirectory();
  } catch (const EArcException& error) {
    if (e_.writer_) throw SetWriteFailure{error};
    throw;
  }

  DeleteMovedSources();
  for (auto& item : items) item.modified = false;
  e_.snapshot_.clear();
  if (e_.writer_) {
    try {
      e_.FinishVolumeSet();
    } catch (const EArcException& error) {
      throw SetWriteFailure{error};
    }
  }
  e_.OverallProgress(100, firstOp_, ppEnd);
  if (e_.Options.FlushBuffers) e_.stream_->Flush();
}

void UpdateRun::DeleteMovedSources() {
  for (const auto& item : e_.items_)
    if (item.modified && item.operation == poMove && !item.sourcePath.empty()) {
      while (unlink(item.sourcePath.c_str()) != 0) {
        TArcAction action = e_.ProcessFileFailure(item.sourcePath, poMove, EArcException(27, e_.Name, item.sourcePath));
        if (action != aaRetry) break;
      }
    }
}

void UpdateRun::RollBack() {
  e_.items_ = e_.snapshot_;
  if (e_.writer_) {
    // A set is only ever written whole: nothing half-written stays behind.
    e_.writer_->Abandon();
    e_.writer_ = nullptr;
    e_.stream_.reset();  // the archive is gone; it is closed with it
    return;
  }
  if (!touched_) return;
  ArchiveStream& archive = *e_.stream_;
  archive.Truncate(cut_);
  archive.Seek(cut_);
  if (tail_) {
    tail_->stream->Seek(0);
    CopyBytes(*tail_->stream, archive, tail_->stream->Size());
    archive.WriteOut();
    e_.directoryStart_ = oldDirectoryStart_;
  } else {
    e_.directoryStart_ = oldDirectoryStart_;
    e_.RewriteDirectory();
  }
}

void UpdateRun::RollBackKeepingTheError() noexcept {
  try {
    RollBack();
  } catch (...) {
    // The error that stopped the update is the one to report.
  }
}

}  // namespace archive
