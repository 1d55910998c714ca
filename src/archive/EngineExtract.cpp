// Getting entries out of an archive: extraction to files, testing, and
// decoding one entry into a stream.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>

#include "archive/ArchiveEngine.h"
#include "archive/BlockPipeline.h"
#include "archive/DataArea.h"
#include "archive/EntryReadAhead.h"
#include "archive/LocalHeader.h"
#include "archive/Masks.h"
#include "archive/NameCipher.h"
#include "archive/OverwriteRule.h"
#include "archive/Stream.h"
#include "archive/TargetFolders.h"
#include "archive/UnixMode.h"
#include "archive/ZipCompat.h"
#include "platform/DateTime.h"
#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "platform/TempFile.h"

namespace archive {

std::mutex& EngineLock();

namespace {

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

bool HasDrivePrefix(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// A disk that takes no more bytes ends the whole extraction: every file
// after it would fail the same way.
bool DiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

[[noreturn]] void RaiseWriteError(const std::string& component, const std::string& target, int error) {
  if (DiskFull(error)) throw std::system_error(error, std::generic_category(), "Cannot write \"" + target + "\"");
  throw EArcException::WithMessage(46, component, "Cannot write \"" + target + "\": " + std::strerror(error));
}

}  // namespace

void TArchiveEngine::CheckLocalHeader(const TDirItem& item, const TArcLocalHeader& h, ArchiveStream& in) const {
  auto damaged = [&](const std::string& what) {
    throw EArcException::WithMessage(8, Name, "The entry \"" + item.name + "\" is damaged: " + what);
  };
  if (h.signature != sig::LocalNative && h.signature != sig::LocalZip)
    damaged("no local header is where its directory record points");
  if ((h.flags & FlagEncrypted) != (item.flags & FlagEncrypted))
    damaged("its local header and its directory record disagree on its encryption");
  std::string local(h.nameLength, '\0');
  if (!in.ReadExact(reinterpret_cast<std::uint8_t*>(local.data()), local.size())) Raise(8);
  if (NameIsEnciphered(mode_, h.versionNeeded, h.flags)) DecipherName(local);
  std::replace(local.begin(), local.end(), '\\', '/');
  if (local != item.name) damaged("its local header holds another name");
  in.Seek(in.Position() + h.extraLength);
}

EntryReadResult TArchiveEngine::ReadEntryData(const TDirItem& item, ArchiveStream& in, const ByteWriter& writer,
                                              const EntryReadOptions& options, unsigned threads) const {
  std::uint8_t raw[TArcLocalHeader::Size];
  if (!in.ReadExact(raw, sizeof raw)) Raise(8);
  TArcLocalHeader h = TArcLocalHeader::Parse(raw);
  CheckLocalHeader(item, h, in);
  if (item.method == method::Stored || item.method == method::Deflate) {
    ZipEntryData zip{item.method, item.flags, item.modTime, item.crc32, item.compressedSize, item.uncompressedSize};
    return ReadZipEntry(in, zip, writer, options);
  }
  if (item.versionNeeded < VersionNativeMinimum) Raise(8);
  DataAreaReadOptions native;
  static_cast<EntryReadOptions&>(native) = options;
  native.uncompressedSize = item.uncompressedSize;
  native.crc = item.crc32;
  native.threads = threads;
  return ReadDataArea(in, writer, native);
}

std::optional<std::vector<std::uint8_t>> TArchiveEngine::ReadRawEntry(const TDirItem& item) {
  try {
    ArchiveStream& in = EntryStream(item);
    // One read in the common case: the local name is the directory's, and
    // the local extra fields are rarely longer than this allowance.
    constexpr std::size_t ExtraAllowance = 512;
    std::vector<std::uint8_t> raw(TArcLocalHeader::Size + item.name.size() + ExtraAllowance + item.compressedSize);
    const std::size_t got = in.Read(raw.data(), raw.size());
    if (got < TArcLocalHeader::Size) return std::nullopt;
    const TArcLocalHeader h =
        TArcLocalHeader::Parse(std::span<const std::uint8_t, TArcLocalHeader::Size>(raw.data(), TArcLocalHeader::Size));
    const std::size_t need = TArcLocalHeader::Size + h.nameLength + h.extraLength + item.compressedSize;
    if (need > raw.size()) {
      if (got < raw.size()) return std::nullopt;
      raw.resize(need);
      if (!in.ReadExact(raw.data() + got, need - got)) return std::nullopt;
    } else if (got < need) {
      return std::nullopt;
    }
    raw.resize(need);
    return raw;
  } catch (const std::exception&) {
    // Whatever went wrong is met again, and reported, on the usual path.
    return std::nullopt;
  }
}

TArchiveEngine::DecodeResult TArchiveEngine::DecodeEntry(
    const TDirItem& item, const std::function<void(const std::uint8_t*, std::size_t)>& sink, TArcProcessOperation op,
    bool verify) {
  DecodeResult result;
  // A folder is named with a trailing "/"; an entry whose attributes say
  // otherwise lost a bit, and taking it as a folder would drop a file.
  const bool folderName = !item.name.empty() && item.name.back() == '/';
  if (item.IsDirectory() != folderName && (item.IsDirectory() || item.uncompressedSize > 0))
    throw EArcException::WithMessage(8, Name,
                                     "The entry \"" + item.name + "\" is damaged: its attributes contradict its name");
  if (item.IsDirectory()) return result;
  if (item.method == method::Deflate64) Raise(55);

  auto progress = [&](std::uint64_t done, std::uint64_t total) {
    double entry = total ? double(done) / double(total) : 1.0;
    bool stop = FileProgress(item.name, entry * 100, op, ppProcess);
    stop |= OverallProgress((double(processed_) + entry) / double(std::max<std::size_t>(toProcess_, 1)) * 100, op,
                            ppProcess);
    if (stop) cancel_ = true;
    return stop;
  };

  if (readAhead_) {
    const std::size_t index = std::size_t(&item - items_.data());
    DecodedEntry ahead = readAhead_->Take(index, Password);
    if (ahead.ready) {
      // Decoded whole and verified on a worker: the same bytes and the
      // same progress the usual path gives a one-block entry.
      if (!ahead.data.empty() && progress(0, ahead.data.size())) {
        result.cancelled = true;
        return result;
      }
      sink(ahead.data.data(), ahead.data.size());
      return result;
    }
  }

  EntryReadOptions options;
  options.password = Password;
  options.verify = verify;
  options.askPassword = [&](std::string& pw) { return AskPassword(item.name, pw); };
  options.progress = progress;
  options.component = Name;
  EntryReadResult r = ReadEntryData(item, EntryStream(item), sink, options, Threads);
  result.skipped = r.status == EntryStatus::Skipped;
  result.cancelled = r.status == EntryStatus::Cancelled;
  result.intact = r.intact;
  // A password the user typed serves the entries that follow too.
  if (r.status == EntryStatus::Ok && !r.password.empty()) Password = r.password;
  return result;
}

// One entry extracted to a file: where it goes, the folders on the way,
// whether a file already there is replaced, and the decoding beside it.
class EntryExtraction {
 public:
  using Outcome = TArchiveEngine::EntryOutcome;
  EntryExtraction(TArchiveEngine& engine, TDirItem& item) : e_(engine), item_(item) {}
  Outcome Run(bool& cancelled);

