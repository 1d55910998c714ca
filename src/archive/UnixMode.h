#pragma once
// The file's permission bits, kept in the central record as the common
// "ASi Unix" extra block (tag 0x756E: CRC-32 of the rest, 16-bit mode,
// 32-bit device, 16-bit uid and gid, link name). The format's own
// attributes hold only the read-only bit; this block brings the rest back
// on restore. Readers that do not know the tag carry it unchanged.

#include <cstdint>
#include <optional>
#include <vector>

#include "archive/ExtraBlocks.h"

namespace archive {

inline constexpr std::uint16_t UnixModeTag = 0x756E;

TArcExtraBlock MakeUnixModeBlock(std::uint32_t mode);
// The permission bits (0777 and the sticky bit) of the first block with a
// good CRC; never set-id bits, which an archive must not grant.
std::optional<std::uint32_t> FindUnixMode(const std::vector<TArcExtraBlock>& blocks);

}  // namespace archive
