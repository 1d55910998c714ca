// Reading the tree of an earlier session back into the image, so the new
// session shows the old files (at their old sectors) beside the new ones.

#include <cstring>

#include "disc/IsoImage.h"
#include "disc/IsoNames.h"
#include "disc/IsoRecords.h"
#include "platform/FileAttributes.h"

namespace disc {
namespace {

constexpr std::uint32_t Sector = IsoImage::SectorSize;

bool IsJolietEscape(const std::uint8_t* d) {
  return d[88] == 0x25 && d[89] == 0x2F && (d[90] == 0x40 || d[90] == 0x43 || d[90] == 0x45);
}

std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

}  // namespace

void IsoImage::ImportPreviousSession(int session, int intoDir) {
  if (!medium_) return;
  auto sessions = medium_->CompleteSessions();
  if (!sessions || *sessions <= 0) return;
  if (session == -1 || session > *sessions) session = *sessions;
  if (session <= 0) return;
  Debug(">>> IMPORTING SESSION # " + std::to_string(session), 1);
  auto track = medium_->TrackInfo(session);
  if (!track) {
    Debug(">>> ERROR IMPORTING SESSION # " + std::to_string(session), 4);
    return;
  }
  std::vector<std::uint8_t> descriptors;
  if (!(track->start >= 0x7FFFFFDCu && track->start <= 0x7FFFFFEFu)) {
    // The volume descriptors that follow the system area; a sector that
    // cannot be read ends the set.
    std::uint8_t sector[Sector];
    for (std::uint32_t i = 0; i < 21; ++i) {
      if (!medium_->ReadSectors(track->start + 16 + i, 1, sector)) break;
      descriptors.insert(descriptors.end(), sector, sector + Sector);
      if (sector[0] == 255) break;
    }
  }
  // Joliet first, for the long names; the primary descriptor's 8-bit names
  // only when there is no Joliet tree.
  for (bool ucs2 : {true, false}) {
    for (std::size_t at = 0; at + Sector <= descriptors.size(); at += Sector) {
      const std::uint8_t* d = descriptors.data() + at;
      if (d[0] == 255) break;
      if (std::memcmp(d + 1, "CD001", 5) != 0 || d[0] != (ucs2 ? 2 : 1) || (ucs2 && !IsJolietEscape(d))) continue;
      std::unordered_set<std::uint32_t> seen;
      ImportDirectory(GetLe32(d + 158), GetLe32(d + 166), intoDir, ucs2, seen, 0);
      return;
    }
  }
  Debug(">>> ERROR IMPORTING SESSION " + std::to_string(session) + " (ISO IMAGE NOT FOUND)", 4);
}

bool IsoImage::ImportDirectory(std::uint32_t extent, std::uint32_t length, int dir, bool ucs2,
                               std::unordered_set<std::uint32_t>& seen, int depth) {
  // A damaged or hostile disc could point a folder at one of its ancestors.
  if (depth > 64 || !seen.insert(extent).second) return false;
  const std::uint32_t sectors = (length + Sector - 1) / Sector;
  std::uint8_t sector[Sector];
  for (std::uint32_t s = 0; s < sectors; ++s) {
    if (!medium_->ReadSectors(extent + s, 1, sector)) return false;
    for (std::uint32_t pos = 0; pos < Sector - 33;) {
      const std::uint8_t* r = sector + pos;
      const std::uint32_t len = r[0];
      if (len == 0 || pos + len > Sector || len < 34) break;
      pos += len;
      const std::uint32_t idLength = r[32];
      if (33 + idLength > len) break;
      // "." and "..": an identifier of one byte 00h or 01h.
      if (idLength == 1 && (r[33] == 0 || r[33] == 1)) continue;
      // The identifier is taken by its length, so whatever the writer put
      // after it (system use fields such as the 14 bytes of CD-XA) is passed
      // over with the rest of the record.
      std::string name;
      if (ucs2) {
        std::u16string units;
        for (std::uint32_t i = 0; i + 1 < idLength; i += 2) units += char16_t(r[33 + i] << 8 | r[34 + i]);
        name = Utf8FromUnits(units);
        if (idLength > 214) {
          Debug("ERROR IMPORTING SESSION, FILE NAME LENGTH EXCEEDS 120 CHARS\n\r" + name, 4);
          continue;
        }
      } else {
        if (idLength >= 240) {
          Debug("ERROR IMPORTING SESSION, FILE NAME LENGTH EXCEEDS 120 CHARS\n\r" +
                    std::string(reinterpret_cast<const char*>(r + 33), idLength),
                4);
          continue;
        }
        name.assign(reinterpret_cast<const char*>(r + 33), idLength);
      }
      if (auto semicolon = name.find(';'); semicolon != std::string::npos) name.resize(semicolon);
      if (name.empty()) continue;
      const std::uint8_t flags = r[25];
      const IsoMoment date = DecodeRecordDate(r + 18);
      const std::uint32_t attributes = (flags & 1) ? std::uint32_t(platform::faHidden) : 0;
      const std::uint32_t at = GetLe32(r + 2), size = GetLe32(r + 10);
      auto& d = dirs_[std::size_t(dir)];
      auto existing = d.byLongName.find(AsciiUpper(JolietName(name)));
      if (flags & 2) {
        int child;
        if (existing != d.byLongName.end()) {
          // A folder the new session already has takes the old one's files.
          const IsoEntry& e = entries_[std::size_t(existing->second)];
          if (!e.IsFolder()) continue;
          child = e.directory;
        } else {
          child = CreateFolder(dir, JolietName(name), date, attributes);
          if (child < 0) continue;
        }
        ImportDirectory(at, size, child, ucs2, seen, depth + 1);
        continue;
      }
      // An entry of the new session keeps its place: the old file is what
      // it replaces.
      if (existing != d.byLongName.end()) continue;
      if (int(entries_.size()) >= fileCapacity_) {
        Debug("MAXIMUM FILES CAN BE " + std::to_string(fileCapacity_), 3);
        return false;
      }
      const std::string longName = JolietName(name);
      if (JolietUnits(longName).size() > MaxJolietFileName) continue;
      IsoEntry e;
      e.shortName = UniqueShortName(d, longName, true);
      e.longName = longName;
      e.jolietName = JolietUnits(longName);
      e.imported = true;
      e.date = date;
      e.size = size;
      e.extent = size == 0 ? 0 : at;
      e.attributes = attributes;
      AddEntry(dir, std::move(e));
    }
  }
  return true;
}

}  // namespace disc
