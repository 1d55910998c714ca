// The layout and header of an image, read back by our own reader so that a
// wrong field fails with its name.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "FileMedium.h"
#include "IsoReader.h"
#include "disc/DiscImageFile.h"
#include "disc/IsoImage.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using disc::IsoImage;
using iso_test::Image;
using iso_test::Walk;
using testing_support::ReadWhole;
using testing_support::TempDir;
using testing_support::WriteWhole;

std::string Text(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Whole sectors are read from r.extent for as long as s × 2048 is below the size, then the result
// is cut to the size. A size of 0 reads no sector.
std::string Data(const Image& image, const iso_test::Record& r) {
  std::string out;
  for (std::uint32_t s = 0; s * 2048 < r.size; ++s) out += Text(image.Sector(r.extent + s), 2048);
  out.resize(r.size);
  return out;
}

TEST(IsoLayout, DescriptorsTablesAndTreesOfASmallImage) {
  // A zone with summer time: each date carries the offset of its own moment.
  testing_support::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  TempDir dir;
  const std::time_t winter = 1704103200, summer = 1719835200;  // 1 January 2024, 10:00 UTC; 1 July 2024, 12:00 UTC
  WriteWhole(dir / "src/a.txt", "alpha", winter);
  WriteWhole(dir / "src/.hidden", "secret", summer);
  WriteWhole(dir / "src/empty.dat", "", winter);
  WriteWhole(dir / "src/Ünïcödé €.txt", std::string(5000, 'u'), winter);
  WriteWhole(dir / "src/sub/deeper/README", "readme", winter);
  IsoImage image;
  image.IdVolume = "Backup-3";
  image.WritePostGap = false;
  for (const char* f : {"a.txt", ".hidden", "empty.dat", "Ünïcödé €.txt"})
    ASSERT_EQ(1, image.InsertFile("/", dir / "src/" + f));
  ASSERT_GE(image.ForceFolder("/sub/deeper"), 0);
  ASSERT_EQ(1, image.InsertFile("/sub/deeper", dir / "src/sub/deeper/README"));
  ASSERT_EQ("", disc::WriteImageFile(image, dir / "out.iso"));

  Image iso(dir / "out.iso");
  const auto& l = image.Layout();
  const auto d = iso.Descriptors();
  ASSERT_EQ(3u, d.size());
  EXPECT_EQ(1, d[0].type) << "primary descriptor at 16";
  EXPECT_EQ(2, d[1].type) << "Joliet descriptor at 17";
  EXPECT_EQ(255, d[2].type) << "terminator at 18";
  const std::uint8_t* pvd = d[0].bytes;
  const std::uint8_t* svd = d[1].bytes;
  // The primary volume identifier is uppercased and padded with spaces to 32 bytes. The Joliet one
  // keeps its case in two-byte characters, a zero byte first: 8 characters take 16 bytes, and 8
  // "\0 " pairs fill the other 16.
  EXPECT_EQ("BACKUP-3" + std::string(24, ' '), Text(pvd + 40, 32)) << "volume identifier";
  EXPECT_EQ(std::string(32, ' '), Text(pvd + 8, 32)) << "system identifier";
  EXPECT_EQ(std::string(3, '\0'), Text(pvd + 88, 3)) << "the primary descriptor has no escape sequences";
  EXPECT_EQ("\x25\x2F\x40", Text(svd + 88, 3)) << "Joliet escape sequence";
  std::string jolietVolume;
  for (char c : std::string("Backup-3")) jolietVolume += std::string(1, '\0') + c;
  for (int i = 0; i < 8; ++i) jolietVolume += std::string("\0 ", 2);
  EXPECT_EQ(jolietVolume, Text(svd + 40, 32)) << "Joliet volume identifier";
  EXPECT_EQ(iso.Sectors(), d[0].volumeSpaceSize) << "volume space size";
  EXPECT_EQ(d[0].volumeSpaceSize, d[1].volumeSpaceSize);
  // Each of the four path tables takes one sector here: the primary L and M tables at 19 and 20,
  // the Joliet ones at 21 and 22. The ISO root directory follows at 23.
  EXPECT_EQ(19u, d[0].lTable);
  EXPECT_EQ(20u, d[0].mTable);
  EXPECT_EQ(21u, d[1].lTable);
  EXPECT_EQ(22u, d[1].mTable);
  EXPECT_EQ(23u, d[0].root.extent) << "ISO directories follow the path tables";
  EXPECT_EQ(std::string(7, '\0'), Text(d[0].root.date, 7)) << "the descriptor's root record has no date";
  // The creation and modification dates at 813 and 830 each hold 16 digits followed by a signed
  // offset byte.
  for (int off : {813, 830}) {
    EXPECT_TRUE(std::all_of(pvd + off, pvd + off + 16, [](std::uint8_t c) { return c >= '0' && c <= '9'; }));
    EXPECT_EQ(4, std::int8_t(pvd[off + 16])) << "offset of the descriptor date (CET, December)";
  }
  // The expiration and effective dates are sixteen '0' digits and a zero offset.
  EXPECT_EQ(std::string(16, '0') + '\0', Text(pvd + 847, 17)) << "expiration date";
  EXPECT_EQ(std::string(16, '0') + '\0', Text(pvd + 864, 17)) << "effective date";
  EXPECT_EQ(150u, l.firstFileSector);
  // Every sector from jolietDirectories + 5 up to 149 must be zero-filled, since the first file
  // starts at 150.
  for (std::uint32_t s = l.jolietDirectories + 5; s < 150; ++s)
    ASSERT_TRUE(std::all_of(iso.Sector(s), iso.Sector(s) + 2048, [](std::uint8_t c) { return c == 0; }))
        << "padding sector " << s;

  // The trees, with names, flags, dates and data.
  for (bool joliet : {false, true}) {
    const auto items = Walk(iso, d[joliet ? 1 : 0], joliet);
    std::set<std::string> paths;
    for (const auto& it : items) paths.insert(it.path);
    // In the ISO tree, names are uppercased and README gains a trailing dot. ".hidden" becomes
    // "_.HID". In "Ünïcödé €" each non-ASCII character and the space become '_', and the name is
    // cut to 8 characters: "_N_C_D__".
    const std::set<std::string> expected =
        joliet ? std::set<std::string>{"/a.txt", "/.hidden",    "/empty.dat",        "/Ünïcödé €.txt",
                                       "/sub",   "/sub/deeper", "/sub/deeper/README"}
               : std::set<std::string>{"/A.TXT", "/_.HID",      "/EMPTY.DAT",         "/_N_C_D__.TXT",
                                       "/SUB",   "/SUB/DEEPER", "/SUB/DEEPER/README."};
    EXPECT_EQ(expected, paths);
    for (const auto& it : items) {
      const auto& r = it.record;
      if (it.path == "/a.txt" || it.path == "/A.TXT") {
        EXPECT_EQ(150u, r.extent) << "the first file starts at LBA 150 on a blank disc";
        EXPECT_EQ("alpha", Data(iso, r));
        EXPECT_EQ(0, r.flags);
        const std::uint8_t date[7] = {124, 1, 1, 11, 0, 0, 4};
        EXPECT_EQ(Text(date, 7), Text(r.date, 7)) << "recording date in winter";
      }
      if (it.path == "/.hidden" || it.path == "/_.HID") {
        EXPECT_EQ(1, r.flags) << "hidden files have the existence bit";
        const std::uint8_t date[7] = {124, 7, 1, 14, 0, 0, 8};
        EXPECT_EQ(Text(date, 7), Text(r.date, 7)) << "recording date in summer";
      }
      if (it.path == "/empty.dat" || it.path == "/EMPTY.DAT") {
        EXPECT_EQ(0u, r.size);
      }
      if (it.path == "/Ünïcödé €.txt") {
        EXPECT_EQ(std::string(5000, 'u'), Data(iso, r));
      }
      if (it.path == "/sub" || it.path == "/SUB") {
        EXPECT_EQ(2, r.flags);
      }
    }
  }
  // 150 + 1 (a.txt) + 1 (.hidden) + 3 (5000 bytes need three 2048-byte sectors) + 1 (README) =
  // 156.
  EXPECT_EQ(156u, d[0].volumeSpaceSize) << "1 + 1 + 3 + 1 sectors of data; the empty file takes none";
}

TEST(IsoLayout, RecordsFillSectorsExactlyAndMoveWhenTheyDoNotFit) {
  // Each "Fnnn.TXT;1" record is 44 bytes: 45 of them and "." and ".." fill
  // one sector to the byte; the Joliet records (54 bytes) spill over.
  for (int files : {45, 46}) {
    TempDir dir;
    IsoImage image;
    image.WritePostGap = false;
    for (int i = 1; i <= files; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%03d.txt", i);
      WriteWhole(dir / name, name);
      ASSERT_EQ(1, image.InsertFile("/", dir / name));
    }
    ASSERT_EQ("", disc::WriteImageFile(image, dir / "out.iso"));
    EXPECT_EQ(files == 45 ? 2048u : 4096u, image.Directories()[0].isoSize) << files << " files";
    EXPECT_EQ(4096u, image.Directories()[0].jolietSize);
    Image iso(dir / "out.iso");
    const auto d = iso.Descriptors();
    const auto joliet = iso.Directory(d[1].root.extent, d[1].root.size, true);
    ASSERT_GT(joliet.size(), 40u);
    // Records are not split across sectors. Index 2 + 36 is the 37th file record, and it begins
    // exactly at the second sector.
    EXPECT_EQ(2048u, joliet[2 + 36].offset) << "the 37th record would have crossed into the next sector";
    EXPECT_EQ(Walk(iso, d[0], false).size(), std::size_t(files));
    EXPECT_EQ(Walk(iso, d[1], true).size(), std::size_t(files));
  }
}

TEST(IsoLayout, PathTablesOfWholeSectorsAreFollowedByNoPadding) {
  // Folder records of 8 characters take 16 bytes; one of 2 and one of 3
  // characters bring 10 + 16 n + 22 to 2048 (n = 126) and 4096 (n = 254).
  for (int n : {126, 254}) {
    TempDir dir;
    IsoImage image;
    image.WritePostGap = false;
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "/dir%05d", i);
      ASSERT_GE(image.ForceFolder(name), 0);
    }
    ASSERT_GE(image.ForceFolder("/ab"), 0);
    ASSERT_GE(image.ForceFolder("/abc"), 0);
    ASSERT_EQ("", disc::WriteImageFile(image, dir / "out.iso"));
    const auto& l = image.Layout();
    const std::uint32_t sectors = n == 126 ? 1 : 2;
    EXPECT_EQ(sectors * 2048, l.isoPathTableSize);
    // The tables follow one another by whole sectors, with no padding sector between them.
    EXPECT_EQ(l.isoL + sectors, l.isoM);
    EXPECT_EQ(l.isoM + sectors, l.jolietL);
    Image iso(dir / "out.iso");
    const auto d = iso.Descriptors();
    // The n folders plus "ab" and "abc" are all found by walking either tree.
    EXPECT_EQ(Walk(iso, d[0], false).size(), std::size_t(n + 2));
    EXPECT_EQ(Walk(iso, d[1], true).size(), std::size_t(n + 2));
  }
}

