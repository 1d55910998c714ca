// Getting entries out of an archive: extraction to files, testing, and
// decoding one entry into a stream.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "archive/ArchiveEngine.h"
#include "archive/DataArea.h"
#include "archive/LocalHeader.h"
#include "archive/Masks.h"
#include "archive/NameCipher.h"
#include "archive/Stream.h"
#include "archive/UnixMode.h"
#include "archive/ZipCompat.h"
#include "platform/DateTime.h"
#include "platform/FileAttributes.h"
#include "platform/Paths.h"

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

mode_t CurrentUmask() {
  mode_t m = umask(0);
  umask(m);
  return m;
}

// Removes the temporary output unless it was handed over.
struct TempOutput {
  std::string path;
  int fd = -1;
  ~TempOutput() {
    if (fd >= 0) close(fd);
    if (!path.empty()) unlink(path.c_str());
  }
};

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
  ArchiveStream& in = EntryStream(item);
  std::uint8_t raw[TArcLocalHeader::Size];
  if (!in.ReadExact(raw, sizeof raw)) Raise(8);
  TArcLocalHeader h = TArcLocalHeader::Parse(raw);
  CheckLocalHeader(item, h, in);

  auto progress = [&](std::uint64_t done, std::uint64_t total) {
    double entry = total ? double(done) / double(total) : 1.0;
    bool stop = FileProgress(item.name, entry * 100, op, ppProcess);
    stop |= OverallProgress((double(processed_) + entry) / double(std::max<std::size_t>(toProcess_, 1)) * 100, op,
                            ppProcess);
    if (stop) cancel_ = true;
    return stop;
  };
  ByteWriter writer = [&sink](const std::uint8_t* data, std::size_t size) { sink(data, size); };

  EntryReadResult r;
  if (item.method == method::Stored || item.method == method::Deflate) {
    ZipEntryData zip{item.method, item.flags, item.modTime, item.crc32, item.compressedSize, item.uncompressedSize};
    EntryReadOptions options;
    options.password = Password;
    options.verify = verify;
    options.askPassword = [&](std::string& pw) { return AskPassword(item.name, pw); };
    options.progress = progress;
    options.component = Name;
    r = ReadZipEntry(in, zip, writer, options);
  } else {
    if (item.versionNeeded < VersionNativeMinimum) Raise(8);
    DataAreaReadOptions options;
    options.password = Password;
    options.verify = verify;
    options.askPassword = [&](std::string& pw) { return AskPassword(item.name, pw); };
    options.progress = progress;
    options.component = Name;
    options.uncompressedSize = item.uncompressedSize;
    options.crc = item.crc32;
    options.threads = Threads;
    r = ReadDataArea(in, writer, options);
  }
  result.skipped = r.status == EntryStatus::Skipped;
  result.cancelled = r.status == EntryStatus::Cancelled;
  result.intact = r.intact;
  // A password the user typed serves the entries that follow too.
  if (r.status == EntryStatus::Ok && !r.password.empty()) Password = r.password;
  return result;
}

