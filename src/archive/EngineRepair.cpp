// Rebuilding a damaged archive: every entry that can still be decoded goes
// into a fresh archive, which then takes the damaged one's place.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "archive/ArchiveEngine.h"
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

TArcRepairReport TArchiveEngine::RepairArchive(const std::string& targetName) {
  TArcRepairReport report;
  if (Active()) Raise(37);
  if (FileName.empty()) Raise(9);
  const bool inPlace = targetName.empty();
  const std::string final = inPlace ? FileName : targetName;

  // The files must be usable before anything is done. The rebuilt archive
  // is written beside where it ends up and renamed there only when it is
  // complete and on disk, so a failure or a crash during the repair never
  // costs the damaged archive, which may be all there is; nor is a target
  // deleted first, which might be the archive itself under another name.
  mode_t mode = 0666;
  {
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  if (inPlace) {
    int fd = open(FileName.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) Raise(36, final);
    struct stat st {};
    if (fstat(fd, &st) == 0) mode = st.st_mode & 0777;
    close(fd);
  }
  std::optional<platform::TempFile> output, data;
  try {
    output.emplace(platform::TempFile::Beside(final, "AE"));
    data.emplace(platform::TempFile::InFolder(TempFolder(), "AE"));
  } catch (const std::system_error&) {
    Raise(36, final);
  }

  const bool oldCorrupted = ExtractCorruptedFiles;
  struct Restore {
    TArchiveEngine& e;
    bool corrupted;
    ~Restore() {
      e.recoverDamaged_ = false;
      e.ExtractCorruptedFiles = corrupted;
      try {
        e.CloseArchive();
      } catch (...) {
      }
    }
  } restore{*this, oldCorrupted};
  recoverDamaged_ = true;
  OpenArchive(fmOpenRead);
  ExtractCorruptedFiles = true;
  report.directoryRebuilt = recovered_;

  TArchiveEngine out(Name, nullptr);
  out.FileName = output->Path();
  out.TempDir = TempDir;
  out.Threads = Threads;
  out.Options.FlushBuffers = false;  // flushed once, at the end
  // An entry that cannot be written is left out; the repair goes on.
  out.OnProcessFileFailure = [](TArchiveEngine&, const std::string&, TArcProcessOperation, int, int, const std::string&,
                                TArcAction& action) { action = aaIgnore; };
  out.OpenArchive(fmCreate);
  out.mode_ = mode_;
  out.Password = Password;
  out.CryptoAlgorithm = CryptoAlgorithm;
  out.CompressionAlgorithm = CompressionAlgorithm;
  out.compression_ = compression_;
  // The title the restore shows is part of what the archive is.
  out.comment_ = comment_;
  out.commentChanged_ = !comment_.empty();

  auto buffer = std::make_shared<FileStream>(data->Path(), FileStream::Mode::ReadWrite);
  std::size_t batched = 0;
  auto flush = [&] {
    if (out.Updating()) out.EndUpdate();
    buffer->Truncate(0);
    buffer->Seek(0);
    batched = 0;
  };

  // Names taken so far, so a large archive is not searched once for every
  // entry; and every name the archive holds, so the name a damaged entry is
  // kept under never takes another entry's.
  std::unordered_set<std::string> names, original;
  for (const TDirItem& item : items_) original.insert(MakeStoredName(item.name, spFullPath, {}, false));
  auto damagedName = [&](const std::string& name) {
    std::string kept = name + DamagedSuffix;
    for (int n = 2; original.count(kept) || names.count(kept); ++n) kept = name + DamagedSuffix + std::to_string(n);
    return kept;
  };

  const TArcDirArray damaged = items_;
  for (TDirItem item : damaged) {
    if (!out.Updating()) out.BeginUpdate();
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
    if (names.count(name)) continue;  // two entries whose names now agree: the first is kept
    if (item.IsDirectory()) {
      TDirItem folder;
      folder.name = name;
      folder.externalAttributes = item.externalAttributes;
      folder.internalAttributes = item.internalAttributes;
      folder.modTime = item.modTime;
      folder.modDate = item.modDate;
      folder.modified = true;
      folder.operation = poAdd;
      out.items_.push_back(std::move(folder));
      ++batched;
    } else {
      const std::uint64_t start = buffer->Size();
      buffer->Seek(start);
      // Decoded straight from the directory item: looking each one up by
      // name would search the whole directory once per entry.
      bool keep = true, whole = true, noPassword = false;
      std::string reason;
      try {
        cancel_ = false;
        toProcess_ = 1;
        processed_ = 0;
        DecodeResult r = DecodeEntry(
            item, [&](const std::uint8_t* bytes, std::size_t size) { buffer->Write(bytes, size); }, poExtract,
            !ExtractCorruptedFiles);
        // The rebuilt archive takes the old one's place: an entry left out
        // for want of its password would be lost although nothing is wrong
        // with it. Nothing is changed then.
        noPassword = r.skipped;
        keep = !r.skipped && !r.cancelled;
        if (!r.intact) {
          whole = false;
          reason = "its size or check sum is wrong";
        }
      } catch (const EArcException& e) {
        // A block that cannot be decoded ends the entry; what came before
        // it is kept. An entry with nothing readable is left out.
        keep = buffer->Size() > start;
        whole = false;
        reason = e.Message();
      }
      if (noPassword)
        throw EArcException::WithMessage(36, Name,
                                         "Cannot repair the archive: the password is wrong or missing for \"" +
                                             item.name + "\". Nothing was changed.");
      if (!keep) {
        buffer->Truncate(start);
        report.lost.push_back({item.name, reason});
        continue;
      }
      if (!whole) {
        // Wrong bytes under the real name would pass every later test,
        // since the new entry's check sum is made from them.
        const std::string kept = damagedName(name);
        report.damaged.push_back({item.name, kept, reason});
        name = kept;
      }
      TDirItem added = out.StreamEntry(name, buffer, 0, AttrArchive, buffer->Size() - start, start);
      // The file's other facts (its permissions) travel with it; the Zip64
      // block is made anew from the new sizes.
      for (const auto& block : item.extraBlocks)
        if (block.tag != 0x0001) added.extraBlocks.push_back(block);
      // The old attributes, where the entry is still known by its old name.
      if (whole && name == item.name) {
        added.externalAttributes = item.externalAttributes & ~std::uint32_t(AttrDirectory);
        added.internalAttributes = item.internalAttributes;
      }
      out.items_.push_back(std::move(added));
      ++batched;
    }
    names.insert(name);
    if (batched >= BatchEntries || buffer->Size() >= BatchBytes) flush();
  }
  flush();
  buffer.reset();
  out.CloseArchive();  // writes the directory when nothing else did
  output->Sync();
  CloseArchive();

  try {
    output->SetMode(mode);
    // The new name must survive a crash as well as the new content.
    output->ReplaceTarget(final, platform::Flush::Yes);
  } catch (const std::system_error&) {
    Raise(36, final);
  }
  return report;
}

}  // namespace archive