TEST(IsoLayout, PathTablesAreInLevelParentAndNameOrder) {
  // Created out of order, with names whose ISO and Joliet orders differ.
  TempDir dir;
  IsoImage image;
  image.WritePostGap = false;
  for (const char* p : {"/zeta/b", "/alpha/z", "/alpha/a", "/Mid", "/zeta/a/deep", "/_x", "/ä"})
    ASSERT_GE(image.ForceFolder(p), 0);
  ASSERT_EQ("", disc::WriteImageFile(image, dir / "out.iso"));
  Image iso(dir / "out.iso");
  const auto d = iso.Descriptors();
  const auto l = image.Layout();
  auto ids = [&](std::uint32_t lba, std::uint32_t size, bool joliet) {
    std::vector<std::string> out;
    for (const auto& r : iso.PathTable(lba, size, false, joliet)) out.push_back(r.id);
    return out;
  };
  // The root comes first as one zero byte, then level one sorted by name, then each parent's
  // children in the parent's order. In ISO, "ä" becomes "_", and uppercase letters sort before
  // '_'. Joliet sorts by character value: 'M' < '_' < 'a' < 'z' < 'ä'.
  EXPECT_EQ(
      (std::vector<std::string>{std::string(1, '\0'), "ALPHA", "MID", "ZETA", "_", "_X", "A", "Z", "A", "B", "DEEP"}),
      ids(l.isoL, l.isoPathTableSize, false));
  EXPECT_EQ(
      (std::vector<std::string>{std::string(1, '\0'), "Mid", "_x", "alpha", "zeta", "ä", "a", "z", "a", "b", "deep"}),
      ids(l.jolietL, l.jolietPathTableSize, true));
  Walk(iso, d[0], false);
  Walk(iso, d[1], true);
}

