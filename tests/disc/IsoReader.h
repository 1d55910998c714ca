/*
 * Reads a whole disc image into memory and decodes it sector by sector. Image::Descriptors walks
 * the volume descriptors from the session start plus 16. ParseRecord decodes one directory record,
 * Directory splits a directory extent into its records, and PathTable decodes a type L or M path
 * table. Walk ties these together for one descriptor: it compares the two path tables, then
 * recurses from the root record through every folder and returns each file and folder with its
 * path. Failed checks raise gtest failures naming the field, and parsing carries on, so one run
 * reports every bad field.
 */
#pragma once
// A small reader of ISO 9660/Joliet images of our own, independent of the
// code that writes them: it decodes the descriptors, path tables and
// directories by the published layout and checks each field as it goes, so
// a wrong field fails the test with its name.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace iso_test {

// Reads from a raw pointer with no bounds check; bytes {0x34, 0x12} give 0x1234 from Le16 and
// 0x3412 from Be16.
inline std::uint32_t Le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
inline std::uint32_t Be16(const std::uint8_t* p) { return p[0] << 8 | p[1]; }
// Each byte is cast to uint32_t before shifting, so the top byte shifts within an unsigned type.
inline std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
}

// A both-endian field, checked to hold one value.
inline std::uint32_t Both32(const std::uint8_t* p, const std::string& field) {
  // The eight bytes hold the value little-endian, then big-endian; the little-endian half is
  // returned even when the check fails.
  EXPECT_EQ(Le32(p), Be32(p + 4)) << field << ": little- and big-endian halves differ";
  return Le32(p);
}
inline std::uint32_t Both16(const std::uint8_t* p, const std::string& field) {
  // Four bytes: little-endian at p, big-endian at p + 2.
  EXPECT_EQ(Le16(p), Be16(p + 2)) << field << ": little- and big-endian halves differ";
  return Le16(p);
}

