#pragma once
// The 46-byte fixed part of a central directory record. In memory the
// engine works with TDirItem, whose sizes and offsets are 64-bit; this is
// the record as it lies in the file, Zip64 markers included.

#include <array>
#include <cstdint>
#include <span>

#include "archive/ArcSignatures.h"

namespace archive {

struct TArcCentralRecord {
  static constexpr std::size_t Size = 46;

  std::uint32_t signature = sig::CentralNative;
  std::uint16_t versionMadeBy = VersionNative;
  std::uint16_t versionNeeded = VersionNative;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t modTime = 0;
  std::uint16_t modDate = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t uncompressedSize = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
  std::uint16_t commentLength = 0;
  std::uint16_t diskNumberStart = 0;
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = 0;
  std::uint32_t localHeaderOffset = 0;

  std::array<std::uint8_t, Size> Serialize() const;
  static TArcCentralRecord Parse(std::span<const std::uint8_t, Size> bytes);

  bool operator==(const TArcCentralRecord&) const = default;
};

}  // namespace archive
