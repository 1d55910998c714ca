/*
 * Builds and reads the 14-byte Unix extra block: a CRC-32 over bytes 4 to 13, then the mode's low
 * 16 bits in little-endian order, with every other field zero.
 */
#include "archive/UnixMode.h"

#include <span>

#include "archive/Crc32.h"

namespace archive {

TArcExtraBlock MakeUnixModeBlock(std::uint32_t mode) {
  // CRC, then mode, device (none), uid and gid (0: the restoring user owns
  // the file).
  TArcExtraBlock block{UnixModeTag, std::vector<std::uint8_t>(14, 0)};
  block.data[4] = std::uint8_t(mode);
  block.data[5] = std::uint8_t(mode >> 8);
  const std::uint32_t crc = Crc32::Of(std::span(block.data).subspan(4));
  for (int i = 0; i < 4; ++i) block.data[std::size_t(i)] = std::uint8_t(crc >> (8 * i));
  return block;
}

std::optional<std::uint32_t> FindUnixMode(const std::vector<TArcExtraBlock>& blocks) {
  for (const auto& b : blocks) {
    // Blocks that are too short or fail their CRC are passed over in favour of a later one.
    if (b.tag != UnixModeTag || b.data.size() < 14) continue;
    const std::uint32_t crc = b.data[0] | (std::uint32_t(b.data[1]) << 8) | (std::uint32_t(b.data[2]) << 16) |
                              (std::uint32_t(b.data[3]) << 24);
    if (Crc32::Of(std::span(b.data).subspan(4)) != crc) continue;
    const std::uint32_t mode = b.data[4] | (std::uint32_t(b.data[5]) << 8);
    // This drops the set-id and file-type bits: 0100755 is stored as 0x81ED and comes back as
    // 0755.
    return mode & 01777;
  }
  return std::nullopt;
}

}  // namespace archive
