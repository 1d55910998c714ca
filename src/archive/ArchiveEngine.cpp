#include "archive/ArchiveEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>

#include "archive/ArchiveDirectory.h"
#include "archive/CentralDirectory.h"
#include "archive/ContainedFiles.h"
#include "archive/DataArea.h"
#include "archive/DataHeader.h"
#include "archive/EndRecordLocator.h"
#include "archive/LocalHeader.h"
#include "archive/Masks.h"
#include "archive/Stream.h"
#include "archive/VolumeSet.h"
#include "archive/ZipCompat.h"
#include "platform/DriveInfo.h"
#include "platform/Paths.h"
#include "platform/UserPort.h"

namespace archive {
namespace {

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 || (IsContained(path) && ArchiveFileExists(path));
}

// A directory rebuilt from local headers keeps the entries that lie whole in
// the file, one after another; returns where the last of them ends, which is
// where new entries go. A header found inside an entry already kept is part
// of that entry's data. The first entry that runs past the end of the file,
// or whose header was never finished, ends the list: whatever follows it is
// its data.
std::uint64_t KeepWholeEntries(ArchiveStream& stream, TArcDirArray& items) {
  const std::uint64_t size = stream.Size();
  std::uint64_t end = items.empty() ? 0 : items.front().localHeaderOffset;
  TArcDirArray kept;
  for (auto& item : items) {
    if (item.localHeaderOffset < end) continue;
    std::uint8_t raw[TArcLocalHeader::Size];
    stream.Seek(item.localHeaderOffset);
    if (!stream.ReadExact(raw, sizeof raw)) break;
    const TArcLocalHeader h = TArcLocalHeader::Parse(raw);
    // Our data area holds at least its header; a header still saying less
    // was written before the data and never finished.
    const bool ourData = item.method >= method::NativePPM && item.method <= method::NativeStored;
    if (ourData && item.compressedSize < TArcDataHeader::Size) break;
    const std::uint64_t entryEnd =
        item.localHeaderOffset + TArcLocalHeader::Size + h.nameLength + h.extraLength + item.compressedSize;
    if (entryEnd > size) break;
    // The scan takes every entry without bytes for a folder; one that has a
    // data area of ours is an empty file, and must come back as one.
    if (ourData && item.IsDirectory() && !item.name.ends_with('/')) item.externalAttributes = AttrArchive;
    end = entryEnd;
    kept.push_back(std::move(item));
  }
  items = std::move(kept);
  return end;
}

std::string Replace(std::string text, std::string_view what, std::string_view with) {
  for (size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += with.size())
    text.replace(p, what.size(), with);
  return text;
}

}  // namespace

TArchiveEngine::TArchiveEngine(std::string name, platform::UserPort* port) : Name(std::move(name)), port_(port) {}

TArchiveEngine::~TArchiveEngine() {
  try {
    CloseArchive();
  } catch (...) {
    // Closing in a destructor must not throw; CloseArchive swallows update
    // errors itself, this guards the rest.
  }
}

void TArchiveEngine::Raise(int native, const std::string& arg, const std::string& arg2) const {
  throw EArcException(native, Name, arg, arg2);
}

void TArchiveEngine::RequireOpen() const {
  if (!Active()) Raise(13);
}

void TArchiveEngine::RequireNoUpdate() const {
  if (updateLevel_ > 0) Raise(26);
}

void TArchiveEngine::SetSpanningMode(TArcSpanningMode mode) {
  if (Active()) throw EArcUsage("Cannot set spanning mode on open archive");
  spanningMode_ = mode;
}

void TArchiveEngine::SetActive(bool active) {
  if (active == Active()) return;
  if (active)
    OpenArchive(fmCreate);
  else
    CloseArchive();
}

std::string TArchiveEngine::ResolvedBaseDir() const {
  std::string base = BaseDir;
  if (base.empty() || base.front() != '/') {
    char cwd[PATH_MAX];
    std::string here = getcwd(cwd, sizeof cwd) ? cwd : "/";
    base = base.empty() ? here : platform::FolderJoin(here, base);
  }
  return NormalizePath(base);
}

std::string TArchiveEngine::TempFolder() const {
  return TempDir.empty() ? platform::UserTempFolder() : platform::IncludeTrailingDelimiter(TempDir);
}