TEST(IsoLayout, EmptyFilesTakeNoSectorAndTheTrackHasItsFloor) {
  TempDir dir;
  WriteWhole(dir / "a", "1");
  WriteWhole(dir / "b", "");
  WriteWhole(dir / "c", std::string(2049, 'c'));
  IsoImage image;
  for (const char* f : {"a", "b", "c"}) image.InsertFile("/", dir / f);
  // The three entries' extents read 0, 0 and 1. The volume ends at 153: 150 + 1 sector for a + 2
  // for c's 2049 bytes.
  ASSERT_TRUE(image.ComputeLayout(true));
  const auto& e = image.Entries();
  EXPECT_EQ(0u, e[0].extent);
  EXPECT_EQ(0u, e[1].extent);
  EXPECT_EQ(1u, e[2].extent) << "the empty file took no sector";
  EXPECT_EQ(153u, image.Layout().volumeSpaceSize);
  // WritePostGap is still at its default here and raises the 153-sector volume to 300. Once it is
  // turned off, the track and the written file are exactly 153 sectors.
  EXPECT_EQ(300u, image.TrackSize()) << "WritePostGap: a track of at least 300 sectors";
  image.WritePostGap = false;
  ASSERT_TRUE(image.ComputeLayout(true));
  EXPECT_EQ(153u, image.TrackSize());
  ASSERT_EQ("", disc::WriteImageFile(image, dir / "out.iso"));
  EXPECT_EQ(153u * 2048, ReadWhole(dir / "out.iso").size());
}

