#include "archive/PrefixAdjustment.h"

#include "archive/LocalHeader.h"
#include "archive/SignatureScanner.h"
#include "archive/Stream.h"

namespace archive {
namespace {

bool Matches(const TArcLocalHeader& h, const TArcCentralRecord& r) {
  return h.versionNeeded == r.versionNeeded && h.method == r.method && h.modTime == r.modTime &&
         h.modDate == r.modDate && h.crc32 == r.crc32 && h.compressedSize == r.compressedSize &&
         h.uncompressedSize == r.uncompressedSize;
}

}  // namespace

std::uint64_t AdjustForPrefix(ArchiveStream& stream, TArcDirArray& items, ArcMode engineMode, std::uint64_t limit) {
  if (items.empty()) return 0;
  const TArcCentralRecord first = items.front().CentralRecord(engineMode);
  const std::uint64_t recorded = items.front().localHeaderOffset;
  const std::uint64_t size = stream.Size();

  SignatureScanner scanner(stream, SignaturesOf(engineMode).local, limit);
  std::optional<std::uint64_t> found;
  for (auto at = scanner.Next(recorded); at; at = scanner.Next(*at + 1)) {
    std::array<std::uint8_t, TArcLocalHeader::Size> bytes;
    if (!scanner.Peek(*at, bytes.data(), bytes.size())) break;
    TArcLocalHeader header = TArcLocalHeader::Parse(bytes);
    if (Matches(header, first) && size - *at - bytes.size() >= header.nameLength) {
      found = *at;
      break;
    }
  }
  if (!found || *found <= recorded) return 0;

  // The distance rather than the found position itself, so that an archive
  // whose first entry was not written at offset 0 moves by the right amount
  // too; and every item moves, directories included, since an update cuts
  // the file at the local header of whichever item comes first.
  const std::uint64_t prefix = *found - recorded;
  for (TDirItem& item : items) item.localHeaderOffset += prefix;
  return prefix;
}

}  // namespace archive