void TArchiveEngine::OpenArchive(int mode) {
  if (FileName.empty()) Raise(9);
  CloseArchive();
  // An open that failed half-way may have left the volumes of a set behind;
  // they must not serve the next archive's entries.
  volumes_.reset();
  bool exists = FileExists(FileName);
  if (!exists && spanningMode_ != smSpanning && IsContained(FileName)) {
    // Inside a disc image nothing is created, and the reader says why the
    // file is not there (no image, a damaged one, no such file).
    try {
      OpenContained(FileName);
    } catch (const std::runtime_error& e) {
      throw EArcException::WithMessage(12, Name, e.what());
    }
    Raise(12, FileName);
  }
  if (mode != fmCreate && !exists && spanningMode_ != smSpanning) Raise(12, FileName);
  if (!exists && spanningMode_ == smSpanning && mode != fmCreate) {
    // The last disk of a spanned set: ask for it until its file is there.
    std::string name = FileName;
    bool cancel = false;
    if (OnRequestLastVolume)
      OnRequestLastVolume(*this, name, cancel);
    else
      cancel = !AskOkCancel("Please insert the last disk");
    while (!cancel && !FileExists(name)) {
      if (OnRequestLastVolume)
        OnRequestLastVolume(*this, name, cancel);
      else
        cancel =
            !AskOkCancel("File '" + name + "' not found on inserted disk. Please insert last disk with required file");
    }
    if (cancel) Raise(44);
    FileName = name;
    exists = true;
  }
  // A folder cannot be read as an archive, and a fifo would block the first
  // write to it.
  const bool contained = IsContained(FileName);
  if (exists && !contained && !platform::IsRegularFile(FileName)) Raise(44);

  items_.clear();
  comment_.clear();
  commentChanged_ = false;
  recovered_ = false;
  mode_ = ArcMode::Native;
  directoryStart_ = prefix_ = 0;
  readOnly_ = false;

  if (!exists && spanningMode_ != smNone) {
    // A new volume set: the first volume is made (and named) now.
    auto writer = std::make_unique<VolumeWriter>(FileName, spanningMode_, SpanningOptions, WriterEvents(), Name);
    writer_ = writer.get();
    stream_ = std::move(writer);
    if (AfterOpen) AfterOpen(*this);
    return;
  }
  // Opening an existing archive finds its mode anew.
  if (exists) spanningMode_ = smNone;

  std::unique_ptr<ArchiveStream> stream;
  FileStream* file = nullptr;  // the stream when it is a file of its own
  if (!exists) {
    try {
      stream = std::make_unique<FileStream>(FileName, FileStream::Mode::Create);
    } catch (const std::system_error&) {
      Raise(19, FileName);
    }
  } else if (contained) {
    try {
      stream = OpenContained(FileName);
    } catch (const std::runtime_error& e) {
      throw EArcException::WithMessage(12, Name, e.what());
    }
    if (!stream) Raise(12, FileName);
    readOnly_ = true;
  } else {
    bool wantWrite = mode == fmCreate || (mode & 0x03) == fmOpenReadWrite;
    if (wantWrite) {
      try {
        stream = std::make_unique<FileStream>(FileName, FileStream::Mode::ReadWrite);
      } catch (const std::system_error&) {
      }
    }
    if (!stream) {
      try {
        stream = std::make_unique<FileStream>(FileName, FileStream::Mode::Read);
      } catch (const std::system_error&) {
        Raise(12, FileName);
      }
      readOnly_ = true;
    }
  }
  file = dynamic_cast<FileStream*>(stream.get());
  if (exists) {
    // A file of no bytes is an archive that was created and never closed:
    // it has no directory to read, which a reader must be told.
    if (stream->Size() == 0) recovered_ = true;
    if (stream->Size() > 0) {
      DirectoryReadOptions options;
      options.recoverDamaged = recoverDamaged_;
      if (auto end = FindEndRecord(*stream); end && end->Figures().lastVolume > 0) {
        // Earlier volumes lie beside the last one: split when one is found
        // under either naming, else each on a disk of its own.
        std::uint32_t last = end->Figures().lastVolume;
        auto probe = std::make_unique<VolumeReader>(FileName, last, SpanningOptions.AdvancedNaming, smSplitting,
                                                    ReaderEvents(), Name);
        spanningMode_ = probe->FindVolume(last - 1) ? smSplitting : smSpanning;
        SpanningOptions.AdvancedNaming = probe->AdvancedNaming();
        volumes_ = std::make_unique<VolumeReader>(FileName, last, SpanningOptions.AdvancedNaming, spanningMode_,
                                                  ReaderEvents(), Name);
        options.multiVolume = true;
        options.volumes = volumes_.get();
        readOnly_ = true;  // a set is never modified in place
      }
      ArchiveDirectory dir = ReadArchiveDirectory(*stream, options);
      items_ = std::move(dir.items);
      comment_ = std::move(dir.comment);
      mode_ = dir.mode;
      prefix_ = dir.prefix;
      directoryStart_ = dir.directoryStart;
      if (dir.Recovered()) {
        // A backup cut short: its complete entries are what it holds, and
        // new data goes after the last of them, never over one.
        recovered_ = true;
        directoryStart_ = KeepWholeEntries(*stream, items_);
      }
    }
  }
  if (file && file->Writable()) file->HoldWrites(WriteBehindSize);
  stream_ = std::move(stream);
  if (AfterOpen) AfterOpen(*this);
}