TEST(IsoLayout, TheHeaderStreamIsReusedAndKeepsACopyOfTheDescriptors) {
  TempDir dir;
  WriteWhole(dir / "a", "1");
  IsoImage image;
  // Enough capacity is reserved up front that two rounds of ClearImage, InsertFile, ComputeLayout
  // and BuildHeader build the 150-sector header in the same buffer.
  const auto* before = image.HeaderStream().data();
  EXPECT_GE(image.HeaderStream().capacity(), 64u << 20);
  for (int round = 0; round < 2; ++round) {
    image.ClearImage();
    image.InsertFile("/", dir / "a");
    ASSERT_TRUE(image.ComputeLayout(true));
    image.BuildHeader();
    EXPECT_EQ(before, image.HeaderStream().data()) << "the stream was reallocated in round " << round;
    EXPECT_EQ(150u * 2048, image.HeaderStream().size());
  }
  // The copy is 65 536 bytes, 32 sectors. The first 19 sectors, up to and including the terminator
  // at 18, match the stream, and the rest is filled with 0xFF.
  const auto& copy = image.HeaderCopy();
  ASSERT_EQ(65536u, copy.size());
  EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + 19 * 2048, image.HeaderStream().begin()));
  EXPECT_TRUE(std::all_of(copy.begin() + 19 * 2048, copy.end(), [](std::uint8_t c) { return c == 0xFF; }));
}

