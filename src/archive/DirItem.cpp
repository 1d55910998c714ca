/*
 * Converts between the in-memory item, whose sizes are full width, and the central record's fixed
 * fields plus extra field. Writing caps each overflowing field at its marker and carries the full
 * value in a Zip64 block placed first. Reading takes the fixed fields, then lets the first Zip64
 * block replace the marked ones and keeps the other blocks as they are.
 */
#include "archive/DirItem.h"

namespace archive {

Zip64Values TDirItem::Zip64ValuesOf() const {
  Zip64Values v;
  // A value equal to the marker also goes in the block, because a fixed field holding the marker
  // is read back as a pointer to the Zip64 block.
  if (uncompressedSize >= Marker32) v.uncompressedSize = uncompressedSize;
  if (compressedSize >= Marker32) v.compressedSize = compressedSize;
  if (localHeaderOffset >= Marker32) v.localHeaderOffset = localHeaderOffset;
  if (diskNumberStart >= Marker16) v.diskNumberStart = diskNumberStart;
  return v;
}

std::vector<std::uint8_t> TDirItem::ExtraField() const {
  std::vector<std::uint8_t> field;
  Zip64Values z = Zip64ValuesOf();
  if (!z.Empty()) AppendExtraBlock(field, Zip64Tag, MakeZip64BlockData(z));
  for (const auto& block : extraBlocks) AppendExtraBlock(field, block.tag, block.data);
  return field;
}

TArcCentralRecord TDirItem::CentralRecord(ArcMode mode) const {
  // Writes the marker for any value that needs the block; the real value travels in the Zip64
  // block instead.
  auto cap32 = [](std::uint64_t v) { return v >= Marker32 ? Marker32 : std::uint32_t(v); };
  std::size_t extraLength = 0;
  Zip64Values z = Zip64ValuesOf();
  // Sums lengths in the same way ExtraField lays the blocks out, header plus data for each block,
  // without building the field.
  if (!z.Empty()) extraLength += ExtraBlockHeaderSize + MakeZip64BlockData(z).size();
  for (const auto& block : extraBlocks) extraLength += ExtraBlockHeaderSize + block.data.size();

  TArcCentralRecord r;
  r.signature = SignaturesOf(mode).central;
  r.versionMadeBy = versionMadeBy;
  r.versionNeeded = versionNeeded;
  r.flags = flags;
  r.method = method;
  r.modTime = modTime;
  r.modDate = modDate;
  r.crc32 = crc32;
  r.compressedSize = cap32(compressedSize);
  r.uncompressedSize = cap32(uncompressedSize);
  r.nameLength = std::uint16_t(name.size());
  r.extraLength = std::uint16_t(extraLength);
  r.commentLength = std::uint16_t(comment.size());
  r.diskNumberStart = diskNumberStart >= Marker16 ? Marker16 : std::uint16_t(diskNumberStart);
  r.internalAttributes = internalAttributes;
  r.externalAttributes = externalAttributes;
  r.localHeaderOffset = cap32(localHeaderOffset);
  return r;
}

void TDirItem::AssignRecord(const TArcCentralRecord& r, std::span<const std::uint8_t> extraField) {
  signature = r.signature;
  versionMadeBy = r.versionMadeBy;
  versionNeeded = r.versionNeeded;
  flags = r.flags;
  method = r.method;
  modTime = r.modTime;
  modDate = r.modDate;
  crc32 = r.crc32;
  compressedSize = r.compressedSize;
  uncompressedSize = r.uncompressedSize;
  diskNumberStart = r.diskNumberStart;
  internalAttributes = r.internalAttributes;
  externalAttributes = r.externalAttributes;
  localHeaderOffset = r.localHeaderOffset;
  // Reset, so an item reused for another record keeps nothing from the one before.
  zip64 = false;
  extraBlocks.clear();

  // Records which fixed fields held markers; ParseZip64BlockData reads only those items from the
  // block.
  Zip64Markers markers{r.uncompressedSize == Marker32, r.compressedSize == Marker32, r.localHeaderOffset == Marker32,
                       r.diskNumberStart == Marker16};
  for (auto& block : ParseExtraField(extraField)) {
    if (block.tag != Zip64Tag) {
      extraBlocks.push_back(std::move(block));
      continue;
    }
    // A second Zip64 block would only repeat the first; it is not kept
    // either, since the writer makes its own.
    if (zip64) continue;
    zip64 = true;
    Zip64Values v = ParseZip64BlockData(block.data, markers);
    if (v.uncompressedSize) uncompressedSize = *v.uncompressedSize;
    if (v.compressedSize) compressedSize = *v.compressedSize;
    if (v.localHeaderOffset) localHeaderOffset = *v.localHeaderOffset;
    if (v.diskNumberStart) diskNumberStart = *v.diskNumberStart;
  }
}

}  // namespace archive