void TArchiveEngine::CloseArchive() {
  if (!Active()) return;
  if (updateLevel_ > 0) {
    updateLevel_ = 1;
    try {
      EndUpdate();
    } catch (...) {
      // Closing applies what it can; the roll-back has restored the archive.
    }
  }
  // A volume set whose update failed is gone already, its stream with it.
  if (stream_) {
    try {
      if (writer_)
        FinishVolumeSet();  // also a set that never got an update
      else if (!readOnly_ && (stream_->Size() == 0 || commentChanged_))
        RewriteDirectory();
      if (stream_ && !readOnly_ && Options.FlushBuffers) stream_->Flush();
    } catch (...) {
      if (writer_) writer_->Abandon();
    }
  }
  writer_ = nullptr;
  stream_.reset();
  volumes_.reset();
  items_.clear();
  snapshot_.clear();
  comment_.clear();
  updateLevel_ = 0;
}

void TArchiveEngine::RewriteDirectory() {
  stream_->Seek(directoryStart_);
  WriteCentralDirectory(*stream_, items_, comment_, mode_, writer_);
  // The archive is whole on disk after every update, and a write that
  // fails fails here, where the update is still rolled back.
  stream_->WriteOut();
  commentChanged_ = false;
  recovered_ = false;
}

void TArchiveEngine::SetArchiveComment(const std::string& comment) {
  RequireOpen();
  if (spanningMode_ != smNone && !items_.empty() && updateLevel_ == 0) Raise(52);
  comment_ = comment;
  commentChanged_ = true;
  if (updateLevel_ == 0 && spanningMode_ == smNone && !readOnly_) RewriteDirectory();
}

int TArchiveEngine::FindItem(const std::string& storedName) const {
  std::string wanted = storedName;
  std::replace(wanted.begin(), wanted.end(), '\\', '/');
  // Byte for byte: names differing only in letter case are two entries.
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].name == wanted) return int(i);
  return -1;
}

void TArchiveEngine::FillSearchRecord(std::size_t index, TArcArchiveItem& out) const {
  const TDirItem& item = items_[index];
  std::string name = item.name;
  if (!name.empty() && name.back() == '/') name.pop_back();
  auto slash = name.rfind('/');
  out.FileName = slash == std::string::npos ? name : name.substr(slash + 1);
  out.StoredPath = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  out.CompressedSize = item.compressedSize;
  out.UncompressedSize = item.uncompressedSize;
  double rate =
      item.uncompressedSize == 0 ? 100.0 : (1.0 - double(item.compressedSize) / double(item.uncompressedSize)) * 100.0;
  out.CompressionRate = std::max(0.0, rate);
  out.Encrypted = item.IsEncrypted();
  out.LastModFileTime = item.modTime;
  out.LastModFileDate = item.modDate;
  out.CRC = item.crc32;
  out.ExternalFileAttributes = item.externalAttributes;
  out.FileComment = item.comment;
  out.index = index;
}

