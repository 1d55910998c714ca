#pragma once
// The engine's directory item: one entry of the archive as the engine holds
// it in memory, with the central record's fields (sizes, offset and disk in
// full width), what follows the record, and the engine's working state.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/ArcSignatures.h"
#include "archive/ArcTypes.h"
#include "archive/CentralRecord.h"
#include "archive/ExtraBlocks.h"

namespace archive {

class ArchiveStream;

struct TDirItem {
  // Central record fields. The fixed record's Zip64 markers are made from
  // these full-width values whenever the record is written.
  std::uint32_t signature = sig::CentralNative;  // as read; writes use the archive's mode
  std::uint16_t versionMadeBy = VersionNative;
  std::uint16_t versionNeeded = VersionNative;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t modTime = 0;
  std::uint16_t modDate = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint32_t diskNumberStart = 0;
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = AttrArchive;
  std::uint64_t localHeaderOffset = 0;

  // The stored name with "/" separators, in plain text (never enciphered
  // in memory).
  std::string name;
  std::string comment;
  // Every extra block except the Zip64 block, written back unchanged.
  std::vector<TArcExtraBlock> extraBlocks;
  // The record came with a Zip64 block, or the entry was written needing one.
  bool zip64 = false;

  // Engine state.
  bool modified = false;
  TArcProcessOperation operation = poAdd;
  std::string sourcePath;
  std::string password;  // in force when the entry was added
  int compressionMode = 0;
  // Data read from a stream instead of sourcePath. Not owned streams come
  // with a deleter that does nothing.
  std::shared_ptr<ArchiveStream> sourceStream;
  std::uint64_t sourceStart = 0;
  bool selected = false;

  bool IsDirectory() const { return (externalAttributes & AttrDirectory) != 0; }
  // The modification moment as one DOS date-time (date in the high half).
  std::uint32_t ModDos() const { return (std::uint32_t(modDate) << 16) | modTime; }
  bool IsEncrypted() const { return (flags & FlagEncrypted) != 0; }
  // A value does not fit its fixed field, so the record carries a Zip64 block.
  bool NeedsZip64() const { return !Zip64ValuesOf().Empty(); }

  // The Zip64 block's items this item needs (each where its field overflows).
  Zip64Values Zip64ValuesOf() const;
  // The whole extra field as written: the Zip64 block first, then the rest.
  std::vector<std::uint8_t> ExtraField() const;
  // The fixed record with markers and the lengths of name, extra field and
  // comment; signature from the mode.
  TArcCentralRecord CentralRecord(ArcMode mode) const;

  // Takes the fields of a record read from a directory; the Zip64 block of
  // extraField, if any, replaces the marked values and the other blocks are
  // kept. Name and comment are the caller's.
  void AssignRecord(const TArcCentralRecord& record, std::span<const std::uint8_t> extraField);
};

using TArcDirArray = std::vector<TDirItem>;

}  // namespace archive