TArchiveEngine::EntryOutcome TArchiveEngine::ExtractOne(TDirItem& item, bool& cancelled) {
  std::string name = item.name;
  std::uint32_t attrs = item.externalAttributes;
  if (OnExtractFile) OnExtractFile(*this, name, attrs, item.comment);
  std::replace(name.begin(), name.end(), '\\', '/');
  // The name decides: a directory bit on a file's name is damage, which
  // decoding reports, not a reason to make a folder in the file's place.
  const bool isFolder = !name.empty() && name.back() == '/';

  // Names with a parent step could reach anywhere; they never do.
  for (const auto& part : Split(name))
    if (part == "..")
      throw EArcException::WithMessage(
          19, Name, "Cannot create file \"" + name + "\": the name leads outside the folder it is extracted to");

  // A name stored from an absolute path goes back to its own place; a
  // drive or server prefix of another system has no place here, so what
  // follows it goes under the base folder like any other name.
  bool absolute = !name.empty() && name.front() == '/' && name.substr(0, 2) != "//";
  std::string relative = name;
  if (HasDrivePrefix(relative))
    relative = relative.substr(2);
  else if (relative.substr(0, 2) == "//") {
    auto parts = Split(relative);
    relative.clear();
    for (size_t i = 1; i < parts.size(); ++i) relative += (i > 1 ? "/" : "") + parts[i];
  }
  // Without folders every file goes into the base folder itself, whatever
  // its stored name says, an absolute one included.
  if (!Options.CreateDirs) absolute = false;
  std::string root = absolute ? std::string("/") : ResolvedBaseDir();
  std::vector<std::string> parts = Split(absolute ? name : relative);
  if (parts.empty()) return EntryOutcome::Passed;
  std::string fileName = parts.back();
  parts.pop_back();
  if (!Options.CreateDirs) {
    if (isFolder) return EntryOutcome::Passed;
    parts.clear();
  }

  // Walk down, creating folders; under the base folder no step may be a
  // link, or a link planted in the target tree could carry files elsewhere.
  std::string folder = root;
  auto step = [&](const std::string& part) {
    folder = folder == "/" ? "/" + part : folder + "/" + part;
    struct stat st {};
    if (lstat(folder.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return;
      if (S_ISLNK(st.st_mode) && absolute) {
        if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
      }
      if (S_ISLNK(st.st_mode))
        throw EArcException::WithMessage(
            20, Name, "Cannot create directory \"" + folder + "\": it is a link, and extraction never follows links");
      Raise(20, folder);
    }
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) Raise(20, folder);
  };
  if (!absolute) {
    struct stat st {};
    if (stat(root.c_str(), &st) != 0 && !platform::ForceDirectories(root)) Raise(20, root);
  }
  for (const auto& part : parts) step(part);
  if (isFolder) {
    step(fileName);
    return EntryOutcome::Done;
  }

  std::string target = folder == "/" ? "/" + fileName : folder + "/" + fileName;
  struct stat existing {};
  bool exists = lstat(target.c_str(), &existing) == 0;
  mode_t mode = 0666 & ~CurrentUmask();
  if (exists) {
    if (S_ISDIR(existing.st_mode)) Raise(19, target);
    // The permissions of the file replaced, but never its set-id bits: they
    // were granted to the old content, not to what the archive holds.
    if (S_ISREG(existing.st_mode)) mode = existing.st_mode & 0777;
    bool readOnly = S_ISREG(existing.st_mode) && (existing.st_mode & S_IWUSR) == 0;
    if (readOnly && !Options.ReplaceReadOnly) return EntryOutcome::Passed;
    std::uint32_t entryDos = (std::uint32_t(item.modDate) << 16) | item.modTime;
    std::uint32_t fileDos = platform::TimeTToDos(existing.st_mtim.tv_sec);
    bool overwrite = false;
    switch (Options.OverwriteMode) {
      case omPrompt: {
        std::string dest = target;
        overwrite = ConfirmOverwrite(item.name, dest);
        if (overwrite && !dest.empty() && dest != target) {
          // The handler chose another place for it.
          if (dest.front() != '/') dest = platform::FolderJoin(ResolvedBaseDir(), dest);
          const std::size_t slash = dest.rfind('/');
          folder = slash == 0 ? std::string("/") : std::string(dest, 0, slash);
          target = std::move(dest);
          struct stat other {};
          mode = lstat(target.c_str(), &other) == 0 && S_ISREG(other.st_mode) ? other.st_mode & 0777
                                                                              : 0666 & ~CurrentUmask();
        }
        break;
      }
      case omAlways:
        overwrite = true;
        break;
      case omNever:
        overwrite = false;
        break;
      case omIfNewer:
        overwrite = entryDos > fileDos;
        break;
      case omIfOlder:
        overwrite = entryDos < fileDos;
        break;
    }
    if (!overwrite) return EntryOutcome::Passed;
  }

  // Decoded beside the target and renamed over it only when good, so a
  // damaged archive never costs the copy already on disk.
  TempOutput out;
  out.path = folder + "/AEXXXXXX";
  out.fd = mkostemp(out.path.data(), O_CLOEXEC);
  if (out.fd < 0) {
    const int error = errno;
    out.path.clear();
    if (DiskFull(error)) RaiseWriteError(Name, target, error);
    Raise(19, target);
  }
  auto sink = [&](const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      ssize_t n = write(out.fd, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        RaiseWriteError(Name, target, errno);
      }
      data += n;
      size -= std::size_t(n);
    }
  };
  DecodeResult r = DecodeEntry(item, sink, poExtract, !ExtractCorruptedFiles);
  if (r.cancelled) {
    cancelled = true;
    return EntryOutcome::Passed;
  }
  if (r.skipped) return EntryOutcome::NoPassword;

  if (auto when = platform::DosToTimeT((std::uint32_t(item.modDate) << 16) | item.modTime)) {
    timespec times[2] = {{*when, 0}, {*when, 0}};
    futimens(out.fd, times);
  }
  if (Options.SetAttributes) {
    // The permissions the file had when it was archived, where the archive
    // kept them; then the entry's read-only bit decides, also over a
    // read-only file replaced.
    if (auto unixMode = FindUnixMode(item.extraBlocks)) mode = *unixMode;
    if (attrs & platform::faReadOnly)
      mode &= ~mode_t(0222);
    else
      mode |= S_IWUSR;
  }
  fchmod(out.fd, mode);
  // Delayed allocation can report a full disk only when the file is closed.
  const int closed = close(out.fd);
  out.fd = -1;
  if (closed != 0) RaiseWriteError(Name, target, errno);
  if (rename(out.path.c_str(), target.c_str()) != 0) Raise(19, target);
  out.path.clear();
  return EntryOutcome::Done;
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

