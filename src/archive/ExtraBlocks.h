#pragma once
// Extra blocks (2-byte tag, 2-byte length, data) after a record's name, and
// the Zip64 block among them.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace archive {

struct TArcExtraBlock {
  std::uint16_t tag = 0;
  // The block's length is the size of its data.
  std::vector<std::uint8_t> data;

  bool operator==(const TArcExtraBlock&) const = default;
};

inline constexpr std::size_t ExtraBlockHeaderSize = 4;

// Splits an extra field into its blocks. A block that declares more data
// than the field still holds keeps what is there; a tail too short for a
// block header is dropped.
std::vector<TArcExtraBlock> ParseExtraField(std::span<const std::uint8_t> field);
void AppendExtraBlock(std::vector<std::uint8_t>& out, std::uint16_t tag, std::span<const std::uint8_t> data);

// What a Zip64 block stands in for. An item is there only when the matching
// fixed field holds its all-ones marker, in this order.
struct Zip64Values {
  std::optional<std::uint64_t> uncompressedSize;
  std::optional<std::uint64_t> compressedSize;
  std::optional<std::uint64_t> localHeaderOffset;
  std::optional<std::uint32_t> diskNumberStart;

  bool Empty() const { return !uncompressedSize && !compressedSize && !localHeaderOffset && !diskNumberStart; }
  bool operator==(const Zip64Values&) const = default;
};

// Which fixed fields hold their marker.
struct Zip64Markers {
  bool uncompressedSize = false;
  bool compressedSize = false;
  bool localHeaderOffset = false;
  bool diskNumberStart = false;
};

std::vector<std::uint8_t> MakeZip64BlockData(const Zip64Values& values);
// Takes the marked items in order, each only while the block still has its
// bytes. The disk number is 4 bytes as written; a block cut after 2 of them
// still gives the low half.
Zip64Values ParseZip64BlockData(std::span<const std::uint8_t> data, const Zip64Markers& markers);

}  // namespace archive
