#pragma once
// The 30-byte local header in front of every entry's name and data.

#include <array>
#include <cstdint>
#include <span>

#include "archive/ArcSignatures.h"

namespace archive {

struct TArcLocalHeader {
  static constexpr std::size_t Size = 30;

  std::uint32_t signature = sig::LocalNative;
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

  std::array<std::uint8_t, Size> Serialize() const;
  // Takes the bytes as they are; the caller judges the signature.
  static TArcLocalHeader Parse(std::span<const std::uint8_t, Size> bytes);

  bool operator==(const TArcLocalHeader&) const = default;
};

// Length of the local extra field when the header needs a Zip64 block
// (tag, length 16, uncompressed and compressed size).
inline constexpr std::uint16_t LocalZip64ExtraLength = 20;

}  // namespace archive
