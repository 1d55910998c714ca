#pragma once
// The local header of an entry as it is written: first with a provisional
// CRC and the source length, then, once the data area is written, again
// with the final values. This order lets a reader trust the local header
// without a data descriptor.

#include <cstdint>

#include "archive/DirItem.h"
#include "archive/LocalHeader.h"

namespace archive {

class ArchiveStream;

struct LocalHeaderSlot {
  std::uint64_t position = 0;
  TArcLocalHeader header;  // as first written
};

// Writes the header of a file entry at the stream's current position, then
// its name (enciphered where the mode calls for it) and, when the source is
// 0xFFFFFFFF bytes or longer, 20 bytes left for the Zip64 block. The item
// takes the offset, the version needed (0x412D when the offset or the length
// needs Zip64; version made by the same) and the source length. The stream
// is left where the data area starts.
LocalHeaderSlot BeginLocalHeader(ArchiveStream& out, TDirItem& item, std::uint64_t sourceLength,
                                 ArcMode mode = ArcMode::Native);

// Rewrites the header with the final CRC and compressed size (the length of
// the data area), and the Zip64 block where room was left for it; the item
// takes the same values. The stream goes back to where it was.
void FinishLocalHeader(ArchiveStream& out, TDirItem& item, const LocalHeaderSlot& slot, std::uint32_t crc32,
                       std::uint64_t compressedSize);

// A directory entry's header: method 0, flags 0x0002, CRC 0, sizes 0,
// written once; the item takes those values and its offset.
void WriteDirectoryLocalHeader(ArchiveStream& out, TDirItem& item, ArcMode mode = ArcMode::Native);

}  // namespace archive
