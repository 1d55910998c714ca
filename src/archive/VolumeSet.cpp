/*
 * Writes and reads an archive cut into numbered volume files. VolumeWriter creates each volume in
 * StartVolume, which asks the events for a name and for enough disk space. Write then fills the
 * volume up to Room and moves on through NextVolume, and Finish gives the last volume the
 * archive's name. VolumeReader maps an index to a file, trying both namings, keeps one volume open
 * at a time, and lets Read run on from the end of one volume into the next.
 */
#include "archive/VolumeSet.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "archive/ContainedFiles.h"
#include "archive/EArcException.h"
#include "platform/Paths.h"

namespace archive {
namespace {

// Folder + base name, and the extension with its dot.
std::pair<std::string, std::string> SplitExtension(const std::string& fileName) {
  auto slash = fileName.rfind('/');
  auto dot = fileName.rfind('.');
  // A dot that appears only in a folder name is not an extension: "d.v/file" has none.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {fileName, ""};
  return {fileName.substr(0, dot), fileName.substr(dot)};
}

}  // namespace

std::uint64_t TArcSpanningOptions::SizeOf(TArcVolumeSize size, std::uint64_t custom) {
  switch (size) {
    case vsAutoDetect:
      return 0;
    case vsCustom:
      return custom;
    case vs1_44MB:
      return 1'457'664;
    case vs100MB:
      return 104'857'600;
    case vs200MB:
      return 209'715'200;
    case vs250MB:
      return 262'144'000;
    case vs600MB:
      return 629'145'600;
    case vs650MB:
      return 681'574'400;
    case vs700MB:
      return 734'003'200;
  }
  return 0;
}

std::uint64_t TArcSpanningOptions::LimitOf(std::uint32_t index) const {
  // Only volume index 0 may have a size of its own.
  if (index == 0 && FirstVolumeSize > 0) return FirstVolumeSize;
  return SizeOf(VolumeSize, custom_);
}

std::string VolumeFileName(const std::string& fileName, std::uint32_t number, bool advancedNaming,
                           TArcSpanningMode mode) {
  // Example for "d/a.zip" and number 3: advanced naming gives "d/a_003.zip", splitting gives
  // "d/a.F03", and spanning without advanced naming keeps "d/a.zip" for every volume.
  if (mode == smSpanning && !advancedNaming) return fileName;
  auto [base, ext] = SplitExtension(fileName);
  char digits[16];
  if (advancedNaming) {
    std::snprintf(digits, sizeof digits, "_%03u", number);
    return base + digits + ext;
  }
  std::snprintf(digits, sizeof digits, ".F%02u", number);
  return base + digits;
}

std::uint64_t FreeSpaceOf(const std::string& path) {
  std::string where = path;
  struct statvfs st {};
  // A path that does not exist yet is measured on the nearest folder above it that does; once no
  // slash is left, the result is 0.
  while (statvfs(where.c_str(), &st) != 0) {
    auto slash = where.rfind('/');
    if (slash == std::string::npos || where == "/") return 0;
    where = slash == 0 ? "/" : where.substr(0, slash);
  }
  return std::uint64_t(st.f_bavail) * st.f_frsize;
}

VolumeWriter::VolumeWriter(std::string fileName, TArcSpanningMode mode, TArcSpanningOptions options, Events events,
                           std::string component)
    : fileName_(std::move(fileName)),
      mode_(mode),
      options_(options),
      events_(std::move(events)),
      component_(std::move(component)) {
  if (!events_.freeSpace) events_.freeSpace = FreeSpaceOf;
  StartVolume();
}

VolumeWriter::~VolumeWriter() = default;

void VolumeWriter::StartVolume() {
  const std::uint32_t number = index_ + 1;
  for (;;) {
    std::string name = VolumeFileName(fileName_, number, options_.AdvancedNaming, mode_);
    // The callback may rename the volume, and it is asked again on each retry after a full disk.
    if (events_.requestBlankVolume && events_.requestBlankVolume(number, name)) throw EArcException(44, component_);
    std::uint64_t limit = options_.LimitOf(index_);
    std::uint64_t free = events_.freeSpace(name);
    // A disk with at most 65,536 bytes free, or less than the volume limit, is refused; with no
    // diskFull handler this cancels the run.
    if (free <= 65536 || (limit > 0 && free < limit)) {
      bool cancel = !events_.diskFull || events_.diskFull(number, name, limit, free);
      if (cancel) throw EArcException(44, component_);
      continue;
    }
    try {
      current_ = std::make_unique<FileStream>(name, FileStream::Mode::Create);
    } catch (const std::system_error&) {
      // A file that cannot be created raises the same code as a cancelled request.
      throw EArcException(44, component_);
    }
    names_.push_back(name);
    position_ = 0;
    if (events_.volumeCreated) events_.volumeCreated(number, name);
    return;
  }
}

void VolumeWriter::NextVolume() {
  // Only in spanning mode is a volume flushed before it is closed.
  if (mode_ == smSpanning) current_->Flush();
  current_.reset();
  ++index_;
  StartVolume();
}

std::uint64_t VolumeWriter::Room() const {
  std::uint64_t room = events_.freeSpace(names_.back());
  std::uint64_t limit = options_.LimitOf(index_);
  // Example: a limit of 100,000, a position of 90,000 and ample disk leave 10,000; a position at
  // or past the limit leaves 0.
  if (limit > 0) room = std::min(room, limit > position_ ? limit - position_ : 0);
  return room;
}

void VolumeWriter::KeepTogether(std::uint64_t length) {
  if (length > Room()) {
    NextVolume();
    // A record that does not fit even on a fresh volume cannot be placed, so this throws.
    if (length > Room()) throw EArcException(46, component_);
  }
}

void VolumeWriter::Write(const void* buffer, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  // Each volume is filled exactly to Room before the next one starts: 25 bytes with 10 bytes of
  // room put 10 here and 15 on the new volume.
  while (size > 0) {
    std::uint64_t room = Room();
    if (room == 0) {
      NextVolume();
      room = Room();
      if (room == 0) throw EArcException(46, component_);
    }
    std::size_t n = std::size_t(std::min<std::uint64_t>(room, size));
    current_->Write(bytes, n);
    position_ += n;
    bytes += n;
    size -= n;
  }
}

std::size_t VolumeWriter::Read(void*, std::size_t) { throw EArcException(46, component_); }

void VolumeWriter::Seek(std::uint64_t position) {
  // Only ever asked to stay where it is: entries are finished in a
  // temporary file before they are copied in.
  if (position != position_) throw EArcException(46, component_);
}

void VolumeWriter::Truncate(std::uint64_t size) {
  if (size != position_) throw EArcException(46, component_);
}

void VolumeWriter::Flush() {
  if (current_) current_->Flush();
}

void VolumeWriter::Finish() {
  // A second call, or a call after Abandon, does nothing.
  if (finished_) return;
  current_->Flush();
  current_.reset();
  finished_ = true;
  // Spanning without advanced naming already wrote under the archive's name; otherwise any file of
  // that name is removed and the last volume takes its place.
  if (names_.back() != fileName_) {
    unlink(fileName_.c_str());
    if (rename(names_.back().c_str(), fileName_.c_str()) != 0) throw EArcException(46, component_);
    names_.back() = fileName_;
  }
}

void VolumeWriter::Abandon() {
  current_.reset();
  for (const auto& name : names_) unlink(name.c_str());
  names_.clear();
  finished_ = true;
  abandoned_ = true;
}

VolumeReader::VolumeReader(std::string fileName, std::uint32_t lastIndex, bool advancedNaming, TArcSpanningMode mode,
                           Events events, std::string component)
    : fileName_(std::move(fileName)),
      lastIndex_(lastIndex),
      advancedNaming_(advancedNaming),
      mode_(mode),
      events_(std::move(events)),
      component_(std::move(component)) {}

std::string VolumeReader::NameOf(std::uint32_t index) const {
  // The last volume is always the archive file itself; any mode other than spanning is named as
  // splitting.
  if (index == lastIndex_) return fileName_;
  return VolumeFileName(fileName_, index + 1, advancedNaming_, mode_ == smSpanning ? smSpanning : smSplitting);
}

bool VolumeReader::FindVolume(std::uint32_t index) {
  // A spanned set's volumes without advanced naming are all called like the
  // archive, and that file here is the last volume: it never stands in for
  // another one, which has to be asked for.
  auto there = [&] {
    // NameOf reads advancedNaming_, so flipping the flag below changes the name this tests.
    std::string name = NameOf(index);
    return (index == lastIndex_ || name != fileName_) && ArchiveFileExists(name);
  };
  if (there()) return true;
  // Tries the other naming and keeps it if the volume exists under it; otherwise the flag is
  // restored.
  advancedNaming_ = !advancedNaming_;
  if (there()) return true;
  advancedNaming_ = !advancedNaming_;
  return false;
}

ArchiveStream& VolumeReader::Open(std::uint32_t index) {
  if (current_ && currentIndex_ == index) return *current_;
  current_.reset();
  currentIndex_ = UINT32_MAX;
  std::string name = NameOf(index);
  if (!FindVolume(index)) {
    name = NameOf(index);
    // The request may replace the name, and the file it names must exist once the request returns
    // true.
    if (!events_.requestVolume || !events_.requestVolume(index, lastIndex_, name) || !ArchiveFileExists(name))
      throw EArcException(45, component_);
  } else {
    name = NameOf(index);
  }
  try {
    // A volume inside a disc image is read there; the image is read anew
    // each time, so a disc changed after a request is the one seen.
    current_ = OpenContained(name);
    if (!current_) current_ = std::make_unique<FileStream>(name, FileStream::Mode::Read);
  } catch (const std::runtime_error&) {
    // std::system_error from FileStream is a runtime_error, so a failed open raises the same code
    // as a missing volume.
    throw EArcException(45, component_);
  }
  currentIndex_ = index;
  return *current_;
}

ArchiveStream& VolumeReader::Volume(std::uint32_t index) {
  SeekVolume(index, 0);
  // Returns the reader itself rather than the volume, so reads from here run on into later
  // volumes.
  return *this;
}

void VolumeReader::SeekVolume(std::uint32_t index, std::uint64_t offset) {
  Open(index).Seek(offset);
  index_ = index;
}

std::size_t VolumeReader::Read(void* buffer, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    std::size_t n = Open(index_).Read(out + done, size - done);
    done += n;
    if (done == size) break;
    // This volume is used up: go on at the start of the next one.
    if (index_ >= lastIndex_) break;
    SeekVolume(index_ + 1, 0);
  }
  return done;
}

void VolumeReader::Write(const void*, std::size_t) { throw EArcException(46, component_); }

void VolumeReader::Seek(std::uint64_t position) { Open(index_).Seek(position); }

std::uint64_t VolumeReader::Position() const { return current_ ? current_->Position() : 0; }

std::uint64_t VolumeReader::Size() const { return current_ ? current_->Size() : 0; }

void VolumeReader::Truncate(std::uint64_t) { throw EArcException(46, component_); }

}  // namespace archive
