/*
 * Writes an entry's local header in two steps around its data: BeginLocalHeader writes a
 * provisional header, the name and room for a Zip64 block and returns the slot, and
 * FinishLocalHeader, called after the data area, seeks back, rewrites the fixed part and fills the
 * block. The TDirItem takes the same values as each step writes them.
 */
#include "archive/LocalHeaderWriter.h"

#include <vector>

#include "archive/EArcException.h"
#include "archive/NameCipher.h"
#include "archive/Stream.h"

namespace archive {
namespace {

// Any value at or above Marker32 becomes the marker itself.
std::uint32_t Field32(std::uint64_t v) { return v >= Marker32 ? Marker32 : std::uint32_t(v); }

TArcLocalHeader HeaderOf(const TDirItem& item, ArcMode mode) {
  // The name length field is 16 bits.
  if (item.name.size() > 0xFFFF) throw EArcUsage("stored name \"" + item.name + "\" is too long");
  TArcLocalHeader h;
  h.signature = SignaturesOf(mode).local;
  h.versionNeeded = item.versionNeeded;
  h.flags = item.flags;
  h.method = item.method;
  h.modTime = item.modTime;
  h.modDate = item.modDate;
  h.nameLength = std::uint16_t(item.name.size());
  return h;
}

void WriteHeaderAndName(ArchiveStream& out, const TArcLocalHeader& h, const TDirItem& item, ArcMode mode) {
  std::string name = item.name;
  if (NameIsEnciphered(mode, item.versionNeeded, item.flags)) EncipherName(name);
  std::vector<std::uint8_t> bytes;
  auto fixed = h.Serialize();
  bytes.insert(bytes.end(), fixed.begin(), fixed.end());
  bytes.insert(bytes.end(), name.begin(), name.end());
  out.Write(bytes.data(), bytes.size());
}

}  // namespace

LocalHeaderSlot BeginLocalHeader(ArchiveStream& out, TDirItem& item, std::uint64_t sourceLength, ArcMode mode) {
  LocalHeaderSlot slot;
  slot.position = out.Position();
  // The offset also counts here: it sets zip64 and the version, while room for the local block
  // depends on the source length alone.
  const bool zip64 = slot.position >= Marker32 || sourceLength >= Marker32;
  item.localHeaderOffset = slot.position;
  item.versionNeeded = item.versionMadeBy = VersionFor(mode, zip64);
  item.uncompressedSize = sourceLength;
  item.crc32 = PendingCrc;
  item.compressedSize = 0;
  item.zip64 = zip64;

  TArcLocalHeader& h = slot.header = HeaderOf(item, mode);
  h.crc32 = PendingCrc;
  h.compressedSize = 0;
  h.uncompressedSize = Field32(sourceLength);
  // Whether room is left is decided now; FinishLocalHeader writes the block only where it was.
  h.extraLength = h.uncompressedSize == Marker32 ? LocalZip64ExtraLength : 0;
  WriteHeaderAndName(out, h, item, mode);
  if (h.extraLength != 0) {
    // Room only: the block is written with the final sizes.
    const std::uint8_t room[LocalZip64ExtraLength] = {};
    out.Write(room, sizeof room);
  }
  return slot;
}

void FinishLocalHeader(ArchiveStream& out, TDirItem& item, const LocalHeaderSlot& slot, std::uint32_t crc32,
                       std::uint64_t compressedSize) {
  const std::uint64_t back = out.Position();
  item.crc32 = crc32;
  item.compressedSize = compressedSize;
  // item.zip64 also turns on when the data area alone reaches the marker.
  if (compressedSize >= Marker32) item.zip64 = true;

  TArcLocalHeader h = slot.header;
  h.crc32 = crc32;
  h.compressedSize = Field32(compressedSize);
  out.Seek(slot.position);
  auto fixed = h.Serialize();
  out.Write(fixed.data(), fixed.size());
  if (h.extraLength == LocalZip64ExtraLength) {
    Zip64Values sizes;
    sizes.uncompressedSize = item.uncompressedSize;
    sizes.compressedSize = compressedSize;
    std::vector<std::uint8_t> block;
    AppendExtraBlock(block, Zip64Tag, MakeZip64BlockData(sizes));
    // The block goes after the 30 fixed bytes and the name, into the 20 bytes left: 4 of tag and
    // length, 16 for the two sizes.
    out.Seek(slot.position + fixed.size() + h.nameLength);
    out.Write(block.data(), block.size());
  }
  // Back to the end of the data area, where the next entry follows.
  out.Seek(back);
}

void WriteDirectoryLocalHeader(ArchiveStream& out, TDirItem& item, ArcMode mode) {
  item.localHeaderOffset = out.Position();
  // With all sizes 0, only the offset can call for Zip64.
  item.versionNeeded = item.versionMadeBy = VersionFor(mode, item.localHeaderOffset >= Marker32);
  item.zip64 = item.localHeaderOffset >= Marker32;
  item.method = method::Stored;
  item.flags = DirectoryFlags;
  item.crc32 = 0;
  item.compressedSize = item.uncompressedSize = 0;
  WriteHeaderAndName(out, HeaderOf(item, mode), item, mode);
}

}  // namespace archive