bool TArchiveEngine::FindFrom(std::size_t start, TArcArchiveItem& item) {
  const std::string mask = item.mask;
  const std::uint32_t attr = item.attr;
  for (std::size_t i = start; i < items_.size(); ++i) {
    const TDirItem& d = items_[i];
    // Hidden, system, volume and directory entries pass only when the
    // filter names each of their bits.
    std::uint32_t special = d.externalAttributes & 0x1E;
    // A directory bit on a name without a trailing "/" is damage, not a
    // folder: the entry stays in file listings, where extracting it says so.
    if (d.name.empty() || d.name.back() != '/') special &= ~std::uint32_t(AttrDirectory);
    if ((special & attr) != special) continue;
    if (!MatchesEntryMaskOrLastElement(d.name, mask)) continue;
    FillSearchRecord(i, item);
    item.mask = mask;
    item.attr = attr;
    return true;
  }
  item.index = items_.size();
  return false;
}

bool TArchiveEngine::FindFirst(const std::string& mask, TArcArchiveItem& item, std::uint32_t attr) {
  RequireOpen();
  item.mask = mask;
  item.attr = attr;
  return FindFrom(0, item);
}

bool TArchiveEngine::FindNext(TArcArchiveItem& item) {
  RequireOpen();
  return FindFrom(item.index + 1, item);
}

ArchiveStream& TArchiveEngine::EntryStream(const TDirItem& item) {
  if (volumes_) {
    volumes_->SeekVolume(item.diskNumberStart, item.localHeaderOffset);
    return *volumes_;
  }
  stream_->Seek(item.localHeaderOffset);
  return *stream_;
}

bool TArchiveEngine::IsFilePasswordValid(const std::string& storedName, const std::string& password) {
  RequireOpen();
  int index = FindItem(storedName);
  if (index < 0) Raise(11, storedName);
  const TDirItem& item = items_[size_t(index)];
  if (!item.IsEncrypted()) return true;
  ArchiveStream& in = EntryStream(item);
  std::uint8_t raw[TArcLocalHeader::Size];
  if (!in.ReadExact(raw, sizeof raw)) return false;
  TArcLocalHeader h = TArcLocalHeader::Parse(raw);
  in.Seek(in.Position() + h.nameLength + h.extraLength);
  if (item.method == method::Stored || item.method == method::Deflate) {
    ZipEntryData zip{item.method, item.flags, item.modTime, item.crc32, item.compressedSize, item.uncompressedSize};
    return CheckZipPassword(in, zip, password);
  }
  try {
    return CheckPassword(ReadDataHeader(in, Name), password);
  } catch (const EArcException&) {
    return false;
  }
}

bool TArchiveEngine::ConfirmOverwrite(const std::string& source, std::string& dest) {
  bool confirm = false;
  if (OnConfirmOverwrite) {
    OnConfirmOverwrite(*this, source, dest, confirm);
    return confirm;
  }
  if (!port_) return false;
  std::string text = Replace(Replace("Overwrite file \"%1\" with \"%2\"", "%1", dest), "%2", source);
  switch (port_->Ask({}, text, platform::Buttons::YesNoNoToAllYesToAll)) {
    case platform::Answer::Yes:
      return true;
    case platform::Answer::YesToAll:
      Options.OverwriteMode = omAlways;
      return true;
    case platform::Answer::NoToAll:
      Options.OverwriteMode = omNever;
      return false;
    default:
      return false;
  }
}

TArcAction TArchiveEngine::ProcessFileFailure(const std::string& fileName, TArcProcessOperation op,
                                              const EArcException& e) {
  TArcAction action = aaIgnore;
  if (OnProcessFileFailure) {
    OnProcessFileFailure(*this, fileName, op, e.NativeError(), e.ErrorCode(), e.Message(), action);
    return action;
  }
  if (!port_) return aaAbort;
  switch (port_->Ask({}, e.Message() + ". File processing error, possibly disk is full",
                     platform::Buttons::AbortRetryIgnore)) {
    case platform::Answer::Retry:
      return aaRetry;
    case platform::Answer::Ignore:
      return aaIgnore;
    default:
      return aaAbort;
  }
}

bool TArchiveEngine::AskPassword(const std::string& fileName, std::string& password) {
  if (OnPassword) {
    bool skip = false;
    std::string newPassword = password;
    OnPassword(*this, fileName, newPassword, skip);
    // Handing back the password that just failed leaves nothing new to try;
    // asking again would never end.
    if (skip || newPassword == password) return false;
    password = newPassword;
    return true;
  }
  if (!port_) return false;
  auto typed = port_->InputPassword("Password for \"" + fileName + "\"", "Enter password: ");
  if (!typed) return false;
  password = *typed;
  return true;
}

