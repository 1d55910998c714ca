#pragma once
// The records behind the central directory: the end record with the archive
// comment after it, and the Zip64 end record and locator that stand in front
// of it when a field of the end record cannot hold its value.

#include <array>
#include <cstdint>
#include <span>

#include "archive/ArcSignatures.h"

namespace archive {

struct TArcEndRecord {
  static constexpr std::size_t Size = 22;

  std::uint32_t signature = sig::EndNative;
  std::uint16_t thisVolume = 0;
  std::uint16_t directoryVolume = 0;
  std::uint16_t entriesThisVolume = 0;
  std::uint16_t totalEntries = 0;
  std::uint32_t directorySize = 0;
  std::uint32_t directoryOffset = 0;
  std::uint16_t commentLength = 0;

  std::array<std::uint8_t, Size> Serialize() const;
  static TArcEndRecord Parse(std::span<const std::uint8_t, Size> bytes);

  bool operator==(const TArcEndRecord&) const = default;
};

struct TArcZip64EndRecord {
  static constexpr std::size_t Size = 56;
  // The record's own length field counts what follows it.
  static constexpr std::uint64_t RestSize = Size - 12;

  std::uint32_t signature = sig::Zip64End;
  std::uint64_t recordSize = RestSize;
  std::uint16_t versionMadeBy = VersionZipZip64;
  std::uint16_t versionNeeded = VersionZipZip64;
  std::uint32_t thisVolume = 0;
  std::uint32_t directoryVolume = 0;
  std::uint64_t entriesThisVolume = 0;
  std::uint64_t totalEntries = 0;
  std::uint64_t directorySize = 0;
  std::uint64_t directoryOffset = 0;

  std::array<std::uint8_t, Size> Serialize() const;
  static TArcZip64EndRecord Parse(std::span<const std::uint8_t, Size> bytes);

  bool operator==(const TArcZip64EndRecord&) const = default;
};

struct TArcZip64Locator {
  static constexpr std::size_t Size = 20;

  std::uint32_t signature = sig::Zip64Locator;
  std::uint32_t zip64EndVolume = 0;
  std::uint64_t zip64EndOffset = 0;
  std::uint32_t totalVolumes = 1;

  std::array<std::uint8_t, Size> Serialize() const;
  static TArcZip64Locator Parse(std::span<const std::uint8_t, Size> bytes);

  bool operator==(const TArcZip64Locator&) const = default;
};

// The figures of a central directory that the end records carry, in full
// width.
struct DirectoryFigures {
  std::uint64_t entries = 0;
  std::uint64_t directorySize = 0;
  std::uint64_t directoryOffset = 0;  // within directoryVolume
  std::uint32_t directoryVolume = 0;
  std::uint32_t lastVolume = 0;

  bool operator==(const DirectoryFigures&) const = default;
};

// Whether the Zip64 end record and locator go in front of the end record:
// when the position after the directory is 0xFFFFFFFF or more, and, as our
// own rule, also whenever a field of the end record has to hold its marker
// (more than 65,534 entries, a volume index above 65,534, a directory size
// or offset of 0xFFFFFFFF or more). Without the Zip64 records a reader could
// not get those values back.
bool NeedsZip64EndRecords(const DirectoryFigures& figures, std::uint64_t positionAfterDirectory);

// The records for a directory; values that do not fit become markers.
TArcEndRecord MakeEndRecord(const DirectoryFigures& figures, std::uint16_t commentLength, ArcMode mode);
TArcZip64EndRecord MakeZip64EndRecord(const DirectoryFigures& figures);
TArcZip64Locator MakeZip64Locator(const DirectoryFigures& figures, std::uint64_t zip64EndOffset);

}  // namespace archive