// Identifier bytes as text: UCS-2 big-endian to UTF-8 for Joliet.
inline std::string Ucs2ToUtf8(const std::uint8_t* p, std::size_t bytes) {
  std::string out;
  // Takes two bytes per code unit and drops an odd trailing byte, so a one-byte identifier decodes
  // to an empty string.
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const unsigned u = Be16(p + i);
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      // Two-byte form: U+00E9 gives 0xC3 0xA9.
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      // Three-byte form: U+20AC gives 0xE2 0x82 0xAC.
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// One decoded directory record: length is the record's own first byte, extent and size are its
// location and data length, and flag value 2 marks a folder.
struct Record {
  std::uint32_t offset = 0;  // in the extent
  std::uint32_t length = 0, extent = 0, size = 0;
  std::uint8_t flags = 0;
  // The seven recording-date bytes, copied undecoded.
  std::uint8_t date[7] = {};
  std::string id;  // raw bytes, or UTF-8 for Joliet
  bool IsFolder() const { return flags & 2; }
};

// One path table entry; parent is the 1-based number of the parent's entry, and the root is its
// own parent.
struct PathRecord {
  std::string id;
  std::uint32_t extent = 0, parent = 0;
};

// For the terminator (type 255) only type, lba and bytes are filled.
struct Descriptor {
  std::uint8_t type = 0;
  std::uint32_t lba = 0;
  std::uint32_t volumeSpaceSize = 0, pathTableSize = 0, lTable = 0, mTable = 0;
  Record root;
  // Points into the Image's buffer, or at Sector's shared zero sector, so it is valid only while
  // that Image lives unchanged.
  const std::uint8_t* bytes = nullptr;
};

class Image {
 public:
  // A file that cannot be opened leaves bytes_ empty, and every Sector call then fails the test.
  explicit Image(const std::string& path, std::uint32_t sessionStart = 0) : start_(sessionStart) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Counts whole sectors only; a trailing partial sector is left out.
  std::size_t Sectors() const { return bytes_.size() / 2048; }
  const std::uint8_t* Sector(std::uint32_t lba) const {
    // Sector lba needs bytes up to (lba + 1) * 2048, computed in size_t so a large lba cannot wrap
    // in 32 bits.
    if ((std::size_t(lba) + 1) * 2048 > bytes_.size()) {
      ADD_FAILURE() << "sector " << lba << " is beyond the image";
      // An out-of-range read records the failure and returns an all-zero sector, so callers go on
      // parsing.
      static std::uint8_t zero[2048] = {};
      return zero;
    }
    return bytes_.data() + std::size_t(lba) * 2048;
  }

  // The descriptors from the session start + 16 up to the terminator.
  std::vector<Descriptor> Descriptors() const {
    std::vector<Descriptor> out;
    // Stops at the terminator or after 24 sectors, whichever comes first.
    for (std::uint32_t lba = start_ + 16; lba < start_ + 40; ++lba) {
      const std::uint8_t* d = Sector(lba);
      EXPECT_EQ(0, std::memcmp(d + 1, "CD001", 5)) << "standard identifier at LBA " << lba;
      EXPECT_EQ(1, d[6]) << "descriptor version at LBA " << lba;
      Descriptor v;
      v.type = d[0];
      v.lba = lba;
      v.bytes = d;
      // The terminator carries no volume fields, so it is kept before any of them are read.
      if (d[0] == 255) {
        out.push_back(v);
        break;
      }
      v.volumeSpaceSize = Both32(d + 80, "volume space size");
      EXPECT_EQ(1u, Both16(d + 120, "volume set size"));
      EXPECT_EQ(1u, Both16(d + 124, "volume sequence number"));
      EXPECT_EQ(2048u, Both16(d + 128, "logical block size"));
      v.pathTableSize = Both32(d + 132, "path table size");
      // Keeps only the mandatory tables' locations, L read little-endian and M big-endian; the
      // optional ones must be zero.
      v.lTable = Le32(d + 140);
      v.mTable = Be32(d + 148);
      EXPECT_EQ(0u, Le32(d + 144)) << "optional type L path table";
      EXPECT_EQ(0u, Be32(d + 152)) << "optional type M path table";
      // The root's identifier is the single byte 0, so it is parsed raw even for a Joliet
      // descriptor; 34 is the 33 fixed bytes plus that byte.
      v.root = ParseRecord(d + 156, 0, false);
      EXPECT_EQ(34u, v.root.length) << "root directory record length";
      EXPECT_EQ(1u, d[881]) << "file structure version";
      out.push_back(v);
    }
    return out;
  }

  // offset is only stored and named in messages; all fields are read relative to r.
  Record ParseRecord(const std::uint8_t* r, std::uint32_t offset, bool joliet) const {
    Record rec;
    rec.offset = offset;
    rec.length = r[0];
    EXPECT_EQ(0u, rec.length % 2) << "record length is odd at offset " << offset;
    EXPECT_EQ(0, r[1]) << "extended attribute record length";
    rec.extent = Both32(r + 2, "location of extent");
    rec.size = Both32(r + 10, "data length");
    std::memcpy(rec.date, r + 18, 7);
    rec.flags = r[25];
    EXPECT_EQ(0, r[26]) << "file unit size";
    EXPECT_EQ(0, r[27]) << "interleave gap size";
    EXPECT_EQ(1u, Both16(r + 28, "volume sequence number"));
    const std::uint32_t n = r[32];
    // n is the identifier length at byte 32; an even n takes one pad byte, so both n = 4 and n = 5
    // need a length of 38.
    EXPECT_EQ(33 + n + (n % 2 == 0 ? 1 : 0), rec.length) << "record length for an identifier of " << n << " bytes";
    // The pad byte is checked only when it lies inside the stated length.
    if (n % 2 == 0 && 33 + n < rec.length) {
      EXPECT_EQ(0, r[33 + n]) << "padding field";
    }
    // The one-byte identifiers 0 and 1 name "." and ".."; they are kept raw even for Joliet, where
    // UCS-2 decoding would turn them into an empty string.
    const bool dot = n == 1 && (r[33] == 0 || r[33] == 1);
    rec.id = (joliet && !dot) ? Ucs2ToUtf8(r + 33, n) : std::string(reinterpret_cast<const char*>(r + 33), n);
    return rec;
  }

  // The records of one directory extent: "." and ".." first, no record
  // crossing a sector, zeros after the last record of each sector.
  std::vector<Record> Directory(std::uint32_t extent, std::uint32_t size, bool joliet) const {
    EXPECT_EQ(0u, size % 2048) << "directory data length is not whole sectors";
    std::vector<Record> out;
    // Records never cross a sector, so a zero length byte ends the records of that sector.
    for (std::uint32_t s = 0; s < size / 2048; ++s) {
      const std::uint8_t* sector = Sector(extent + s);
      std::uint32_t pos = 0;
      while (pos < 2048 && sector[pos] != 0) {
        EXPECT_LE(pos + sector[pos], 2048u) << "record crosses a sector boundary in the directory at " << extent;
        // Offsets count from the extent start: byte pos of sector s becomes s * 2048 + pos.
        out.push_back(ParseRecord(sector + pos, s * 2048 + pos, joliet));
        pos += sector[pos];
      }
      for (std::uint32_t i = pos; i < 2048; ++i)
        if (sector[i] != 0) {
          ADD_FAILURE() << "bytes after the last record of sector " << extent + s << " are not zero";
          break;
        }
    }
    EXPECT_GE(out.size(), 2u) << "directory without \".\" and \"..\"";
    if (out.size() >= 2) {
      EXPECT_EQ(std::string(1, '\0'), out[0].id) << "\".\" record";
      EXPECT_EQ(extent, out[0].extent) << "\".\" extent";
      EXPECT_EQ(size, out[0].size) << "\".\" data length";
      EXPECT_EQ(std::string(1, '\1'), out[1].id) << "\"..\" record";
    }
    return out;
  }

  // Joins the sectors covering size bytes into one buffer, so entries may straddle a sector
  // boundary.
  std::vector<PathRecord> PathTable(std::uint32_t lba, std::uint32_t size, bool bigEndian, bool joliet) const {
    std::vector<std::uint8_t> table;
    // For example, a size of 5000 copies three sectors.
    for (std::uint32_t s = 0; s * 2048 < size; ++s) table.insert(table.end(), Sector(lba + s), Sector(lba + s) + 2048);
    std::vector<PathRecord> out;
    std::uint32_t pos = 0;
    while (pos < size) {
      const std::uint8_t* p = table.data() + pos;
      const std::uint32_t n = p[0];
      EXPECT_GT(n, 0u) << "path table identifier length at " << pos;
      // A zero length would never advance pos, so decoding stops here.
      if (n == 0) break;
      EXPECT_EQ(0, p[1]) << "path table extended attribute length";
      PathRecord r;
      r.extent = bigEndian ? Be32(p + 2) : Le32(p + 2);
      r.parent = bigEndian ? Be16(p + 6) : Le16(p + 6);
      // The first entry is the root, whose single 0 byte stays raw in Joliet tables too.
      r.id = (joliet && !out.empty()) ? Ucs2ToUtf8(p + 8, n) : std::string(reinterpret_cast<const char*>(p + 8), n);
      if (n % 2) {
        EXPECT_EQ(0, p[8 + n]) << "path table padding field";
      }
      out.push_back(r);
      // Each entry is 8 fixed bytes, then the identifier, then a pad byte when n is odd: the root
      // (n = 1) takes 10 bytes, and n = 4 takes 12.
      pos += 8 + n + n % 2;
    }
    // A leftover or an overrun shows here, because pos must land exactly on size.
    EXPECT_EQ(size, pos) << "path table size";
    return out;
  }

  // start_ is the session's first sector; bytes_ holds the whole image file.
  std::uint32_t start_;
  std::vector<std::uint8_t> bytes_;
};

struct TreeItem {
  std::string path;  // "/sub/name", without the version
  Record record;
};

// Every file and folder of the tree a descriptor describes, with the path
// tables checked against it: L and M alike, every folder once, in order of
// level, parent number and identifier, each pointing at its folder's extent.
inline std::vector<TreeItem> Walk(const Image& image, const Descriptor& d, bool joliet) {
  // The same table is read twice, little-endian from the L location and big-endian from the M one.
  const auto l = image.PathTable(d.lTable, d.pathTableSize, false, joliet);
  const auto m = image.PathTable(d.mTable, d.pathTableSize, true, joliet);
  EXPECT_EQ(l.size(), m.size()) << "type L and type M path tables differ in length";
  for (std::size_t i = 0; i < std::min(l.size(), m.size()); ++i) {
    EXPECT_EQ(l[i].id, m[i].id) << "path table identifier " << i + 1 << " differs between L and M";
    EXPECT_EQ(l[i].extent, m[i].extent) << "path table extent " << i + 1 << " differs between L and M";
    EXPECT_EQ(l[i].parent, m[i].parent) << "path table parent " << i + 1 << " differs between L and M";
  }
  // Indexed by path-table number, which is 1-based, so slot 0 is unused; the root is level 1.
  std::vector<int> level(l.size() + 1, 0);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const std::uint32_t number = std::uint32_t(i + 1);
    if (i == 0) {
      EXPECT_EQ(std::string(1, '\0'), l[0].id) << "path table root identifier";
      EXPECT_EQ(1u, l[0].parent) << "path table root parent";
      EXPECT_EQ(d.root.extent, l[0].extent) << "path table root extent";
      level[1] = 1;
      continue;
    }
    EXPECT_LT(l[i].parent, number) << "path table parent number of " << l[i].id;
    // A child is one level below its parent. The parent number is clamped to number - 1, so the
    // index stays among levels already set even when the check above fails.
    level[number] = level[std::min<std::size_t>(l[i].parent, number - 1)] + 1;
    const auto& prev = l[i - 1];
    // Consecutive entries must rise strictly by (level, parent, identifier), compared as a tuple.
    // The comparison starts with the second and third entries, because the root is checked
    // separately.
    const auto key = [&](std::size_t k) { return std::tuple(level[k + 1], l[k].parent, l[k].id); };
    if (i > 1) {
      EXPECT_LT(key(i - 1), key(i)) << "path table order: " << prev.id << " before " << l[i].id;
    }
  }

  std::vector<TreeItem> items;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> folderOf;  // path-table number -> extent check
  // Every folder the walk reaches, keyed by extent; its size is compared with the path-table count
  // at the end.
  std::map<std::uint32_t, std::string> folders;                   // extent -> path
  std::function<void(const Record&, const std::string&, std::uint32_t)> walk =
      [&](const Record& dir, const std::string& path, std::uint32_t parentExtent) {
        folders[dir.extent] = path;
        const auto records = image.Directory(dir.extent, dir.size, joliet);
        // The ".." of each folder must point at the folder that listed it; the root is given its
        // own extent.
        if (records.size() >= 2) {
          EXPECT_EQ(parentExtent, records[1].extent) << "\"..\" extent of " << path;
        }
        for (std::size_t i = 2; i < records.size(); ++i) {
          Record r = records[i];
          std::string name = r.id;
          if (!r.IsFolder()) {
            // Files carry a ";1" version suffix, which is cut from the path; folders have no
            // suffix.
            const auto semicolon = name.rfind(";1");
            EXPECT_EQ(name.size() - 2, semicolon) << "file identifier without \";1\": " << name;
            if (semicolon != std::string::npos) name.resize(semicolon);
          }
          // Children of the root become "/name"; deeper children become "/sub/name".
          const std::string child = (path == "/" ? "/" : path + "/") + name;
          items.push_back({child, r});
          if (r.IsFolder()) {
            EXPECT_EQ(0u, r.size % 2048) << "folder data length of " << child;
            walk(r, child, dir.extent);
          } else if (r.size == 0) {
            EXPECT_EQ(0u, r.extent) << "an empty file's extent: " << child;
          } else {
            EXPECT_LE(std::uint64_t(r.extent) * 2048 + r.size, std::uint64_t(d.volumeSpaceSize) * 2048)
                << "file beyond the volume: " << child;
          }
        }
      };
  walk(d.root, "/", d.root.extent);
  EXPECT_EQ(folders.size(), l.size()) << "folders in the tree and in the path table";
  // Each path table extent must be a folder the walk reached.
  for (const auto& p : l) EXPECT_TRUE(folders.contains(p.extent)) << "path table entry " << p.id << " is no folder";
  return items;
}

}  // namespace iso_test
