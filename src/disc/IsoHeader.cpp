// The header of the session: system area, volume descriptors, path tables
// and directories, everything before the first file sector.

#include <algorithm>
#include <cstring>

#include "disc/IsoImage.h"
#include "disc/IsoNames.h"
#include "disc/IsoRecords.h"
#include "platform/FileAttributes.h"

namespace disc {
namespace {

constexpr std::uint32_t Sector = IsoImage::SectorSize;

// Text of the primary descriptor: upper case, one byte a character (bytes
// beyond ASCII become "_"), blank-padded or cut.
void PutText(std::uint8_t* p, std::size_t size, const std::string& text) {
  // Example: "Backup é" gives "BACKUP __" and then blanks, because each of the two bytes of "é"
  // becomes "_".
  std::memset(p, ' ', size);
  for (std::size_t i = 0; i < size && i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    p[i] = (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) ? '_' : std::uint8_t(c);
  }
}

void PutUnits(std::uint8_t* p, const std::u16string& units) {
  for (std::size_t i = 0; i < units.size(); ++i) PutBe16(p + 2 * i, units[i]);
}

// Text of the Joliet descriptor: UCS-2 big-endian, blank-padded or cut to
// chars characters.
void PutJolietText(std::uint8_t* p, std::size_t chars, const std::string& text) {
  // The field takes 2*chars bytes, so 18 characters fill 36 bytes of a 37-byte field, and the last
  // byte keeps the header's zero.
  std::u16string units = JolietUnits(text);
  units.resize(chars, u' ');
  PutUnits(p, units);
}

void PutDescriptorStart(std::uint8_t* p, std::uint8_t type) {
  p[0] = type;
  std::memcpy(p + 1, "CD001", 5);
  p[6] = 1;
}

// Writes only the 33 fixed bytes of a directory record; the caller writes the identifier. Extent
// and size go in both byte orders, the volume sequence number is 1, and unit size and interleave
// are 0.
void PutRecord(std::uint8_t* p, std::uint32_t length, std::uint32_t extent, std::uint32_t size,
               const std::uint8_t* date, std::uint8_t flags, std::uint32_t idLength) {
  p[0] = std::uint8_t(length);
  p[1] = 0;
  PutBoth32(p + 2, extent);
  PutBoth32(p + 10, size);
  std::memcpy(p + 18, date, 7);
  p[25] = flags;
  p[26] = p[27] = 0;
  PutBoth16(p + 28, 1);
  p[32] = std::uint8_t(idLength);
}

}  // namespace

void IsoImage::RenderDirectory(std::uint8_t* out, const IsoDirectory& d, bool joliet, const std::uint8_t* now) const {
  // The root is its own parent, so the root's ".." record points at the root.
  const IsoDirectory& parent = dirs_[std::size_t(d.parent)];
  const std::uint32_t area = joliet ? layout_.jolietDirectories : layout_.isoDirectories;
  // Offsets are sectors into the chosen area; the ISO and Joliet trees keep separate extents and
  // sizes for the same directory.
  auto extentOf = [&](const IsoDirectory& x) { return area + (joliet ? x.jolietOffset : x.isoOffset); };
  auto sizeOf = [&](const IsoDirectory& x) { return joliet ? x.jolietSize : x.isoSize; };
  // The "." record (identifier 0) and the ".." record (identifier 1) take 34 bytes each and carry
  // the header's moment.
  PutRecord(out, 34, extentOf(d), sizeOf(d), now, 2, 1);
  out[33] = 0;
  PutRecord(out + 34, 34, extentOf(parent), sizeOf(parent), now, 2, 1);
  out[34 + 33] = 1;
  std::uint32_t pos = DotRecordsSize;
  std::uint8_t date[7];
  for (int i : d.entries) {
    const IsoEntry& e = entries_[std::size_t(i)];
    const std::uint32_t idLength = joliet ? JolietIdentifierLength(e) : IsoIdentifierLength(e);
    const std::uint32_t length = RecordLength(idLength);
    // Records may not cross a sector: at pos 2030 a 40-byte record would end at 2070, so it moves
    // to 2048. The skipped bytes stay zero from the header fill.
    if (pos % Sector + length > Sector) pos = (pos / Sector + 1) * Sector;
    std::uint32_t extent, size;
    if (e.IsFolder()) {
      extent = extentOf(dirs_[std::size_t(e.directory)]);
      size = sizeOf(dirs_[std::size_t(e.directory)]);
    } else {
      size = std::uint32_t(e.size);
      // An imported file keeps the LBA it already has. An empty new file gets extent 0, and any
      // other new file is placed relative to the first file sector.
      extent = e.imported ? e.extent : (e.size == 0 ? 0 : layout_.firstFileSector + e.extent);
    }
    std::uint8_t flags = e.IsFolder() ? 2 : 0;
    // Hidden files get flag bit 0, the existence bit.
    if (e.attributes & platform::faHidden) flags |= 1;
    EncodeRecordDate(e.date, date);
    std::uint8_t* p = out + pos;
    PutRecord(p, length, extent, size, date, flags, idLength);
    if (joliet) {
      PutUnits(p + 33, e.jolietName);
      // Files carry ";1" after the name and folders carry nothing, so the identifier length used
      // for the record must leave room for it.
      if (!e.IsFolder()) PutUnits(p + 33 + 2 * e.jolietName.size(), u";1");
    } else {
      std::memcpy(p + 33, e.shortName.data(), e.shortName.size());
      if (!e.IsFolder()) std::memcpy(p + 33 + e.shortName.size(), ";1", 2);
    }
    pos += length;
  }
}

void IsoImage::BuildHeader() {
  const IsoLayout& l = layout_;
  const std::uint32_t start = l.sessionStart;
  // The header runs from the session start to the first file sector. All of it is zeroed first,
  // and the padding in records and path tables relies on that.
  const std::size_t size = std::size_t(l.firstFileSector - start) * Sector;
  header_.clear();
  if (header_.capacity() < size) header_.reserve(size);
  header_.resize(size, 0);  // the system area and all padding stay zero
  std::uint8_t* base = header_.data();
  // Maps an absolute LBA to its place in the header; it holds only from start up to
  // firstFileSector - 1.
  auto at = [&](std::uint32_t lba) { return base + std::size_t(lba - start) * Sector; };

  const IsoMoment now = NowMoment();
  const IsoDirectory& root = dirs_[0];

  // Primary descriptor: volume space size at 80, volume set size and sequence number 1, 2048-byte
  // blocks, the path table size, the L (little-endian) and M (big-endian) table LBAs, and the root
  // record at 156 with an all-zero date.
  std::uint8_t* pvd = at(l.primary);
  PutDescriptorStart(pvd, 1);
  PutText(pvd + 8, 32, IdSystem);
  PutText(pvd + 40, 32, IdVolume);
  PutBoth32(pvd + 80, l.volumeSpaceSize);
  PutBoth16(pvd + 120, 1);
  PutBoth16(pvd + 124, 1);
  PutBoth16(pvd + 128, Sector);
  PutBoth32(pvd + 132, l.isoPathTableSize);
  PutLe32(pvd + 140, l.isoL);
  PutBe32(pvd + 148, l.isoM);
  static constexpr std::uint8_t NoDate[7] = {};
  PutRecord(pvd + 156, 34, l.isoDirectories + root.isoOffset, root.isoSize, NoDate, 2, 1);
  PutText(pvd + 190, 128, IdVolumeSet);
  PutText(pvd + 318, 128, IdPublisher);
  PutText(pvd + 446, 128, IdPreparer);
  PutText(pvd + 574, 128, IdApplication);
  PutText(pvd + 702, 37, FileCopyright);
  PutText(pvd + 739, 37, FileAbstract);
  PutText(pvd + 776, 37, FileBibliographic);
  // Creation and modification dates get now; expiration and effective dates are left unspecified;
  // byte 881 is the file structure version.
  EncodeDescriptorDate(now, pvd + 813);
  EncodeDescriptorDate(now, pvd + 830);
  EncodeNoDescriptorDate(pvd + 847);
  EncodeNoDescriptorDate(pvd + 864);
  pvd[881] = 1;
  std::memset(pvd + 1024, ' ', 8);

  // The Joliet type 2 descriptor uses the same layout, with UCS-2 texts in half as many characters
  // and its own path tables and root.
  if (JolietFileSystem) {
    std::uint8_t* svd = at(l.joliet);
    PutDescriptorStart(svd, 2);
    PutJolietText(svd + 8, 16, IdSystem);
    PutJolietText(svd + 40, 16, IdVolume);
    PutBoth32(svd + 80, l.volumeSpaceSize);
    svd[88] = 0x25;  // UCS-2 level 1
    svd[89] = 0x2F;
    svd[90] = 0x40;
    PutBoth16(svd + 120, 1);
    PutBoth16(svd + 124, 1);
    PutBoth16(svd + 128, Sector);
    PutBoth32(svd + 132, l.jolietPathTableSize);
    PutLe32(svd + 140, l.jolietL);
    PutBe32(svd + 148, l.jolietM);
    PutRecord(svd + 156, 34, l.jolietDirectories + root.jolietOffset, root.jolietSize, NoDate, 2, 1);
    PutJolietText(svd + 190, 64, IdVolumeSet);
    PutJolietText(svd + 318, 64, IdPublisher);
    PutJolietText(svd + 446, 64, IdPreparer);
    PutJolietText(svd + 574, 64, IdApplication);
    PutJolietText(svd + 702, 18, FileCopyright);
    PutJolietText(svd + 739, 18, FileAbstract);
    PutJolietText(svd + 776, 18, FileBibliographic);
    // Only the Joliet dates can be set by the caller; the primary always carries the moment of
    // this call.
    EncodeDescriptorDate(DateCreation.valid ? DateCreation : now, svd + 813);
    EncodeDescriptorDate(DateModification.valid ? DateModification : now, svd + 830);
    EncodeNoDescriptorDate(svd + 847);
    EncodeNoDescriptorDate(svd + 864);
    svd[881] = 1;
    std::memset(svd + 1024, ' ', 8);
  }
  PutDescriptorStart(at(l.terminator), 255);

  // Overwritable media get the descriptors at LBA 0 as well, so the disc's
  // first volume describes the newest session.
  const std::size_t described = std::size_t(l.terminator + 1 - start) * Sector;
  headerCopy_.assign(64 * 1024, 0xFF);
  std::memcpy(headerCopy_.data(), base, std::min(described, headerCopy_.size()));

  // Each directory gets an 8-byte head, its identifier and a pad byte when the identifier length
  // is odd. The first directory in order is written as the root, with identifier 0.
  auto pathTable = [&](std::uint32_t lba, const std::vector<int>& order, bool joliet, bool bigEndian) {
    std::uint8_t* p = at(lba);
    for (std::size_t k = 0; k < order.size(); ++k) {
      const IsoDirectory& d = dirs_[std::size_t(order[k])];
      const IsoDirectory& parent = dirs_[std::size_t(d.parent)];
      const std::uint32_t idLength = k == 0 ? 1 : std::uint32_t(joliet ? 2 * d.jolietName.size() : d.shortName.size());
      const std::uint32_t extent = joliet ? l.jolietDirectories + d.jolietOffset : l.isoDirectories + d.isoOffset;
      // Parent numbers are 1-based positions in this table, so isoNumber and jolietNumber must
      // agree with isoOrder_ and jolietOrder_.
      const std::uint32_t parentNumber = std::uint32_t(joliet ? parent.jolietNumber : parent.isoNumber);
      p[0] = std::uint8_t(idLength);
      p[1] = 0;
      if (bigEndian) {
        PutBe32(p + 2, extent);
        PutBe16(p + 6, parentNumber);
      } else {
        PutLe32(p + 2, extent);
        PutLe16(p + 6, parentNumber);
      }
      if (k == 0)
        p[8] = 0;
      else if (joliet)
        PutUnits(p + 8, d.jolietName);
      else
        std::memcpy(p + 8, d.shortName.data(), d.shortName.size());
      // Example: "DOCS" takes 8+4 = 12 bytes, and "ABC" takes 8+3+1 = 12; the pad byte stays zero.
      p += 8 + idLength + (idLength % 2);
    }
  };
  pathTable(l.isoL, isoOrder_, false, false);
  pathTable(l.isoM, isoOrder_, false, true);
  if (JolietFileSystem) {
    pathTable(l.jolietL, jolietOrder_, true, false);
    pathTable(l.jolietM, jolietOrder_, true, true);
  }

  std::uint8_t nowDate[7];
  EncodeRecordDate(now, nowDate);
  // Each directory is rendered at its own offset in its area, and both trees come from the same
  // dirs_ and entries_.
  for (const auto& d : dirs_) RenderDirectory(at(l.isoDirectories + d.isoOffset), d, false, nowDate);
  if (JolietFileSystem)
    for (const auto& d : dirs_) RenderDirectory(at(l.jolietDirectories + d.jolietOffset), d, true, nowDate);
  DoDebug = true;
}

}  // namespace disc
