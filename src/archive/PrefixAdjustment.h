#pragma once
// Archives with bytes in front of them (an archive appended to another
// file): the offsets in the directory count from the archive's own start.

#include <cstdint>

#include "archive/DirItem.h"

namespace archive {

class ArchiveStream;

// For a single-volume archive whose directory has been read: searches
// forward from the first item's recorded local header offset (up to limit,
// the start of the directory) for a local header of the engine's mode that
// matches the item (version needed, method, time, date, CRC, both sizes, and
// a name that lies wholly in the file). When it stands further on than
// recorded, the distance is added to every item's local header offset.
// Returns that distance, 0 when nothing moved.
std::uint64_t AdjustForPrefix(ArchiveStream& stream, TArcDirArray& items, ArcMode engineMode, std::uint64_t limit);

}  // namespace archive