// The session start the drive gives, by medium.
TEST(IsoLayout, SessionStartComesFromTheMedium) {
  TempDir dir;
  WriteWhole(dir / "a", "1");
  // A disc whose first sectors hold a volume of 5000 sectors, for the
  // overwritable media that keep one growing volume.
  {
    IsoImage first;
    first.WritePostGap = false;
    first.InsertFile("/", dir / "a");
    ASSERT_EQ("", disc::WriteImageFile(first, dir / "disc.img"));
    std::string bytes = ReadWhole(dir / "disc.img");
    const std::uint32_t size = 5000;
    for (int sector : {16, 17})
      for (int i = 0; i < 4; ++i) bytes[std::size_t(sector) * 2048 + 80 + std::size_t(i)] = char(size >> (8 * i));
    WriteWhole(dir / "disc.img", bytes);
  }
  struct Case {
    const char* what;
    int media;
    int sessions;
    std::optional<std::uint32_t> nextWritable;
    bool trackInfoFails;
    std::uint32_t start;
    bool message;
  };
  // CD-R and DVD-RW start at the drive's next writable address, and an unreadable track gives 0
  // with an error message. DVD+RW and DVD-RAM ignore the 9999 and start at 5000, the volume size
  // patched into the disc above.
  const std::vector<Case> cases = {
      {"blank CD-R", disc::mcCdR, 0, std::nullopt, false, 0, false},
      {"CD-R with a session", disc::mcCdR, 1, 200000, false, 200000, false},
      {"CD-RW whose track cannot be read", disc::mcCdRw, 1, std::nullopt, true, 0, true},
      {"DVD+R beyond FF000000h", disc::mcDvdPlusR, 1, 0xFF000001u, false, 0, false},
      {"DVD-RW", disc::mcDvdRwSequential, 1, 7000, false, 7000, false},
      {"DVD-RW without a next writable address", disc::mcDvdRwRestricted, 1, 0, false, 0, false},
      {"DVD+RW", disc::mcDvdPlusRw, 1, 9999, false, 5000, false},
      {"DVD-RAM", disc::mcDvdRam, 1, 9999, false, 5000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    iso_test::FileMedium medium(dir / "disc.img", c.media);
    medium.sessions.resize(std::size_t(c.sessions), {0, 160});
    medium.nextWritable = c.nextWritable;
    medium.trackInfoFails = c.trackInfoFails;
    IsoImage image;
    std::vector<std::string> messages;
    // Only messages of kind 0 are kept, so the import banner of kind 1 is left out.
    image.OnDebugMessage = [&](const std::string& m, int kind) {
      if (kind == 0) messages.push_back(m);
    };
    image.SetMedium(&medium);
    image.InsertFile("/", dir / "a");
    ASSERT_TRUE(image.ComputeLayout(false, "/", true));
    const auto& l = image.Layout();
    EXPECT_EQ(c.start, l.sessionStart);
    // Each ComputeLayout asks the medium to prepare its address lookup exactly once.
    EXPECT_EQ(1, medium.lookups);
    EXPECT_EQ(
        c.message ? std::vector<std::string>{">>> ERROR GETTING NEXT WRITABLE ADDRESS"} : std::vector<std::string>{},
        messages);
    EXPECT_EQ(l.sessionStart + 16, l.primary);
    // Past LBA 150 the first file follows the directories directly.
    const std::uint32_t afterDirectories = l.jolietDirectories + 1;
    // On a blank CD-R, start 0 puts the first file at 150, the volume at 151 and the track at 300.
    // At start 200 000, the first file follows the directories, and the track is still raised to
    // the 300-sector floor.
    EXPECT_EQ(std::max(afterDirectories, 150u), l.firstFileSector);
    EXPECT_EQ(l.firstFileSector + 1, l.volumeSpaceSize);
    EXPECT_EQ(std::max(l.volumeSpaceSize - l.sessionStart, 300u), image.TrackSize());
  }
}

}  // namespace
