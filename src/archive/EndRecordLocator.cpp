/*
 * Reads the file's last EndSearchSpan bytes into memory once and scans them backwards for each
 * mode's end signature, in the order the caller asked for. The first match is parsed, and its
 * comment is taken from the same buffer. The Zip64 locator and end record are then read from the
 * stream, since they may lie before the buffered tail, and Figures folds whichever records were
 * found into full-width values.
 */
#include "archive/EndRecordLocator.h"

#include <algorithm>
#include <vector>

#include "archive/ByteOrder.h"
#include "archive/EArcException.h"
#include "archive/Stream.h"

namespace archive {
namespace {

// Position of the accepted end record within tail, searching backwards.
std::optional<std::size_t> ScanBackwards(const std::vector<std::uint8_t>& tail, std::uint32_t signature) {
  // A tail shorter than one end record cannot hold one, and this check also keeps the loop's start
  // from wrapping below zero.
  if (tail.size() < TArcEndRecord::Size) return std::nullopt;
  // Starts at the last position where a whole 22-byte record still fits and counts down to 0, so
  // the match nearest the end wins; a 100-byte tail tries 78 first.
  for (std::size_t p = tail.size() - TArcEndRecord::Size + 1; p-- > 0;) {
    if (le::Get32(&tail[p]) != signature) continue;
    if (le::Get16(&tail[p + 20]) == tail.size() - p - TArcEndRecord::Size) return p;
  }
  return std::nullopt;
}

void ReadZip64Records(ArchiveStream& stream, EndRecordLocation& found) {
  // The locator must sit wholly before the end record, so an end record at position 20 or less
  // leaves no room for it and no Zip64 records are used.
  if (found.position <= TArcZip64Locator::Size) return;
  std::array<std::uint8_t, TArcZip64Locator::Size> locatorBytes;
  stream.Seek(found.position - TArcZip64Locator::Size);
  if (!stream.ReadExact(locatorBytes.data(), locatorBytes.size())) return;
  if (le::Get32(locatorBytes.data()) != sig::Zip64Locator) return;
  TArcZip64Locator locator = TArcZip64Locator::Parse(locatorBytes);

  std::array<std::uint8_t, TArcZip64EndRecord::Size> endBytes;
  // The size is tested first so the subtraction cannot wrap; a locator pointing past the file, or
  // too near its end for a whole record, counts as not fitting.
  bool fits = locator.zip64EndOffset <= stream.Size() && stream.Size() - locator.zip64EndOffset >= endBytes.size();
  if (fits) {
    stream.Seek(locator.zip64EndOffset);
    fits = stream.ReadExact(endBytes.data(), endBytes.size());
  }
  if (!fits || le::Get32(endBytes.data()) != sig::Zip64End) throw EArcException(40);
  found.locator = locator;
  found.zip64End = TArcZip64EndRecord::Parse(endBytes);
}

}  // namespace

DirectoryFigures EndRecordLocation::Figures() const {
  DirectoryFigures f;
  if (zip64End && locator) {
    f.entries = zip64End->totalEntries;
    f.directorySize = zip64End->directorySize;
    f.directoryOffset = zip64End->directoryOffset;
    f.directoryVolume = zip64End->directoryVolume;
    // The locator counts volumes and the figures want the index of the last one, so 3 volumes give
    // 2; a count of 0 is kept at 0 instead of wrapping.
    f.lastVolume = locator->totalVolumes == 0 ? 0 : locator->totalVolumes - 1;
    return f;
  }
  auto volume = [](std::uint16_t v) -> std::uint32_t { return v == Marker16 ? 0 : v; };
  f.entries = record.totalEntries;
  f.directorySize = record.directorySize;
  f.directoryOffset = record.directoryOffset;
  f.directoryVolume = volume(record.directoryVolume);
  f.lastVolume = volume(record.thisVolume);
  return f;
}

std::optional<EndRecordLocation> FindEndRecord(ArchiveStream& stream, EndSearchOrder order) {
  const std::uint64_t size = stream.Size();
  const std::uint64_t tailStart = size - std::min<std::uint64_t>(size, EndSearchSpan);
  std::vector<std::uint8_t> tail(std::size_t(size - tailStart));
  stream.Seek(tailStart);
  // The buffer is cut to the bytes actually read, so the positions and the comment below rest only
  // on data that was read.
  tail.resize(stream.Read(tail.data(), tail.size()));

  const ArcMode modes[2] = {order == EndSearchOrder::Opening ? ArcMode::Native : ArcMode::Zip,
                            order == EndSearchOrder::Opening ? ArcMode::Zip : ArcMode::Native};
  for (ArcMode mode : modes) {
    auto p = ScanBackwards(tail, SignaturesOf(mode).end);
    if (!p) continue;
    EndRecordLocation found;
    found.position = tailStart + *p;
    found.mode = mode;
    found.record =
        TArcEndRecord::Parse(std::span<const std::uint8_t, TArcEndRecord::Size>(&tail[*p], TArcEndRecord::Size));
    auto commentStart = tail.begin() + std::ptrdiff_t(*p + TArcEndRecord::Size);
    found.comment.assign(commentStart, tail.end());
    ReadZip64Records(stream, found);
    return found;
  }
  return std::nullopt;
}

}  // namespace archive