void TArchiveEngine::ForEachEntry(const std::vector<std::size_t>& selected, TArcProcessOperation op,
                                  const std::function<EntryOutcome(TDirItem&, bool& stop)>& work) {
  cancel_ = false;
  toProcess_ = selected.size();
  processed_ = 0;
  lastRun_ = {};
  lastRun_.selected = selected.size();
  // Entries a stopped run never got to are named too, except those the
  // caller's filter would have passed over anyway.
  auto notReached = [&](std::size_t from) {
    for (std::size_t i = from; i < selected.size(); ++i) {
      const TDirItem& item = items_[selected[i]];
      bool confirm = true;
      if (op == poExtract && OnConfirmProcessFile) OnConfirmProcessFile(*this, item.name, op, confirm);
      if (!confirm) continue;
      lastRun_.failed.push_back({item.name, "not reached: the run stopped before it"});
      ++lastRun_.notReached;
    }
  };
  if (OverallProgress(0, op, ppStart)) {
    notReached(0);
    return;
  }
  for (std::size_t index : selected) {
    TDirItem& item = items_[index];
    if (op == poExtract) {
      bool confirm = true;
      if (OnConfirmProcessFile) OnConfirmProcessFile(*this, item.name, op, confirm);
      if (!confirm) {
        ++lastRun_.passed;
        ++processed_;
        continue;
      }
    }
    bool stop = false;
    for (;;) {
      try {
        if (FileProgress(item.name, 0, op, ppStart)) {
          stop = true;
          break;
        }
        switch (work(item, stop)) {
          case EntryOutcome::Done:
            ++lastRun_.done;
            break;
          case EntryOutcome::Passed:
            // Cut off by a stop: not given back either.
            if (stop || cancel_)
              lastRun_.failed.push_back({item.name, "not finished: the run stopped"});
            else
              ++lastRun_.passed;
            break;
          case EntryOutcome::NoPassword:
            lastRun_.failed.push_back({item.name, "the password is wrong or missing"});
            break;
        }
        if (!stop) FileProgress(item.name, 100, op, ppEnd);
        break;
      } catch (const EArcException& e) {
        TArcAction action = ProcessFileFailure(item.name, op, e);
        if (action == aaRetry) continue;
        lastRun_.failed.push_back({item.name, e.Message()});
        if (action == aaAbort) stop = true;
        break;
      } catch (const std::system_error& e) {
        // Only a full disk comes here: said once, and the run ends.
        lastRun_.failed.push_back({item.name, "not written: the run stopped here"});
        lastRun_.stoppedBy = e.what();
        stop = true;
        break;
      }
    }
    ++processed_;
    if (stop || cancel_) break;
  }
  notReached(processed_);
  OverallProgress(100, op, ppEnd);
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
