#pragma once
// Finding the end record (and the Zip64 records in front of it) at the end
// of an archive file, or of the last volume of a set.

#include <cstdint>
#include <optional>
#include <string>

#include "archive/EndRecords.h"

namespace archive {

class ArchiveStream;

// Opening looks for our end signature first and the PK one second;
// rewriting the directory of an open archive the other way round.
enum class EndSearchOrder { Opening, Rewriting };

struct EndRecordLocation {
  std::uint64_t position = 0;  // of the end record
  TArcEndRecord record;
  std::string comment;
  // Decided by the signature found.
  ArcMode mode = ArcMode::Native;
  // Both present, or neither.
  std::optional<TArcZip64Locator> locator;
  std::optional<TArcZip64EndRecord> zip64End;

  // The directory's figures; with Zip64 records their values are used
  // throughout. Without them a volume field of 0xFFFF reads as 0.
  DirectoryFigures Figures() const;
};

// The end search reads at most this much from the end of the file.
inline constexpr std::size_t EndSearchSpan = 65600;

// Scans the last EndSearchSpan bytes backwards. A signature at P counts only
// when the comment length stored at P + 20 is exactly the number of bytes
// after the 22-byte record, so bytes appended to an archive, or a comment
// that holds the signature, are not taken for the end record. Nothing found:
// nullopt. A Zip64 locator that does not lead to a Zip64 end record throws
// EArcException 40.
std::optional<EndRecordLocation> FindEndRecord(ArchiveStream& stream, EndSearchOrder order = EndSearchOrder::Opening);

}  // namespace archive
