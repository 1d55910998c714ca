#pragma once
// Rebuilding the directory of a single-volume archive that has no end
// record (a backup cut short) from its local headers.

#include "archive/DirItem.h"

namespace archive {

class ArchiveStream;

// Searches the whole stream for local headers of the engine's mode and makes
// a directory item of each one that passes: its compressed size is smaller
// than the file, its extra length at most 260, and its name lies wholly in
// the file. An item gets 0x10 (directory) as its attributes when its
// uncompressed size is 0 and it has no data descriptor, 0x20 otherwise;
// with flag bit 3 the sizes and CRC come from the next data descriptor.
// Names are deciphered where called for and kept whole.
// No local header signature at all: EArcException 35.
TArcDirArray RecoverDirectory(ArchiveStream& stream, ArcMode engineMode = ArcMode::Native);

}  // namespace archive