 private:
  bool Place();
  void MakeFolders();
  void OpenFolder(const std::vector<std::string>& parts);
  bool MayReplace();
  bool AskToReplace();
  Outcome Decode(bool& cancelled);
  void SetTimeAndMode(platform::TempFile& out);

  TArchiveEngine& e_;
  TDirItem& item_;
  std::string name_;  // as the extract handler left it
  std::uint32_t attrs_ = 0;
  bool isFolder_ = false;
  bool absolute_ = false;  // goes back to its own place rather than under the base folder
  std::string root_;
  std::vector<std::string> parts_;  // the folders below root_
  std::string fileName_;
  std::string folder_;       // how far the walk down has come
  int folderFd_ = -1;        // that folder, held open by the run
  bool redirected_ = false;  // the overwrite handler chose a path of its own
  std::string target_;
  mode_t mode_ = 0;         // the permissions the file gets
  mode_t createdMode_ = 0;  // those it was made with, before the umask
};

TArchiveEngine::EntryOutcome TArchiveEngine::ExtractOne(TDirItem& item, bool& cancelled) {
  return EntryExtraction(*this, item).Run(cancelled);
}

EntryExtraction::Outcome EntryExtraction::Run(bool& cancelled) {
  if (!Place()) return Outcome::Passed;
  MakeFolders();
  if (isFolder_) {
    auto parts = parts_;
    parts.push_back(fileName_);
    OpenFolder(parts);
    return Outcome::Done;
  }
  target_ = folder_ == "/" ? "/" + fileName_ : folder_ + "/" + fileName_;
  if (!MayReplace()) return Outcome::Passed;
  return Decode(cancelled);
}

// Works out where the entry goes. False when it has no place to go: no
// name, or a folder while folders are not made.
bool EntryExtraction::Place() {
  name_ = item_.name;
  attrs_ = item_.externalAttributes;
  if (e_.OnExtractFile) e_.OnExtractFile(e_, name_, attrs_, item_.comment);
  std::replace(name_.begin(), name_.end(), '\\', '/');
  // The name decides: a directory bit on a file's name is damage, which
  // decoding reports, not a reason to make a folder in the file's place.
  isFolder_ = !name_.empty() && name_.back() == '/';

  // Names with a parent step could reach anywhere; they never do.
  for (const auto& part : Split(name_))
    if (part == "..")
      throw EArcException::WithMessage(
          19, e_.Name, "Cannot create file \"" + name_ + "\": the name leads outside the folder it is extracted to");

  // A name stored from an absolute path goes back to its own place; a
  // drive or server prefix of another system has no place here, so what
  // follows it goes under the base folder like any other name.
  absolute_ = !name_.empty() && name_.front() == '/' && name_.substr(0, 2) != "//";
  std::string relative = name_;
  if (HasDrivePrefix(relative))
    relative = relative.substr(2);
  else if (relative.substr(0, 2) == "//") {
    auto parts = Split(relative);
    relative.clear();
    for (size_t i = 1; i < parts.size(); ++i) relative += (i > 1 ? "/" : "") + parts[i];
  }
  // Without folders every file goes into the base folder itself, whatever
  // its stored name says, an absolute one included.
  if (!e_.Options.CreateDirs) absolute_ = false;
  root_ = absolute_ ? std::string("/") : e_.ResolvedBaseDir();
  parts_ = Split(absolute_ ? name_ : relative);
  if (parts_.empty()) return false;
  fileName_ = parts_.back();
  parts_.pop_back();
  if (!e_.Options.CreateDirs) {
    if (isFolder_) return false;
    parts_.clear();
  }
  return true;
}

void EntryExtraction::MakeFolders() {
  if (!absolute_ && !e_.folders_->Holds(root_)) {
    struct stat st {};
    if (stat(root_.c_str(), &st) != 0 && !platform::ForceDirectories(root_)) e_.Raise(20, root_);
  }
  OpenFolder(parts_);
}

// The folders down to the entry, made where missing; under the base folder
// no step may be a link, or a link planted in the target tree could carry
// files elsewhere.
void EntryExtraction::OpenFolder(const std::vector<std::string>& parts) {
  const TargetFolders::Result r = e_.folders_->Open(root_, parts, absolute_);
  folder_ = r.path;
  folderFd_ = r.fd;
  switch (r.failure) {
    case TargetFolders::Failure::None:
      return;
    case TargetFolders::Failure::IsLink:
      throw EArcException::WithMessage(
          20, e_.Name, "Cannot create directory \"" + folder_ + "\": it is a link, and extraction never follows links");
    case TargetFolders::Failure::CannotCreate:
      e_.Raise(20, folder_);
  }
}

// Whether the file goes to the target: always when nothing is there,
// else as ReplaceReadOnly and the overwrite mode say. Sets the permissions
// the file starts from.
bool EntryExtraction::MayReplace() {
  struct stat existing {};
  bool exists = fstatat(folderFd_, fileName_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  mode_ = 0666 & ~mode_t(e_.createMask_);
  if (!exists) return true;
  if (S_ISDIR(existing.st_mode)) e_.Raise(19, target_);
  // The permissions of the file replaced, but never its set-id bits: they
  // were granted to the old content, not to what the archive holds.
  if (S_ISREG(existing.st_mode)) mode_ = existing.st_mode & 0777;
  bool readOnly = S_ISREG(existing.st_mode) && (existing.st_mode & S_IWUSR) == 0;
  if (readOnly && !e_.Options.ReplaceReadOnly) return false;
  const std::uint32_t fileDos = platform::TimeTToDos(existing.st_mtim.tv_sec);
  return ShouldReplace(e_.Options.OverwriteMode, item_.ModDos(), fileDos, [this] { return AskToReplace(); });
}

// The overwrite question; the handler may also choose another place.
bool EntryExtraction::AskToReplace() {
  std::string dest = target_;
  const bool overwrite = e_.ConfirmOverwrite(item_.name, dest);
  if (overwrite && !dest.empty() && dest != target_) {
    if (dest.front() != '/') dest = platform::FolderJoin(e_.ResolvedBaseDir(), dest);
    target_ = std::move(dest);
    redirected_ = true;
    struct stat other {};
    mode_ = lstat(target_.c_str(), &other) == 0 && S_ISREG(other.st_mode) ? other.st_mode & 0777
                                                                          : 0666 & ~mode_t(e_.createMask_);
  }
  return overwrite;
}

// Decoded beside the target and renamed over it only when good, so a
// damaged archive never costs the copy already on disk.
EntryExtraction::Outcome EntryExtraction::Decode(bool& cancelled) {
  std::optional<platform::TempFile> out;
  try {
    // The handler's own place is a path; every other target is a name in
    // the folder held open.
    if (redirected_)
      out.emplace(platform::TempFile::Beside(target_, "AE"));
    else
      out.emplace(platform::TempFile::InDescriptor(folderFd_, "AE", createdMode_ = mode_));
  } catch (const std::system_error& error) {
    if (DiskFull(error.code().value())) RaiseWriteError(e_.Name, target_, error.code().value());
    e_.Raise(19, target_);
  }
  auto sink = [&](const std::uint8_t* data, std::size_t size) {
    try {
      out->Write(data, size);
    } catch (const std::system_error& error) {
      RaiseWriteError(e_.Name, target_, error.code().value());
    }
  };
  TArchiveEngine::DecodeResult r = e_.DecodeEntry(item_, sink, poExtract, !e_.ExtractCorruptedFiles);
  if (r.cancelled) {
    cancelled = true;
    return Outcome::Passed;
  }
  if (r.skipped) return Outcome::NoPassword;

  SetTimeAndMode(*out);
  try {
    // Delayed allocation can report a full disk only when the file is closed.
    out->Close();
  } catch (const std::system_error& error) {
    RaiseWriteError(e_.Name, target_, error.code().value());
  }
  try {
    out->ReplaceTarget(redirected_ ? target_ : fileName_, platform::Flush::No);
  } catch (const std::system_error&) {
    e_.Raise(19, target_);
  }
  return Outcome::Done;
}

void EntryExtraction::SetTimeAndMode(platform::TempFile& out) {
  if (auto when = platform::DosToTimeT(item_.ModDos())) {
    timespec times[2] = {{*when, 0}, {*when, 0}};
    futimens(out.Descriptor(), times);
  }
  if (e_.Options.SetAttributes) {
    // The permissions the file had when it was archived, where the archive
    // kept them; then the entry's read-only bit decides, also over a
    // read-only file replaced.
    if (auto unixMode = FindUnixMode(item_.extraBlocks)) mode_ = *unixMode;
    if (attrs_ & platform::faReadOnly)
      mode_ &= ~mode_t(0222);
    else
      mode_ |= S_IWUSR;
  }
  // A file made in its folder already has the mode, unless the umask took
  // bits from it.
  if (redirected_ || mode_ != (createdMode_ & ~mode_t(e_.createMask_))) fchmod(out.Descriptor(), mode_);
}

std::vector<std::size_t> TArchiveEngine::SelectEntries(bool noMasksMeansAll) {
  std::vector<std::size_t> selected;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const std::string& n = items_[i].name;
    bool in = (noMasksMeansAll && FileMasks.empty()) ||
              std::any_of(FileMasks.begin(), FileMasks.end(), [&](const auto& m) { return MatchesEntryMask(n, m); });
    bool out = std::any_of(ExclusionMasks.begin(), ExclusionMasks.end(),
                           [&](const auto& m) { return MatchesEntryMask(n, m); });
    items_[i].selected = in && !out;
    if (items_[i].selected) selected.push_back(i);
  }
  return selected;
}

// The loop around extracting or testing: progress, the failure handler's
// Retry, Ignore and Abort, cancel, and the run's report of every entry it
// took.
class ExtractRun {
 public:
  using Work = std::function<TArchiveEngine::EntryOutcome(TDirItem&, bool& stop)>;
  ExtractRun(TArchiveEngine& engine, const std::vector<std::size_t>& selected, TArcProcessOperation op,
             const Work& work)
      : e_(engine), selected_(selected), op_(op), work_(work) {}
  void Run();

