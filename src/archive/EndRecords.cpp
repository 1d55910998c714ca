/*
 * Converts the end record, the Zip64 end record and the Zip64 locator to and from their
 * little-endian byte layouts, with each field at a fixed offset, and builds those records from
 * full-width DirectoryFigures. The builders narrow each figure through Field16 or Field32, which
 * write a marker in place of a value too wide for its field. NeedsZip64EndRecords uses the same
 * narrowing, so it asks for the Zip64 records exactly when a marker would be written or when the
 * position after the directory is too large.
 */
#include "archive/EndRecords.h"

#include "archive/ByteOrder.h"

namespace archive {

// The comment length is the last field, at offset 20, which is where the end search reads it back.
std::array<std::uint8_t, TArcEndRecord::Size> TArcEndRecord::Serialize() const {
  std::array<std::uint8_t, Size> b{};
  le::Put32(&b[0], signature);
  le::Put16(&b[4], thisVolume);
  le::Put16(&b[6], directoryVolume);
  le::Put16(&b[8], entriesThisVolume);
  le::Put16(&b[10], totalEntries);
  le::Put32(&b[12], directorySize);
  le::Put32(&b[16], directoryOffset);
  le::Put16(&b[20], commentLength);
  return b;
}

TArcEndRecord TArcEndRecord::Parse(std::span<const std::uint8_t, Size> b) {
  TArcEndRecord r;
  r.signature = le::Get32(&b[0]);
  r.thisVolume = le::Get16(&b[4]);
  r.directoryVolume = le::Get16(&b[6]);
  r.entriesThisVolume = le::Get16(&b[8]);
  r.totalEntries = le::Get16(&b[10]);
  r.directorySize = le::Get32(&b[12]);
  r.directoryOffset = le::Get32(&b[16]);
  r.commentLength = le::Get16(&b[20]);
  return r;
}

std::array<std::uint8_t, TArcZip64EndRecord::Size> TArcZip64EndRecord::Serialize() const {
  std::array<std::uint8_t, Size> b{};
  le::Put32(&b[0], signature);
  // The 64-bit record length at offset 4 defaults to RestSize, 44: the bytes after the signature
  // and this length field.
  le::Put64(&b[4], recordSize);
  le::Put16(&b[12], versionMadeBy);
  le::Put16(&b[14], versionNeeded);
  le::Put32(&b[16], thisVolume);
  le::Put32(&b[20], directoryVolume);
  le::Put64(&b[24], entriesThisVolume);
  le::Put64(&b[32], totalEntries);
  le::Put64(&b[40], directorySize);
  le::Put64(&b[48], directoryOffset);
  return b;
}

TArcZip64EndRecord TArcZip64EndRecord::Parse(std::span<const std::uint8_t, Size> b) {
  TArcZip64EndRecord r;
  r.signature = le::Get32(&b[0]);
  r.recordSize = le::Get64(&b[4]);
  r.versionMadeBy = le::Get16(&b[12]);
  r.versionNeeded = le::Get16(&b[14]);
  r.thisVolume = le::Get32(&b[16]);
  r.directoryVolume = le::Get32(&b[20]);
  r.entriesThisVolume = le::Get64(&b[24]);
  r.totalEntries = le::Get64(&b[32]);
  r.directorySize = le::Get64(&b[40]);
  r.directoryOffset = le::Get64(&b[48]);
  return r;
}

std::array<std::uint8_t, TArcZip64Locator::Size> TArcZip64Locator::Serialize() const {
  std::array<std::uint8_t, Size> b{};
  le::Put32(&b[0], signature);
  le::Put32(&b[4], zip64EndVolume);
  le::Put64(&b[8], zip64EndOffset);
  le::Put32(&b[16], totalVolumes);
  return b;
}

TArcZip64Locator TArcZip64Locator::Parse(std::span<const std::uint8_t, Size> b) {
  TArcZip64Locator r;
  r.signature = le::Get32(&b[0]);
  r.zip64EndVolume = le::Get32(&b[4]);
  r.zip64EndOffset = le::Get64(&b[8]);
  r.totalVolumes = le::Get32(&b[16]);
  return r;
}

namespace {

// Any value above 65,534 becomes Marker16, so 70,000 entries store the marker and only the Zip64
// record keeps the real count.
std::uint16_t Field16(std::uint64_t v) { return v > 65534 ? Marker16 : std::uint16_t(v); }
// Values at or above Marker32 collapse to it, and anything below is stored as it is.
std::uint32_t Field32(std::uint64_t v) { return v >= Marker32 ? Marker32 : std::uint32_t(v); }

}  // namespace

bool NeedsZip64EndRecords(const DirectoryFigures& f, std::uint64_t positionAfterDirectory) {
  return positionAfterDirectory >= Marker32 || Field16(f.entries) == Marker16 || Field16(f.lastVolume) == Marker16 ||
         Field16(f.directoryVolume) == Marker16 || Field32(f.directorySize) == Marker32 ||
         Field32(f.directoryOffset) == Marker32;
}

TArcEndRecord MakeEndRecord(const DirectoryFigures& f, std::uint16_t commentLength, ArcMode mode) {
  TArcEndRecord r;
  r.signature = SignaturesOf(mode).end;
  r.thisVolume = Field16(f.lastVolume);
  r.directoryVolume = Field16(f.directoryVolume);
  // Both entry counts take the total, so a record built here never gives a per-volume count that
  // differs from the whole.
  r.entriesThisVolume = Field16(f.entries);
  r.totalEntries = Field16(f.entries);
  r.directorySize = Field32(f.directorySize);
  r.directoryOffset = Field32(f.directoryOffset);
  r.commentLength = commentLength;
  return r;
}

TArcZip64EndRecord MakeZip64EndRecord(const DirectoryFigures& f) {
  TArcZip64EndRecord r;
  r.thisVolume = f.lastVolume;
  r.directoryVolume = f.directoryVolume;
  r.entriesThisVolume = f.entries;
  r.totalEntries = f.entries;
  r.directorySize = f.directorySize;
  r.directoryOffset = f.directoryOffset;
  return r;
}

TArcZip64Locator MakeZip64Locator(const DirectoryFigures& f, std::uint64_t zip64EndOffset) {
  TArcZip64Locator r;
  r.zip64EndVolume = f.lastVolume;
  r.zip64EndOffset = zip64EndOffset;
  // The count is derived from the last volume index: lastVolume 2 gives 3 volumes, which Figures
  // turns back into 2.
  r.totalVolumes = f.lastVolume + 1;
  return r;
}

}  // namespace archive
