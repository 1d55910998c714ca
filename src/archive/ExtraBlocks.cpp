/*
 * Splits an extra field into tagged blocks, appends one, and writes and reads the Zip64 block,
 * whose items are packed in a fixed order with absent ones left out. A reader therefore needs the
 * fixed fields' markers to know which items the block holds.
 */
#include "archive/ExtraBlocks.h"

#include <algorithm>

#include "archive/ByteOrder.h"

namespace archive {

std::vector<TArcExtraBlock> ParseExtraField(std::span<const std::uint8_t> field) {
  std::vector<TArcExtraBlock> blocks;
  std::size_t at = 0;
  // field.size() - at cannot wrap: at grows only by a header that fits and by a length clamped to
  // what remains, so it never passes field.size().
  while (field.size() - at >= ExtraBlockHeaderSize) {
    TArcExtraBlock block;
    block.tag = le::Get16(&field[at]);
    std::size_t declared = le::Get16(&field[at + 2]);
    at += ExtraBlockHeaderSize;
    // With a 10-byte field whose first block declares 20, the block keeps the 6 bytes after its
    // header and the loop ends.
    std::size_t length = std::min(declared, field.size() - at);
    block.data.assign(field.begin() + std::ptrdiff_t(at), field.begin() + std::ptrdiff_t(at + length));
    at += length;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

void AppendExtraBlock(std::vector<std::uint8_t>& out, std::uint16_t tag, std::span<const std::uint8_t> data) {
  std::uint8_t header[ExtraBlockHeaderSize];
  le::Put16(header, tag);
  le::Put16(header + 2, std::uint16_t(data.size()));
  out.insert(out.end(), header, header + ExtraBlockHeaderSize);
  out.insert(out.end(), data.begin(), data.end());
}

std::vector<std::uint8_t> MakeZip64BlockData(const Zip64Values& v) {
  // Sized for all four items, then cut to what was written: with only the two sizes present the
  // data is 16 bytes.
  std::vector<std::uint8_t> data(8 + 8 + 8 + 4);
  std::size_t at = 0;
  for (const auto& item : {v.uncompressedSize, v.compressedSize, v.localHeaderOffset}) {
    if (!item) continue;
    le::Put64(&data[at], *item);
    at += 8;
  }
  if (v.diskNumberStart) {
    le::Put32(&data[at], *v.diskNumberStart);
    at += 4;
  }
  data.resize(at);
  return data;
}

Zip64Values ParseZip64BlockData(std::span<const std::uint8_t> data, const Zip64Markers& m) {
  Zip64Values v;
  std::size_t at = 0;
  auto take64 = [&](bool marked, std::optional<std::uint64_t>& into) {
    if (!marked || data.size() - at < 8) return;
    into = le::Get64(&data[at]);
    at += 8;
  };
  take64(m.uncompressedSize, v.uncompressedSize);
  take64(m.compressedSize, v.compressedSize);
  take64(m.localHeaderOffset, v.localHeaderOffset);
  if (m.diskNumberStart) {
    if (data.size() - at >= 4)
      v.diskNumberStart = le::Get32(&data[at]);
    else if (data.size() - at >= 2)
      v.diskNumberStart = le::Get16(&data[at]);
  }
  return v;
}

}  // namespace archive
