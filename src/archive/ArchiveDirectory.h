#pragma once
// Reading an archive's directory when it is opened: the end record, the
// central directory, and the fall-backs for archives that were cut short or
// carry bytes in front.

#include <cstdint>
#include <optional>
#include <string>

#include "archive/CentralDirectory.h"
#include "archive/DirItem.h"
#include "archive/EndRecordLocator.h"
#include "archive/VolumeAccess.h"

namespace archive {

class ArchiveStream;

struct DirectoryReadOptions {
  EndSearchOrder order = EndSearchOrder::Opening;
  // Signature set of the recovery scan and the prefix search.
  ArcMode engineMode = ArcMode::Native;
  // The caller opens a volume set: without an end record there is nothing
  // to fall back on (EArcException 44).
  bool multiVolume = false;
  // For a single file (multiVolume false): rebuild the directory from the
  // local headers when the end records or the directory cannot be read
  // (EArcException 40, 44 or 48) instead of failing. The repair does this.
  bool recoverDamaged = false;
  // The other volumes of a set whose directory starts before its last volume.
  VolumeSource* volumes = nullptr;
};

struct ArchiveDirectory {
  TArcDirArray items;
  std::string comment;
  // Decided by the end record; the engine's mode after a recovery scan.
  ArcMode mode = ArcMode::Native;
  // The end record as found; empty when the directory was rebuilt from the
  // local headers.
  std::optional<EndRecordLocation> end;
  DirectoryFigures figures;
  // Where the directory was read from, within figures.directoryVolume: for a
  // single volume, the end of the data and the place a rewritten directory
  // goes to. After a recovery scan, the end of the file.
  std::uint64_t directoryStart = 0;
  // Bytes found in front of the archive and added to every offset.
  std::uint64_t prefix = 0;

  bool Recovered() const { return !end.has_value(); }
};

// Reads the directory of the archive whose only (or last) volume is stream.
// Throws EArcException: 35 when a single file has neither an end record nor
// any local header, 40 for a Zip64 locator without its record, 44 for a
// volume set without end record or a directory on another volume with no
// options.volumes, 48 for a damaged directory.
ArchiveDirectory ReadArchiveDirectory(ArchiveStream& stream, const DirectoryReadOptions& options = {});

}  // namespace archive
