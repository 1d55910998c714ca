// Where everything of the session goes: the session start, directory
// extents, path tables, file positions.

#include <algorithm>
#include <cstring>

#include "disc/IsoImage.h"
#include "disc/IsoRecords.h"

namespace disc {
namespace {

// Works out where each part of the new session goes before anything is rendered. ComputeLayout
// drives it: it asks the medium where the session starts, may import an earlier session into the
// tree, and calls ComputePathTables. Only after that, since an import adds folders, does it hand
// out sectors in a fixed order: the descriptors at start + 16, then the L and M path tables, then
// the ISO and Joliet directory extents, then file data. Directories get offsets inside their
// tree's region and new files get running sector counts from zero. Imported files keep the extents
// read from the disc.
constexpr std::uint32_t Sector = IsoImage::SectorSize;

std::uint32_t SectorsFor(std::uint64_t bytes) { return std::uint32_t((bytes + Sector - 1) / Sector); }

// Bytes of a directory's extent: whole sectors, a record never crossing
// into the next one.
template <class LengthOf>
std::uint32_t ExtentSize(const IsoDirectory& d, const std::vector<IsoEntry>& entries, LengthOf lengthOf) {
  // The first sector already holds the 68 bytes of "." and "..". With 34-byte records, 58 more
  // fit, because 68 + 58 * 34 = 2040. The 59th would end at 2074, past 2048, so it opens a second
  // sector and the rest of the first is left as padding.
  std::uint32_t sectors = 1, pos = DotRecordsSize;
  for (int i : d.entries) {
    const std::uint32_t len = RecordLength(lengthOf(entries[std::size_t(i)]));
    if (pos + len > Sector) {
      ++sectors;
      pos = 0;
    }
    pos += len;
  }
  return sectors * Sector;
}

// Path-table bytes of one record: the root's identifier is one zero byte.
std::uint32_t PathRecordLength(std::uint32_t n) { return 8 + n + (n % 2); }

}  // namespace

// Numbers every folder in the order its path table lists it, from 1 for the root, and adds up each
// table's byte size. ComputeLayout reads those sizes to reserve the table sectors.
void IsoImage::ComputePathTables() {
  // By level, then by the parent's number, then by identifier: each level
  // is the children of the previous level's folders, taken in their order.
  auto order = [&](bool joliet) {
    std::vector<int> result{0};
    std::vector<int> children;
    // The result grows while it is walked. The range from first to end is one level, and the loop
    // stops when a level adds no folders. Children are sorted only among siblings, so the overall
    // order is by level, then by the parent's place, then by name.
    for (std::size_t first = 0; first < result.size();) {
      const std::size_t end = result.size();
      for (std::size_t k = first; k < end; ++k) {
        children.clear();
        for (int i : dirs_[std::size_t(result[k])].entries)
          if (entries_[std::size_t(i)].IsFolder()) children.push_back(entries_[std::size_t(i)].directory);
        if (joliet)
          std::sort(children.begin(), children.end(),
                    [&](int a, int b) { return dirs_[std::size_t(a)].jolietName < dirs_[std::size_t(b)].jolietName; });
        else
          std::sort(children.begin(), children.end(),
                    [&](int a, int b) { return dirs_[std::size_t(a)].shortName < dirs_[std::size_t(b)].shortName; });
        result.insert(result.end(), children.begin(), children.end());
      }
      first = end;
    }
    return result;
  };
  isoOrder_ = order(false);
  jolietOrder_ = order(true);
  layout_.isoPathTableSize = layout_.jolietPathTableSize = 0;
  for (std::size_t k = 0; k < isoOrder_.size(); ++k) {
    auto& d = dirs_[std::size_t(isoOrder_[k])];
    d.isoNumber = int(k + 1);
    // The root counts as one byte. "DOCS" gives 8 + 4 = 12 bytes, and "ABC" gives 8 + 3 + 1 pad =
    // 12 bytes.
    layout_.isoPathTableSize += PathRecordLength(k == 0 ? 1 : std::uint32_t(d.shortName.size()));
  }
  for (std::size_t k = 0; k < jolietOrder_.size(); ++k) {
    auto& d = dirs_[std::size_t(jolietOrder_[k])];
    d.jolietNumber = int(k + 1);
    // Joliet identifiers take two bytes per unit, so a five-unit name gives 8 + 10 = 18 bytes.
    layout_.jolietPathTableSize += PathRecordLength(k == 0 ? 1 : std::uint32_t(2 * d.jolietName.size()));
  }
}

// Returns the sector where the new session begins, or 0 if no address is found or the address
// exceeds 0xFF000000. On DVD-RAM and DVD+RW it scans sectors 32 down to 16 and takes the volume
// space size, bytes 80 to 83, of the first readable primary or supplementary descriptor it meets.
std::uint32_t IsoImage::FindSessionStart() {
  medium_->PrepareAddressLookup();
  std::uint64_t start = 0;
  bool failed = false;
  if (mediaType_ == mcDvdRam || mediaType_ == mcDvdPlusRw) {
    // Overwritable media keep one growing volume: the new session follows
    // the volume the first descriptors describe.
    std::uint8_t sector[Sector];
    for (std::uint32_t lba = 32; lba >= 16; --lba) {
      if (!medium_->ReadSectors(lba, 1, sector)) continue;
      if ((sector[0] == 1 || sector[0] == 2) && std::memcmp(sector + 1, "CD001", 5) == 0) {
        start = GetLe32(sector + 80);
        break;
      }
    }
  } else if (mediaType_ == mcDvdRwRestricted || mediaType_ == mcDvdRwSequential) {
    auto track = medium_->TrackInfo(1);
    if (track)
      start = track->nextWritable;
    else
      failed = true;
  } else {
    auto sessions = medium_->CompleteSessions();
    // The track after the last complete session is the one being written.
    auto track = sessions ? medium_->TrackInfo(*sessions + 1) : std::nullopt;
    if (track)
      start = track->nextWritable;
    else
      failed = true;
  }
  if (failed) Debug(">>> ERROR GETTING NEXT WRITABLE ADDRESS", 0);
  return start > 0xFF000000u ? 0 : std::uint32_t(start);
}

// Returns false only when the image would pass 2^32 sectors. With skipDrive set or no medium, the
// session starts at 0 and nothing is imported.
bool IsoImage::ComputeLayout(bool skipDrive, const std::string& importInto, bool findSessionStart) {
  std::uint32_t start = 0;
  if (!skipDrive && medium_) {
    mediaType_ = medium_->MediaType();
    if (findSessionStart) start = FindSessionStart();
    // A target folder that is not found falls back to the root.
    if (SessionToImport != 0) {
      const int into = FindFolder(importInto);
      ImportPreviousSession(SessionToImport, into < 0 ? 0 : into);
    }
  }
  ComputePathTables();

  IsoLayout& l = layout_;
  l = IsoLayout{
      .sessionStart = start, .isoPathTableSize = l.isoPathTableSize, .jolietPathTableSize = l.jolietPathTableSize};
  // The session's first 16 sectors are its system area. With a start of 0, the primary descriptor
  // is at 16, Joliet at 17, the terminator at 18, and the ISO L table at 19.
  std::uint64_t pos = start + 16;
  l.primary = std::uint32_t(pos++);
  if (JolietFileSystem) l.joliet = std::uint32_t(pos++);
  l.terminator = std::uint32_t(pos++);
  const std::uint32_t isoTable = SectorsFor(l.isoPathTableSize), jolietTable = SectorsFor(l.jolietPathTableSize);
  l.isoL = std::uint32_t(pos);
  pos += isoTable;
  l.isoM = std::uint32_t(pos);
  pos += isoTable;
  l.jolietL = std::uint32_t(pos);
  if (JolietFileSystem) {
    pos += jolietTable;
    l.jolietM = std::uint32_t(pos);
    pos += jolietTable;
  }

  // Extents are placed in dirs_ order, which is creation order, not path table order. Each tree
  // fills its own run of sectors.
  std::uint64_t isoSectors = 0, jolietSectors = 0;
  for (auto& d : dirs_) {
    d.isoSize = ExtentSize(d, entries_, IsoIdentifierLength);
    d.isoOffset = std::uint32_t(isoSectors);
    isoSectors += d.isoSize / Sector;
    if (JolietFileSystem) {
      d.jolietSize = ExtentSize(d, entries_, JolietIdentifierLength);
      d.jolietOffset = std::uint32_t(jolietSectors);
      jolietSectors += d.jolietSize / Sector;
    }
  }
  l.isoDirectories = std::uint32_t(pos);
  pos += isoSectors;
  l.jolietDirectories = std::uint32_t(pos);
  pos += jolietSectors;
  if (pos < 150) pos = 150;
  l.firstFileSector = std::uint32_t(pos);

  std::uint64_t offset = 0;
  for (auto& e : entries_) {
    // Imported files keep the extent read from the disc.
    if (e.imported || e.IsFolder()) continue;
    if (e.size == 0) {
      e.extent = 0;
      continue;
    }
    // Sizes of 1 and 4096 bytes get extents 0 and 1, leaving the offset at 3.
    e.extent = std::uint32_t(offset);
    offset += SectorsFor(e.size);
  }
  const std::uint64_t end = pos + offset;
  if (end > 0xFFFFFFFFull) {
    Debug(">>> THE DISC IMAGE IS TOO LARGE", 4);
    return false;
  }
  l.volumeSpaceSize = std::uint32_t(end);
  l.trackSize = l.volumeSpaceSize - start;
  if (WritePostGap && l.trackSize < 300) l.trackSize = 300;
  return true;
}

}  // namespace disc
