/*
 * Writes the central directory in one pass: each TDirItem becomes a fixed 46-byte record followed
 * by name, extra field and comment, then the optional Zip64 end record and locator, the end record
 * and the archive comment. Without volumes, records are batched into megabyte writes. With a
 * volume set, each record is written on its own so the set can move it whole to a new volume.
 * Reading goes the other way through a buffered RecordReader. It checks the count, lengths and
 * running total against the end record's figures, and throws EArcException 48 when any of them
 * disagree, before trusting them.
 */
#include "archive/CentralDirectory.h"

#include <algorithm>
#include <vector>

#include "archive/EArcException.h"
#include "archive/NameCipher.h"
#include "archive/Stream.h"

namespace archive {
namespace {

// Name, extra and comment lengths are 16-bit fields in the central record.
constexpr std::size_t MaxField = 0xFFFF;
// Records are gathered up to this much before they go to the stream.
constexpr std::size_t WriteChunk = 1 << 20;
constexpr std::size_t ReadChunk = 1 << 16;

void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void Append(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// Lengths are checked on the plain name and extra field before the name is enciphered. The output
// order is fixed record, name, extra, comment, which matches the lengths the fixed record carries.
std::vector<std::uint8_t> CentralRecordBytes(const TDirItem& item, ArcMode mode) {
  std::string name = item.name;
  std::vector<std::uint8_t> extra = item.ExtraField();
  if (name.size() > MaxField || extra.size() > MaxField || item.comment.size() > MaxField)
    throw EArcUsage("directory item \"" + item.name + "\" does not fit a central record");
  if (NameIsEnciphered(mode, item.versionNeeded, item.flags)) EncipherName(name);

  std::vector<std::uint8_t> bytes;
  bytes.reserve(TArcCentralRecord::Size + name.size() + extra.size() + item.comment.size());
  Append(bytes, item.CentralRecord(mode).Serialize());
  Append(bytes, name);
  Append(bytes, extra);
  Append(bytes, item.comment);
  return bytes;
}

// Sequential reads within one volume through a buffer, so that a directory
// of many small records does not cost several system calls per record.
class RecordReader {
 public:
  // The stream size is taken once, so Remaining reflects the volume as it was when the reader was
  // made.
  RecordReader(ArchiveStream& stream, std::uint64_t start) : stream_(&stream), size_(stream.Size()), position_(start) {}

  std::uint64_t Remaining() const { return position_ < size_ ? size_ - position_ : 0; }

  bool Read(void* out, std::size_t size) {
    auto* to = static_cast<std::uint8_t*>(out);
    while (size > 0) {
      // The buffer is refilled only when the position falls outside it, and each refill seeks
      // first. A read that returns no bytes ends Read with false, so a record cut off by the end
      // of the volume reads as damage.
      if (position_ < bufferStart_ || position_ >= bufferStart_ + buffer_.size()) {
        buffer_.resize(ReadChunk);
        bufferStart_ = position_;
        stream_->Seek(position_);
        buffer_.resize(stream_->Read(buffer_.data(), buffer_.size()));
        if (buffer_.empty()) return false;
      }
      std::size_t at = std::size_t(position_ - bufferStart_);
      std::size_t n = std::min(size, buffer_.size() - at);
      std::copy_n(buffer_.data() + at, n, to);
      to += n;
      size -= n;
      position_ += n;
    }
    return true;
  }

 private:
  ArchiveStream* stream_;
  std::uint64_t size_;
  std::uint64_t position_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferStart_ = 0;
};

// 48 is the code every damaged-directory case in this file throws.
[[noreturn]] void Damaged() { throw EArcException(48); }

}  // namespace

DirectoryWriteResult WriteCentralDirectory(ArchiveStream& out, const TArcDirArray& items, std::string_view comment,
                                           ArcMode mode, VolumePlacement* volumes) {
  if (comment.size() > MaxField) throw EArcUsage("archive comment longer than 65,535 bytes");
  // Anything past the current position, such as an older directory, is dropped before the new one
  // is written.
  out.Truncate(out.Position());

  DirectoryWriteResult result;
  DirectoryFigures& f = result.figures;
  f.entries = items.size();
  f.directoryVolume = volumes ? volumes->VolumeIndex() : 0;
  // Taken after Truncate, so the offset is where the first record will land in the current volume.
  f.directoryOffset = out.Position();

  std::vector<std::uint8_t> pending;
  auto flush = [&] {
    if (pending.empty()) return;
    out.Write(pending.data(), pending.size());
    pending.clear();
  };
  for (const TDirItem& item : items) {
    std::vector<std::uint8_t> record = CentralRecordBytes(item, mode);
    f.directorySize += record.size();
    if (volumes) {
      // The stream must stand at the record's real place before the volume
      // set decides whether it still fits.
      flush();
      // KeepTogether may move the stream to a new volume; the record is written only after that.
      volumes->KeepTogether(record.size());
      out.Write(record.data(), record.size());
    } else {
      Append(pending, record);
      if (pending.size() >= WriteChunk) flush();
    }
  }
  flush();

  // The closing records stay together on the last volume; room is asked for
  // the Zip64 records too before knowing whether they are needed, since the
  // answer depends on where they land.
  const std::uint64_t closing =
      TArcZip64EndRecord::Size + TArcZip64Locator::Size + TArcEndRecord::Size + comment.size();
  // The volume index is read after KeepTogether so it names the volume the closing records
  // actually land on.
  if (volumes) volumes->KeepTogether(closing);
  f.lastVolume = volumes ? volumes->VolumeIndex() : 0;

  std::vector<std::uint8_t> tail;
  // Decided from the figures and the position after any volume change, because that position can
  // be what needs 64 bits.
  result.zip64Records = NeedsZip64EndRecords(f, out.Position());
  if (result.zip64Records) {
    Append(tail, MakeZip64EndRecord(f).Serialize());
    Append(tail, MakeZip64Locator(f, out.Position()).Serialize());
  }
  // The end record follows the Zip64 records in tail, so its place is the current position plus
  // whatever tail already holds.
  result.endRecordPosition = out.Position() + tail.size();
  Append(tail, MakeEndRecord(f, std::uint16_t(comment.size()), mode).Serialize());
  Append(tail, comment);
  out.Write(tail.data(), tail.size());
  return result;
}

// The Zip64 end record's size field does not count its own 4-byte signature and 8-byte size, hence
// the 12. Example: a size of 44 puts the record 56 bytes, plus the locator, in front of the end
// record.
std::uint64_t DirectoryEnd(const EndRecordLocation& end) {
  if (!end.zip64End) return end.position;
  // The Zip64 end record stands right in front of the locator; its length
  // field says how long it is.
  std::uint64_t inFront = TArcZip64Locator::Size;
  std::uint64_t recordLength = end.zip64End->recordSize;
  // A length larger than the end record's own position cannot fit in front of it; 0 is returned
  // instead of wrapping.
  if (recordLength > end.position) return 0;
  inFront += 12 + recordLength;
  return end.position >= inFront ? end.position - inFront : 0;
}

TArcDirArray ReadCentralDirectory(ArchiveStream& lastVolume, const EndRecordLocation& end, VolumeSource* volumes) {
  const DirectoryFigures f = end.Figures();
  const bool multiVolume = f.lastVolume > 0;

  auto volumeAt = [&](std::uint32_t index) -> ArchiveStream& {
    if (index == f.lastVolume) return lastVolume;
    if (!volumes) throw EArcException(44);
    return volumes->Volume(index);
  };

  // A multi-volume directory is read where the figures say. A single file's start is recomputed
  // from DirectoryEnd. Example: dirEnd 1000 and size 300 start at 700 even when the stored offset
  // says 600 because 100 bytes stand in front.
  std::uint32_t volume = f.directoryVolume;
  std::uint64_t start = f.directoryOffset;
  if (multiVolume) {
    if (volume > f.lastVolume) Damaged();
  } else {
    std::uint64_t dirEnd = DirectoryEnd(end);
    if (f.directorySize > dirEnd) Damaged();
    start = dirEnd - f.directorySize;
    volume = 0;
  }
  // Every record takes at least its 46 fixed bytes of the directory, which
  // bounds what a damaged count can make us allocate.
  if (f.entries > f.directorySize / TArcCentralRecord::Size) Damaged();

  RecordReader reader(volumeAt(volume), start);
  TArcDirArray items;
  // The reserve is bounded by the check above, at most directorySize / 46 items.
  items.reserve(std::size_t(f.entries));
  std::uint64_t consumed = 0;
  std::vector<std::uint8_t> variable;
  for (std::uint64_t i = 0; i < f.entries; ++i) {
    // In a volume set, fewer than 46 bytes left means the next record starts at offset 0 of the
    // next volume, and running past the last volume is damage.
    if (multiVolume && reader.Remaining() < TArcCentralRecord::Size) {
      if (volume >= f.lastVolume) Damaged();
      reader = RecordReader(volumeAt(++volume), 0);
    }
    std::array<std::uint8_t, TArcCentralRecord::Size> fixed;
    if (!reader.Read(fixed.data(), fixed.size())) Damaged();
    TArcCentralRecord record = TArcCentralRecord::Parse(fixed);
    // Up to three 16-bit lengths, so at most 196,605 bytes per record. The running total below
    // keeps them inside directorySize.
    const std::size_t variableLength = std::size_t(record.nameLength) + record.extraLength + record.commentLength;
    consumed += fixed.size() + variableLength;
    if (consumed > f.directorySize) Damaged();
    variable.resize(variableLength);
    if (!reader.Read(variable.data(), variable.size())) Damaged();

    TDirItem& item = items.emplace_back();
    const std::uint8_t* at = variable.data();
    item.name.assign(at, at + record.nameLength);
    at += record.nameLength;
    item.AssignRecord(record, std::span<const std::uint8_t>(at, record.extraLength));
    at += record.extraLength;
    item.comment.assign(at, at + record.commentLength);

    // Deciphering uses the archive's mode and each record's own version and flags, so enciphered
    // and plain names can be mixed. Separators are normalised afterwards.
    if (NameIsEnciphered(end.mode, record.versionNeeded, record.flags)) DecipherName(item.name);
    std::replace(item.name.begin(), item.name.end(), '\\', '/');
  }
  return items;
}

}  // namespace archive
