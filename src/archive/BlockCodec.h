#pragma once
// One block's compression: each block is a complete stream of its own, so
// any block can be decoded without the others.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "archive/ArcTypes.h"

namespace archive {

// zlib: exactly what compress2 makes at level mode; bzip2: one stream with
// blockSize100k = mode, verbosity 0, work factor 0. PPM is refused. mode is
// 1..9. Throws EArcException 8 on any failure. out is resized to fit.
void CompressBlock(TArcCompressionAlgorithm algorithm, int mode, std::span<const std::uint8_t> input,
                   std::vector<std::uint8_t>& out, std::string_view component = {});

// Decodes a stored block that must expand to exactly expectedLength bytes.
// Throws EArcException 8 when it does not (damage, wrong length, PPM).
void DecompressBlock(TArcCompressionAlgorithm algorithm, std::span<const std::uint8_t> stored,
                     std::size_t expectedLength, std::vector<std::uint8_t>& out, std::string_view component = {});

// Largest stored block any supported algorithm makes from length bytes; a
// length field beyond it is damage, not a reason to allocate.
std::size_t MaxStoredBlockLength(std::size_t length);

}  // namespace archive