bool TArchiveEngine::FileProgress(const std::string& fileName, double progress, TArcProcessOperation op,
                                  TArcProgressPhase phase) {
  bool cancel = StopToken.stop_requested();
  if (OnFileProgress) OnFileProgress(*this, fileName, progress, op, phase, cancel);
  if (cancel) cancel_ = true;
  return cancel;
}

bool TArchiveEngine::OverallProgress(double progress, TArcProcessOperation op, TArcProgressPhase phase) {
  bool cancel = StopToken.stop_requested() && phase != ppEnd;
  if (OnOverallProgress) OnOverallProgress(*this, progress, op, phase, cancel);
  if (cancel) cancel_ = true;
  return cancel;
}

void TArchiveEngine::FinishVolumeSet() {
  if (!writer_ || writer_->Abandoned()) return;
  if (writer_->Position() == 0 && writer_->VolumeIndex() == 0 && items_.empty()) RewriteDirectory();
  const std::uint32_t last = writer_->VolumeIndex();
  writer_->Finish();
  writer_ = nullptr;
  // The finished set is read like any other; it is never added to again.
  stream_ = std::make_unique<FileStream>(FileName, FileStream::Mode::Read);
  if (last > 0)
    volumes_ = std::make_unique<VolumeReader>(FileName, last, SpanningOptions.AdvancedNaming, spanningMode_,
                                              ReaderEvents(), Name);
  readOnly_ = true;
}

bool TArchiveEngine::AskOkCancel(const std::string& text) {
  return port_ && port_->Ask({}, text, platform::Buttons::OkCancel) == platform::Answer::Ok;
}

VolumeWriter::Events TArchiveEngine::WriterEvents() {
  VolumeWriter::Events e;
  e.freeSpace = FreeSpace ? FreeSpace : FreeSpaceOf;
  e.requestBlankVolume = [this](std::uint32_t number, std::string& name) {
    bool cancel = false;
    if (OnRequestBlankVolume)
      OnRequestBlankVolume(*this, int(number), name, cancel);
    else if (spanningMode_ == smSpanning)
      cancel = !AskOkCancel("Please insert a blank disk #" + std::to_string(number));
    return cancel;
  };
  e.diskFull = [this](std::uint32_t number, const std::string& name, std::uint64_t required, std::uint64_t available) {
    bool cancel = true;
    if (OnDiskFull) {
      cancel = false;
      OnDiskFull(*this, int(number), name, cancel);
    } else if (spanningMode_ == smSpanning) {
      cancel = !AskOkCancel("Disk is full. Required free space: " + std::to_string(required) +
                            " bytes, but available only: " + std::to_string(available) +
                            " bytes. Clean the disk or find another blank disk");
    }
    return cancel;
  };
  e.volumeCreated = [this](std::uint32_t number, const std::string& name) {
    if (spanningMode_ != smSpanning) return;
    char label[16];
    std::snprintf(label, sizeof label, "pkback# %03u", number);
    platform::SetVolumeLabel(name, label);  // a disk that takes no label is no failure
  };
  return e;
}

VolumeReader::Events TArchiveEngine::ReaderEvents() {
  VolumeReader::Events e;
  e.requestVolume = [this](std::uint32_t index, std::uint32_t last, std::string& name) {
    bool cancel = false;
    bool spanning = spanningMode_ == smSpanning;
    if (index == 0 && OnRequestFirstVolume)
      OnRequestFirstVolume(*this, name, cancel);
    else if (index == last && OnRequestLastVolume)
      OnRequestLastVolume(*this, name, cancel);
    else if (index != 0 && index != last && OnRequestMiddleVolume)
      OnRequestMiddleVolume(*this, int(index + 1), name, cancel);
    else if (spanning)
      cancel = !AskOkCancel(index == 0      ? std::string("Please insert the first disk")
                            : index == last ? std::string("Please insert the last disk")
                                            : "Please insert disk #" + std::to_string(index + 1));
    else
      cancel = true;  // a split set's volume that is not there
    return !cancel;
  };
  return e;
}

}  // namespace archive