 private:
  void Loop();
  DecodedEntry DecodeAhead(const TDirItem& item, std::vector<std::uint8_t>&& raw, const std::string& password) const;
  bool Taken(std::size_t index);
  bool RunEntry(TDirItem& item);
  void NotReached(std::size_t from);

  TArchiveEngine& e_;
  const std::vector<std::size_t>& selected_;
  const TArcProcessOperation op_;
  const Work& work_;
  // The caller's filter is asked once per entry, by the loop or by the
  // reading ahead, whichever comes first.
  std::vector<signed char> taken_;  // by item index: -1 not asked yet
};

void TArchiveEngine::ForEachEntry(const std::vector<std::size_t>& selected, TArcProcessOperation op,
                                  const std::function<EntryOutcome(TDirItem&, bool& stop)>& work) {
  ExtractRun(*this, selected, op, work).Run();
}

void ExtractRun::Run() {
  taken_.assign(e_.items_.size(), -1);
  // The run's own state, gone with it whatever happens.
  TargetFolders folders;
  std::optional<EntryReadAhead> ahead;
  const unsigned workers = BlockPipeline::WorkersFor(e_.Threads, selected_.size());
  // A set of volumes is read in order only, or reading ahead would ask for
  // the next disc before the current one is done.
  if (workers > 1 && !e_.volumes_) {
    ahead.emplace(
        e_.items_, selected_, [this](std::size_t index) { return Taken(index); },
        [this](const TDirItem& item) { return e_.ReadRawEntry(item); },
        [this](const TDirItem& item, std::vector<std::uint8_t>&& raw, const std::string& password) {
          return DecodeAhead(item, std::move(raw), password);
        },
        workers);
  }
  const mode_t mask = umask(0);
  umask(mask);
  e_.createMask_ = mask;
  e_.folders_ = &folders;
  e_.readAhead_ = ahead ? &*ahead : nullptr;
  struct Reset {
    TArchiveEngine& e;
    ~Reset() {
      e.folders_ = nullptr;
      e.readAhead_ = nullptr;
    }
  } reset{e_};
  Loop();
}

// On a worker: the entry decoded whole and verified, or not ready, which
// leaves it (and whatever went wrong with it) to the caller's usual path.
DecodedEntry ExtractRun::DecodeAhead(const TDirItem& item, std::vector<std::uint8_t>&& raw,
                                     const std::string& password) const {
  DecodedEntry d;
  try {
    MemoryStream in(std::move(raw));
    d.data.reserve(item.uncompressedSize);
    EntryReadOptions options;
    options.password = password;
    options.component = e_.Name;
    const EntryReadResult r = e_.ReadEntryData(
        item, in, [&d](const std::uint8_t* p, std::size_t n) { d.data.insert(d.data.end(), p, p + n); }, options, 1);
    d.ready = r.status == EntryStatus::Ok && r.intact;
  } catch (...) {
    d.ready = false;
  }
  if (!d.ready) d.data = {};
  return d;
}

void ExtractRun::Loop() {
  e_.cancel_ = false;
  e_.toProcess_ = selected_.size();
  e_.processed_ = 0;
  e_.lastRun_ = {};
  e_.lastRun_.selected = selected_.size();
  if (e_.OverallProgress(0, op_, ppStart)) {
    NotReached(0);
    return;
  }
  for (std::size_t index : selected_) {
    TDirItem& item = e_.items_[index];
    if (!Taken(index)) {
      ++e_.lastRun_.passed;
      ++e_.processed_;
      continue;
    }
    const bool stop = RunEntry(item);
    ++e_.processed_;
    if (stop || e_.cancel_) break;
  }
  NotReached(e_.processed_);
  e_.OverallProgress(100, op_, ppEnd);
}

// Extraction asks the caller's filter about every entry; testing takes all.
bool ExtractRun::Taken(std::size_t index) {
  if (taken_[index] < 0) {
    bool confirm = true;
    if (op_ == poExtract && e_.OnConfirmProcessFile) e_.OnConfirmProcessFile(e_, e_.items_[index].name, op_, confirm);
    taken_[index] = confirm ? 1 : 0;
  }
  return taken_[index] == 1;
}

// One entry, tried again for as long as the failure handler says Retry.
// True when the run stops here.
bool ExtractRun::RunEntry(TDirItem& item) {
  TArcRunReport& report = e_.lastRun_;
  bool stop = false;
  for (;;) {
    try {
      if (e_.FileProgress(item.name, 0, op_, ppStart)) return true;
      switch (work_(item, stop)) {
        case TArchiveEngine::EntryOutcome::Done:
          ++report.done;
          break;
        case TArchiveEngine::EntryOutcome::Passed:
          // Cut off by a stop: not given back either.
          if (stop || e_.cancel_)
            report.failed.push_back({item.name, "not finished: the run stopped"});
          else
            ++report.passed;
          break;
        case TArchiveEngine::EntryOutcome::NoPassword:
          report.failed.push_back({item.name, "the password is wrong or missing"});
          break;
      }
      if (!stop) e_.FileProgress(item.name, 100, op_, ppEnd);
      return stop;
    } catch (const EArcException& error) {
      TArcAction action = e_.ProcessFileFailure(item.name, op_, error);
      if (action == aaRetry) continue;
      report.failed.push_back({item.name, error.Message()});
      return stop || action == aaAbort;
    } catch (const std::system_error& error) {
      // Only a full disk comes here: said once, and the run ends.
      report.failed.push_back({item.name, "not written: the run stopped here"});
      report.stoppedBy = error.what();
      return true;
    }
  }
}

// Entries a stopped run never got to are named too, except those the
// caller's filter would have passed over anyway.
void ExtractRun::NotReached(std::size_t from) {
  for (std::size_t i = from; i < selected_.size(); ++i) {
    const TDirItem& item = e_.items_[selected_[i]];
    if (!Taken(selected_[i])) continue;
    e_.lastRun_.failed.push_back({item.name, "not reached: the run stopped before it"});
    ++e_.lastRun_.notReached;
  }
}

void TArchiveEngine::ExtractFiles() {
  RequireOpen();
  RequireNoUpdate();
  std::lock_guard lock(EngineLock());
  ForEachEntry(SelectEntries(false), poExtract, [this](TDirItem& item, bool& stop) { return ExtractOne(item, stop); });
}

std::size_t TArchiveEngine::TestFiles() {
  RequireOpen();
  RequireNoUpdate();
  std::lock_guard lock(EngineLock());
  std::size_t good = 0;
  ForEachEntry(SelectEntries(true), poTest, [this, &good](TDirItem& item, bool& stop) {
    DecodeResult r = DecodeEntry(
        item, [](const std::uint8_t*, std::size_t) {}, poTest, true);
    if (r.cancelled) {
      stop = true;
      return EntryOutcome::Passed;
    }
    if (r.skipped) return EntryOutcome::NoPassword;
    ++good;
    return EntryOutcome::Done;
  });
  return good;
}

void TArchiveEngine::ExtractToStream(const std::string& storedName, ArchiveStream& out) {
  RequireOpen();
  RequireNoUpdate();
  int index = FindItem(storedName);
  if (index < 0) Raise(11, storedName);
  cancel_ = false;
  toProcess_ = 1;
  processed_ = 0;
  DecodeResult r = DecodeEntry(
      items_[size_t(index)], [&out](const std::uint8_t* data, std::size_t size) { out.Write(data, size); }, poExtract,
      !ExtractCorruptedFiles);
  (void)r;
}

}  // namespace archive
