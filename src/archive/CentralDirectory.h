#pragma once
// Writing and reading the central directory and the records behind it.

#include <cstdint>
#include <string_view>

#include "archive/DirItem.h"
#include "archive/EndRecordLocator.h"
#include "archive/VolumeAccess.h"

namespace archive {

class ArchiveStream;

struct DirectoryWriteResult {
  DirectoryFigures figures;
  bool zip64Records = false;
  std::uint64_t endRecordPosition = 0;  // in the last volume
};

// Cuts the stream at its current position and writes there: one central
// record per item (name enciphered where the mode calls for it, the Zip64
// block first among the extra blocks), then the Zip64 end record and locator
// when NeedsZip64EndRecords says so, then the end record and the comment.
// With volumes, each record and the closing records are kept whole on one
// volume, and the volume fields carry real indexes.
DirectoryWriteResult WriteCentralDirectory(ArchiveStream& out, const TArcDirArray& items, std::string_view comment,
                                           ArcMode mode = ArcMode::Native, VolumePlacement* volumes = nullptr);

// Where the directory of a single-volume archive ends: at the end record,
// or at the Zip64 end record in front of it. Reading from here minus the
// directory size, not from the stored offset, is what lets an archive with
// bytes in front of it open.
std::uint64_t DirectoryEnd(const EndRecordLocation& end);

// Reads the directory the end record describes from the archive's last
// volume (the archive itself when it is a single file). A directory whose
// first volume is another one is read from volumes, going on at the start of
// the next volume when fewer than 46 bytes are left in the current one;
// without volumes that fails with EArcException 44.
//
// Names are deciphered where the archive's mode or the entry calls for it,
// kept whole and given "/" separators. A directory that
// cannot be read as the end record describes it throws EArcException 48.
TArcDirArray ReadCentralDirectory(ArchiveStream& lastVolume, const EndRecordLocation& end,
                                  VolumeSource* volumes = nullptr);

}  // namespace archive
