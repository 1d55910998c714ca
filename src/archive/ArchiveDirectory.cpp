/*
 * Reads an archive's directory through its end record, falling back on rebuilding it from the
 * local headers. ReadArchiveDirectory tries the end record first; a single file without one, or
 * one that fails with EArcException 40, 44 or 48 while recovery is allowed, goes to Recover, which
 * scans with the engine's signature set.
 */
#include "archive/ArchiveDirectory.h"

#include "archive/EArcException.h"
#include "archive/PrefixAdjustment.h"
#include "archive/RecoveryScan.h"
#include "archive/Stream.h"

namespace archive {
namespace {

ArchiveDirectory Recover(ArchiveStream& stream, const DirectoryReadOptions& options) {
  ArchiveDirectory dir;
  dir.mode = options.engineMode;
  dir.items = RecoverDirectory(stream, options.engineMode);
  dir.figures.entries = dir.items.size();
  // No directory was read, so the file's end is where it is taken to start.
  dir.directoryStart = stream.Size();
  return dir;
}

ArchiveDirectory ReadThroughEndRecord(ArchiveStream& stream, const DirectoryReadOptions& options) {
  std::optional<EndRecordLocation> end = FindEndRecord(stream, options.order);
  if (!end) {
    // A volume set cannot be rebuilt from one volume's headers.
    if (options.multiVolume) throw EArcException(44);
    return Recover(stream, options);
  }

  ArchiveDirectory dir;
  dir.mode = end->mode;
  dir.comment = end->comment;
  dir.figures = end->Figures();
  dir.items = ReadCentralDirectory(stream, *end, options.volumes);
  // Single volume: the directory ends where the end record says, so 100 directory bytes ending at
  // 1100 start at 1000.
  if (dir.figures.lastVolume == 0) {
    dir.directoryStart = DirectoryEnd(*end) - dir.figures.directorySize;
    dir.prefix = AdjustForPrefix(stream, dir.items, options.engineMode, dir.directoryStart);
  } else {
    dir.directoryStart = dir.figures.directoryOffset;
  }
  dir.end = std::move(end);
  return dir;
}

}  // namespace

ArchiveDirectory ReadArchiveDirectory(ArchiveStream& stream, const DirectoryReadOptions& options) {
  try {
    return ReadThroughEndRecord(stream, options);
  } catch (const EArcException& e) {
    // A single file whose end records or directory lead nowhere: its local
    // headers are what is left to go by.
    const int code = e.NativeError();
    // Anything else is rethrown; the recovery runs after the catch.
    if (!options.recoverDamaged || options.multiVolume || (code != 40 && code != 44 && code != 48)) throw;
  }
  return Recover(stream, options);
}

}  // namespace archive
