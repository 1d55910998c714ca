// Adding to an archive: collecting files by masks into the pending
// directory, and applying an update with its roll-back.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "archive/ArchiveEngine.h"
#include "archive/CentralDirectory.h"
#include "archive/DataArea.h"
#include "archive/DataHeader.h"
#include "archive/EntryPrefetch.h"
#include "archive/LocalHeader.h"
#include "archive/LocalHeaderWriter.h"
#include "archive/Masks.h"
#include "archive/SourceFile.h"
#include "archive/StoredName.h"
#include "archive/Stream.h"
#include "archive/UnixMode.h"
#include "platform/DateTime.h"
#include "platform/FileAttributes.h"

namespace archive {

// One process-wide lock: two archivers never expand masks or extract at once.
std::mutex& EngineLock() {
  static std::mutex lock;
  return lock;
}

namespace {

constexpr std::size_t CopyBufferSize = 1'000'000;

struct DirEntry {
  std::string name;
  bool isDir = false;
};

// A folder's entries, sorted so archives come out the same every time.
std::vector<DirEntry> ListFolder(const std::string& folder) {
  std::vector<DirEntry> out;
  DIR* d = opendir(folder.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    out.push_back({name, e->d_type == DT_DIR});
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

// The temporary copy of an archive's tail; removed with the object.
struct TempTail {
  std::string path;
  std::unique_ptr<FileStream> stream;
  std::uint64_t base = 0;  // archive offset of its first byte
  ~TempTail() {
    stream.reset();
    if (!path.empty()) unlink(path.c_str());
  }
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

namespace {

struct Collector {
  TArchiveEngine& engine;
  std::string base;
  std::vector<SourceMask> exclusions;
  std::vector<SourceMask> noCompression;
  std::function<void(const std::string&, const struct stat&, bool)> take;
  // A path the system cannot open by name; named, never passed over quietly.
  std::function<void(const std::string&)> tooLong;
  dev_t archiveDev = 0;
  ino_t archiveIno = 0;

  bool Excluded(const std::string& path) const {
    return std::any_of(exclusions.begin(), exclusions.end(), [&](const SourceMask& m) { return m.Matches(path); });
  }

  // A regular file (or a link to one) or a real folder; anything else a
  // backup cannot read as a file (fifos would block) and is passed over.
  static std::optional<std::pair<struct stat, bool>> Kind(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return std::make_pair(st, true);
    if (S_ISLNK(st.st_mode) && (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) return std::nullopt;
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return std::make_pair(st, false);
  }

  void TakeIfNotArchive(const std::string& path, const struct stat& st, bool isDir) {
    if (!isDir && st.st_dev == archiveDev && st.st_ino == archiveIno) return;  // never the archive itself
    take(path, st, isDir);
  }

  void Search(const std::string& folder, const Mask& nameMask, bool wildcardsNoFolder, bool recurse,
              std::uint32_t searchAttr) {
    const std::uint32_t fileFilter = searchAttr & ~std::uint32_t(platform::faDirectory);
    for (const auto& e : ListFolder(folder)) {
      std::string path = folder == "/" ? "/" + e.name : folder + "/" + e.name;
      if (path.size() >= PATH_MAX) {
        if (!e.isDir && nameMask.Matches(e.name) && !Excluded(path)) tooLong(path);
        continue;
      }
      auto kind = Kind(path);
      if (!kind || kind->second) continue;
      if (!nameMask.Matches(e.name)) continue;
      std::uint32_t attrs = platform::FileGetAttr(path);
      bool take =
          (attrs & fileFilter) != 0 || (attrs == 0 && (fileFilter & 0x27) == 0x27);  // a file without attributes
      if (take) TakeIfNotArchive(path, kind->first, false);
    }
    const bool dirBit = (searchAttr & platform::faDirectory) != 0;
    if (!dirBit && !recurse) return;
    static const Mask everything("*.*", false);
    for (const auto& e : ListFolder(folder)) {
      std::string path = folder == "/" ? "/" + e.name : folder + "/" + e.name;
      if (path.size() >= PATH_MAX) {
        if (e.isDir && !Excluded(path)) tooLong(path);  // everything below it is out of reach
        continue;
      }
      auto kind = Kind(path);
      if (!kind || !kind->second || Excluded(path)) continue;
      if (dirBit && nameMask.Matches(e.name)) {
        TakeIfNotArchive(path, kind->first, true);
        Search(path, everything, wildcardsNoFolder, recurse, searchAttr);
      } else if (wildcardsNoFolder && recurse) {
        Search(path, nameMask, wildcardsNoFolder, recurse, searchAttr);
      }
    }
  }
};

}  // namespace

bool TArchiveEngine::Excludes(const std::string& path) const {
  const std::string base = ResolvedBaseDir();
  return std::any_of(ExclusionMasks.begin(), ExclusionMasks.end(),
                     [&](const std::string& m) { return SourceMask(m, base).Matches(path); });
}

void TArchiveEngine::CollectFiles() {
  Collector c{*this, ResolvedBaseDir(), {}, {}, {}, {}};
  for (const auto& m : ExclusionMasks) c.exclusions.emplace_back(m, c.base);
  for (const auto& m : NoCompressionMasks) c.noCompression.emplace_back(m, c.base);
  struct stat self {};
  if (stat(FileName.c_str(), &self) == 0) {
    c.archiveDev = self.st_dev;
    c.archiveIno = self.st_ino;
  }

  // Stored names are the same entry only when they are the same bytes: on
  // this system "A.txt" and "a.txt" are two files.
  std::unordered_map<std::string, std::size_t> byName;
  for (std::size_t i = 0; i < items_.size(); ++i) byName.emplace(items_[i].name, i);

  // Such a file could be read through its folders, but never restored by
  // its name: the failure is the user's to see now, not at restore time.
  c.tooLong = [this](const std::string& path) {
    ProcessFileFailure(
        path, poAdd,
        EArcException::WithMessage(33, Name,
                                   "Cannot open file \"" + path + "\": its path is longer than the system's limit of " +
                                       std::to_string(PATH_MAX) + " bytes"));
  };

  c.take = [&](const std::string& path, const struct stat& st, bool isDir) {
    if (c.Excluded(path)) return;
    bool confirm = true;
    if (OnConfirmProcessFile) OnConfirmProcessFile(*this, path, poAdd, confirm);
    if (!confirm) return;

    std::string stored = MakeStoredName(path, Options.StorePath, c.base, isDir);
    std::uint32_t attrs = isDir ? platform::faDirectory : platform::FileGetAttr(path);
    if (attrs == 0xFFFFFFFF) attrs = platform::faArchive;
    std::string comment;
    if (OnStoreFile) {
      OnStoreFile(*this, stored, attrs, comment, path);
      std::replace(stored.begin(), stored.end(), '\\', '/');
      if (isDir && !stored.ends_with('/')) stored += '/';
    }
    std::uint32_t dos = platform::TimeTToDos(st.st_mtim.tv_sec);

    auto found = byName.find(stored);
    std::size_t index;
    if (found != byName.end()) {
      TDirItem& old = items_[found->second];
      std::uint32_t oldDos = (std::uint32_t(old.modDate) << 16) | old.modTime;
      bool replace = false;
      switch (Options.OverwriteMode) {
        case omPrompt: {
          std::string dest = stored;
          replace = ConfirmOverwrite(path, dest);
          break;
        }
        case omAlways:
          replace = true;
          break;
        case omNever:
          replace = false;
          break;
        case omIfNewer:
          replace = dos > oldDos;
          break;
        case omIfOlder:
          replace = dos < oldDos;
          break;
      }
      if (!replace) return;
      index = found->second;
      items_[index] = TDirItem{};
      // Taken twice in one update (by two masks): still a new entry.
      items_[index].operation = index < snapshot_.size() ? poUpdate : poAdd;
    } else {
      index = items_.size();
      items_.emplace_back().operation = poAdd;
      byName.emplace(stored, index);
    }
    TDirItem& item = items_[index];
    item.name = stored;
    item.comment = comment;
    item.externalAttributes = attrs;
    if (!isDir) item.extraBlocks.push_back(MakeUnixModeBlock(st.st_mode));
    item.sourcePath = path;
    item.modTime = std::uint16_t(dos & 0xFFFF);
    item.modDate = std::uint16_t(dos >> 16);
    item.modified = true;
    if (isDir) {
      item.method = method::Stored;
      item.flags = DirectoryFlags;
      item.crc32 = 0;
      item.compressionMode = 0;
      return;
    }
    item.password = Password;
    item.flags = Password.empty() ? 0 : FlagEncrypted;
    item.crc32 = PendingCrc;
    item.compressionMode = CompressionMode();
    if (std::any_of(c.noCompression.begin(), c.noCompression.end(),
                    [&](const SourceMask& m) { return m.Matches(path); }))
      item.compressionMode = 0;
    item.method = NativeMethodFor(item.compressionMode, CompressionAlgorithm);
  };

  for (const auto& text : FileMasks) {
    // A name that exists as it is written is that file, even when it holds
    // "[", "*" or "?" (or a "[" that no set closes): such names are ordinary
    // on Linux and must not be lost, so this comes before the mask is read.
    std::string slashed = text;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::string literal = NormalizePath(!slashed.empty() && slashed.front() == '/' ? slashed : c.base + "/" + slashed);
    if (literal.size() >= PATH_MAX) {
      if (!c.Excluded(literal)) c.tooLong(literal);
      continue;
    }
    if (auto kind = Collector::Kind(literal); kind && !kind->second) {
      c.TakeIfNotArchive(literal, kind->first, false);
      continue;
    }
    SourceMask mask(text, c.base);
    std::string folder = mask.HasFolderPart() ? mask.Folder() : c.base;
    Mask nameMask(mask.NamePart(), true);
    c.Search(folder, nameMask, mask.HasWildcards() && !mask.HasFolderPart(), Options.Recurse, Options.SearchAttr);
  }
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

void TArchiveEngine::ApplyUpdate() {
  cancel_ = false;
  toProcess_ = std::size_t(std::count_if(items_.begin(), items_.end(), [](const TDirItem& i) { return i.modified; }));
  processed_ = 0;

  std::size_t first = 0;
  while (first < items_.size() && first < snapshot_.size() && !items_[first].modified &&
         items_[first].name == snapshot_[first].name)
    ++first;
  bool nothingChanged = first == items_.size() && items_.size() == snapshot_.size();
  if (nothingChanged && !commentChanged_ && !recovered_ && stream_->Size() > 0) {
    snapshot_.clear();
    return;
  }

  TArcProcessOperation firstOp = poDelete;
  for (const auto& item : items_)
    if (item.modified) {
      firstOp = item.operation;
      break;
    }
  if (OverallProgress(0, firstOp, ppStart)) {
    items_ = std::move(snapshot_);
    snapshot_.clear();
    return;
  }

  const std::uint64_t oldDirectoryStart = directoryStart_;
  std::uint64_t cut = first < snapshot_.size() ? snapshot_[first].localHeaderOffset : directoryStart_;
  TempTail tail;
  bool aborted = false;
  // Until the archive is cut nothing in it has changed: a failure while the
  // tail is copied out must not put back a tail that is only half there.
  bool touched = false;

  auto rollBack = [&] {
    items_ = snapshot_;
    if (writer_) {
      // A set is only ever written whole: nothing half-written stays behind.
      writer_->Abandon();
      writer_ = nullptr;
      stream_.reset();  // the archive is gone; it is closed with it
      return;
    }
    if (!touched) return;
    stream_->Truncate(cut);
    stream_->Seek(cut);
    if (tail.stream) {
      tail.stream->Seek(0);
      CopyBytes(*tail.stream, *stream_, tail.stream->Size());
      directoryStart_ = oldDirectoryStart;
    } else {
      directoryStart_ = oldDirectoryStart;
      RewriteDirectory();
    }
  };

  try {
    std::uint64_t size = stream_->Size();
    if (first < snapshot_.size() && size > cut) {
      tail.path = TempFolder() + "AEXXXXXX";
      int fd = mkstemp(tail.path.data());
      if (fd < 0) {
        tail.path.clear();
        Raise(19, TempFolder() + "AE");
      }
      close(fd);
      tail.stream = std::make_unique<FileStream>(tail.path, FileStream::Mode::ReadWrite);
      tail.base = cut;
      stream_->Seek(cut);
      CopyBytes(*stream_, *tail.stream, size - cut);
    }
    touched = true;
    stream_->Truncate(cut);
    stream_->Seek(cut);

    std::vector<std::size_t> order;
    for (std::size_t i = first; i < items_.size(); ++i)
      if (items_[i].modified) order.push_back(i);
    EntryPrefetch prefetch(items_, std::move(order), {CompressionAlgorithm, CryptoAlgorithm, Name, Threads});

    // Into a volume set each entry goes through a temporary file first, so
    // its local header is final before it is placed, never cut, on a volume.
    auto writeNew = [&](TDirItem& item, const std::function<bool(std::uint64_t, std::uint64_t)>& progress,
                        CodedEntry coded) {
      if (!writer_)
        return WriteEntry(*this, *stream_, item, mode_, progress, Threads, CompressionAlgorithm, CryptoAlgorithm,
                          std::move(coded));
      TempTail temp;
      temp.path = TempFolder() + "AEXXXXXX";
      int fd = mkstemp(temp.path.data());
      if (fd < 0) {
        temp.path.clear();
        Raise(19, TempFolder() + "AE");
      }
      close(fd);
      temp.stream = std::make_unique<FileStream>(temp.path, FileStream::Mode::ReadWrite);
      if (!WriteEntry(*this, *temp.stream, item, mode_, progress, Threads, CompressionAlgorithm, CryptoAlgorithm,
                      std::move(coded)))
        return false;
      FileStream& t = *temp.stream;
      const std::uint64_t total = t.Size();
      std::uint8_t raw[TArcLocalHeader::Size];
      t.Seek(0);
      if (!t.ReadExact(raw, sizeof raw)) throw EArcException(46, Name);
      TArcLocalHeader h = TArcLocalHeader::Parse(raw);
      try {
        writer_->KeepTogether(TArcLocalHeader::Size + h.nameLength + h.extraLength);
        item.diskNumberStart = writer_->VolumeIndex();
        item.localHeaderOffset = writer_->Position();
        bool stop = false;
        if (OnCopyTempFileProgress) OnCopyTempFileProgress(*this, 0, ppStart, stop);
        std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(total, CopyBufferSize));
        t.Seek(0);
        for (std::uint64_t done = 0; done < total && !stop;) {
          std::size_t n = std::size_t(std::min<std::uint64_t>(total - done, buffer.size()));
          if (!t.ReadExact(buffer.data(), n)) throw EArcException(46, Name);
          writer_->Write(buffer.data(), n);
          done += n;
          if (OnCopyTempFileProgress)
            OnCopyTempFileProgress(*this, double(done) / double(total) * 100, ppProcess, stop);
        }
        if (stop) return false;
        if (OnCopyTempFileProgress) OnCopyTempFileProgress(*this, 100, ppEnd, stop);
      } catch (const EArcException& e) {
        throw SetWriteFailure{e};
      }
      return true;
    };
    // New entries given up on leave the directory after the loop: the
    // prefetch holds indexes into it, which an erase would shift.
    std::vector<std::size_t> dropped;

    for (std::size_t i = first; i < items_.size() && !cancel_ && !aborted;) {
      TDirItem& item = items_[i];
      const std::uint64_t entryStart = stream_->Position();
      bool writeAnew = item.modified && item.operation != poRename && item.operation != poChangeAttr &&
                       item.operation != poChangeComment;
      if (!writeAnew) {
        // Unchanged (or only its directory record changed): copy it back.
        TArcLocalHeader h;
        std::uint8_t raw[TArcLocalHeader::Size];
        tail.stream->Seek(item.localHeaderOffset - tail.base);
        if (!tail.stream->ReadExact(raw, sizeof raw)) throw EArcException(35);
        h = TArcLocalHeader::Parse(raw);
        // Folder entries have no data; an empty file that the recovery scan
        // took for a folder still has its data area.
        std::uint64_t length = TArcLocalHeader::Size + h.nameLength + h.extraLength + item.compressedSize;
        tail.stream->Seek(item.localHeaderOffset - tail.base);
        CopyBytes(*tail.stream, *stream_, length);
        item.localHeaderOffset = entryStart;
        ++i;
        continue;
      }

      std::string shown = item.operation == poUpdate ? item.name : item.sourcePath;
      if (item.sourcePath.empty()) shown = item.name;
      CodedEntry coded = prefetch.Take(item);
      for (;;) {
        try {
          if (FileProgress(item.name, 0, item.operation, ppStart)) {
            cancel_ = true;
            break;
          }
          auto progress = [&](std::uint64_t done, std::uint64_t total) {
            double entry = total ? double(done) / double(total) : 1.0;
            bool stop = FileProgress(item.name, entry * 100, item.operation, ppProcess);
            stop |= OverallProgress((double(processed_) + entry) / double(std::max<std::size_t>(toProcess_, 1)) * 100,
                                    item.operation, ppProcess);
            if (stop) cancel_ = true;
            return stop;
          };
          if (!writeNew(item, progress, std::exchange(coded, CodedEntry{}))) {
            cancel_ = true;
            break;
          }
          FileProgress(item.name, 100, item.operation, ppEnd);
          ++processed_;
          ++i;
          break;
        } catch (const EArcException& e) {
          stream_->Truncate(entryStart);
          stream_->Seek(entryStart);
          TArcAction action = ProcessFileFailure(shown, item.operation, e);
          if (action == aaRetry) continue;
          if (action == aaAbort) {
            aborted = true;
            break;
          }
          // Ignore: a new entry is dropped, a replaced one keeps its old copy.
          if (item.operation == poUpdate && i < snapshot_.size()) {
            item = snapshot_[i];
            item.modified = false;
            item.operation = poAdd;
            item.localHeaderOffset = snapshot_[i].localHeaderOffset;
            // Copied back on the next pass of the loop.
          } else {
            dropped.push_back(i++);
            --toProcess_;
          }
          break;
        }
      }
    }

    if (cancel_ || aborted) {
      rollBack();
      snapshot_.clear();
      OverallProgress(100, firstOp, ppEnd);
      return;
    }
    for (auto at = dropped.rbegin(); at != dropped.rend(); ++at) items_.erase(items_.begin() + std::ptrdiff_t(*at));
    directoryStart_ = stream_->Position();
    try {
      RewriteDirectory();
    } catch (const EArcException& e) {
      if (writer_) throw SetWriteFailure{e};
      throw;
    }

    for (const auto& item : items_)
      if (item.modified && item.operation == poMove && !item.sourcePath.empty()) {
        while (unlink(item.sourcePath.c_str()) != 0) {
          TArcAction action = ProcessFileFailure(item.sourcePath, poMove, EArcException(27, Name, item.sourcePath));
          if (action != aaRetry) break;
        }
      }
    for (auto& item : items_) item.modified = false;
    snapshot_.clear();
    if (writer_) {
      try {
        FinishVolumeSet();
      } catch (const EArcException& e) {
        throw SetWriteFailure{e};
      }
    }
    OverallProgress(100, firstOp, ppEnd);
    if (Options.FlushBuffers) stream_->Flush();
  } catch (const SetWriteFailure& f) {
    try {
      rollBack();
    } catch (...) {
    }
    snapshot_.clear();
    throw f.error;
  } catch (...) {
    try {
      rollBack();
    } catch (...) {
      // The original error is the one to report.
    }
    snapshot_.clear();
    throw;
  }
}

}  // namespace archive
