// Byte layout of the fixed records and the extra blocks.

#include <gtest/gtest.h>

#include <vector>

#include "archive/ByteOrder.h"
#include "archive/CentralRecord.h"
#include "archive/DirItem.h"
#include "archive/EndRecords.h"
#include "archive/ExtraBlocks.h"
#include "archive/LocalHeader.h"

using namespace archive;

namespace {

// Copies size bytes starting at offset out of a serialized record, so a field can be compared with
// its expected bytes. offset + size must not pass N.
template <std::size_t N>
std::vector<std::uint8_t> At(const std::array<std::uint8_t, N>& b, std::size_t offset, std::size_t size) {
  return {b.begin() + std::ptrdiff_t(offset), b.begin() + std::ptrdiff_t(offset + size)};
}

using Bytes = std::vector<std::uint8_t>;

TEST(ArcRecords, LocalHeaderLayout) {
  TArcLocalHeader h;
  h.versionNeeded = VersionNativeZip64;
  // Each multi-byte value has distinct bytes, so the expected slices below show that it is written
  // little-endian at its offset.
  h.flags = 0x0001;
  h.method = 254;
  h.modTime = 0x1234;
  h.modDate = 0x5678;
  h.crc32 = 0xA1B2C3D4;
  h.compressedSize = 0x01020304;
  h.uncompressedSize = Marker32;
  h.nameLength = 0x0105;
  h.extraLength = 20;
  auto b = h.Serialize();
  // Signature bytes are compared as given; the fields after them are checked at their offsets.
  EXPECT_EQ(At(b, 0, 4), (Bytes{0x61, 0x5C, 0x04, 0x05}));
  EXPECT_EQ(At(b, 4, 2), (Bytes{0x2D, 0x41}));
  EXPECT_EQ(At(b, 8, 2), (Bytes{254, 0}));
  // The CRC 0xA1B2C3D4 appears lowest byte first as D4 C3 B2 A1 at offset 14, and the compressed
  // size follows at 18.
  EXPECT_EQ(At(b, 14, 4), (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
  EXPECT_EQ(At(b, 18, 4), (Bytes{0x04, 0x03, 0x02, 0x01}));
  EXPECT_EQ(At(b, 22, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // nameLength 0x0105 is written as 05 01 and extraLength 20 as 20 0, at offsets 26 to 29.
  EXPECT_EQ(At(b, 26, 4), (Bytes{0x05, 0x01, 20, 0}));
  // Parsing the serialized bytes must give back an equal header, so every field written survives
  // the round trip.
  EXPECT_EQ(TArcLocalHeader::Parse(b), h);
}

TEST(ArcRecords, CentralRecordLayout) {
  TArcCentralRecord r;
  r.versionMadeBy = r.versionNeeded = VersionNative;
  r.flags = DirectoryFlags;
  r.modTime = 0x0102;
  r.modDate = 0x0304;
  r.crc32 = 0x11223344;
  r.compressedSize = 50;
  r.uncompressedSize = 0x00ABCDEF;
  r.nameLength = 7;
  r.extraLength = 9;
  r.commentLength = 3;
  r.diskNumberStart = 0x0201;
  r.internalAttributes = 0x0A0B;
  r.externalAttributes = 0x20;
  r.localHeaderOffset = 0xCAFEBABE;
  auto b = r.Serialize();
  EXPECT_EQ(At(b, 0, 4), (Bytes{0x61, 0x5C, 0x02, 0x03}));
  EXPECT_EQ(At(b, 4, 4), (Bytes{0x14, 0x41, 0x14, 0x41}));
  EXPECT_EQ(At(b, 8, 2), (Bytes{0x02, 0x00}));
  EXPECT_EQ(At(b, 16, 4), (Bytes{0x44, 0x33, 0x22, 0x11}));
  // The top byte of 0x00ABCDEF is zero, which checks that all four bytes are written even when the
  // high one is empty.
  EXPECT_EQ(At(b, 24, 4), (Bytes{0xEF, 0xCD, 0xAB, 0x00}));
  EXPECT_EQ(At(b, 28, 6), (Bytes{7, 0, 9, 0, 3, 0}));
  // The disk number 0x0201 is written as 01 02 and the internal attributes 0x0A0B as 0B 0A, one
  // after the other from offset 34.
  EXPECT_EQ(At(b, 34, 4), (Bytes{0x01, 0x02, 0x0B, 0x0A}));
  // The 4-byte external attributes come first, then the local header offset 0xCAFEBABE from offset
  // 42 as BE BA FE CA.
  EXPECT_EQ(At(b, 38, 8), (Bytes{0x20, 0, 0, 0, 0xBE, 0xBA, 0xFE, 0xCA}));
  EXPECT_EQ(TArcCentralRecord::Parse(b), r);
}

TEST(ArcRecords, EndRecordsLayout) {
  TArcEndRecord e;
  e.thisVolume = 2;
  e.directoryVolume = 1;
  e.entriesThisVolume = e.totalEntries = 0x0102;
  e.directorySize = 0x0A0B0C0D;
  e.directoryOffset = 0x01020304;
  e.commentLength = 11;
  auto b = e.Serialize();
  EXPECT_EQ(At(b, 0, 4), (Bytes{0x41, 0x41, 0x05, 0x06}));
  // The two volume numbers, then the entry counts: 0x0102 is written twice, as 02 01, once for
  // this volume and once in total.
  EXPECT_EQ(At(b, 4, 8), (Bytes{2, 0, 1, 0, 2, 1, 2, 1}));
  // This record is 22 bytes. The comment length 11 is its last field, at offsets 20 and 21, so the
  // comment text follows the record.
  EXPECT_EQ(At(b, 12, 10), (Bytes{0x0D, 0x0C, 0x0B, 0x0A, 0x04, 0x03, 0x02, 0x01, 11, 0}));
  EXPECT_EQ(TArcEndRecord::Parse(b), e);

  TArcZip64EndRecord z;
  z.thisVolume = 3;
  z.directoryVolume = 2;
  // 70000 does not fit in 16 bits (0x11170); here it is written across 8 bytes as 70 11 01 00 00
  // 00 00 00.
  z.entriesThisVolume = z.totalEntries = 70000;
  z.directorySize = 0x1'0000'0001;
  z.directoryOffset = 0x2'0000'0002;
  auto zb = z.Serialize();
  EXPECT_EQ(At(zb, 0, 16), (Bytes{0x50, 0x4B, 0x06, 0x06, 44, 0, 0, 0, 0, 0, 0, 0, 45, 0, 45, 0}));
  EXPECT_EQ(At(zb, 16, 8), (Bytes{3, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(At(zb, 32, 8), (Bytes{0x70, 0x11, 0x01, 0, 0, 0, 0, 0}));
  // 0x1'0000'0001 is written as 01 00 00 00 01 00 00 00, which shows both 32-bit halves of the
  // 64-bit size.
  EXPECT_EQ(At(zb, 40, 16), (Bytes{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(TArcZip64EndRecord::Parse(zb), z);

  TArcZip64Locator l;
  l.zip64EndVolume = 3;
  l.zip64EndOffset = 0x1'2345'6789;
  l.totalVolumes = 4;
  auto lb = l.Serialize();
  // The 64-bit offset 0x1'2345'6789 is written as 89 67 45 23 01 00 00 00, between the 4-byte
  // volume number and the 4-byte volume count.
  EXPECT_EQ(At(lb, 0, 20), (Bytes{0x50, 0x4B, 0x06, 0x07, 3, 0, 0, 0, 0x89, 0x67, 0x45, 0x23, 1, 0, 0, 0, 4, 0, 0, 0}));
  EXPECT_EQ(TArcZip64Locator::Parse(lb), l);
}

TEST(ArcRecords, ExtraFieldSplitsAndTruncates) {
  struct Case {
    const char* what;
    Bytes field;
    std::vector<TArcExtraBlock> blocks;
  } cases[] = {
      {"two blocks", {0x55, 0x54, 2, 0, 0xAA, 0xBB, 0x01, 0x00, 0, 0}, {{0x5455, {0xAA, 0xBB}}, {0x0001, {}}}},
      {"length past the field", {0x0A, 0x00, 10, 0, 1, 2, 3}, {{0x000A, {1, 2, 3}}}},
      {"tail shorter than a header", {0x0A, 0x00, 1, 0, 9, 0x77, 0x77}, {{0x000A, {9}}}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseExtraField(c.field), c.blocks) << c.what;
}

// The Zip64 block holds exactly the values whose fixed field overflows, and
// reading the record gives them back in full width.
TEST(ArcRecords, Zip64BlockCarriesOnlyOverflowingFields) {
  struct Case {
    const char* what;
    std::uint64_t uncompressed, compressed, offset;
    std::uint32_t disk;
    std::size_t blockData;
  } cases[] = {
      {"none", 10, 60, 0xFFFFFFFE, 65534, 0},
      {"offset", 10, 60, 0x1'0000'0000, 0, 8},
      {"uncompressed at the marker itself", 0xFFFFFFFF, 60, 0, 0, 8},
      {"compressed", 10, 0x2'0000'0000, 0, 0, 8},
      {"disk", 10, 60, 0, 0x10000, 4},
      {"all", 0x3'0000'0000, 0x2'0000'0000, 0x1'0000'0000, 0xFFFF, 28},
  };
  for (const auto& c : cases) {
    TDirItem item;
    item.name = "big.bin";
    item.uncompressedSize = c.uncompressed;
    item.compressedSize = c.compressed;
    item.localHeaderOffset = c.offset;
    item.diskNumberStart = c.disk;
    item.extraBlocks = {{0x7875, {1, 2, 3}}};
    TArcCentralRecord record = item.CentralRecord(ArcMode::Native);
    std::vector<std::uint8_t> extra = item.ExtraField();
    ASSERT_EQ(record.extraLength, extra.size()) << c.what;
    // The Zip64 block carries a 4-byte header, and the 0x7875 block is 4 bytes of header plus 3 of
    // data, hence the 7. For the "all" case that is 4 + 28 + 7 = 39 bytes.
    const std::size_t zip64Block = c.blockData ? 4 + c.blockData : 0;
    EXPECT_EQ(extra.size(), zip64Block + 7) << c.what;
    if (c.blockData) {
      // The Zip64 block comes first in the extra field, so its data length sits at bytes 2 and 3.
      EXPECT_EQ(le::Get16(&extra[2]), c.blockData) << c.what;
    }

    TDirItem back;
    back.AssignRecord(record, extra);
    EXPECT_EQ(back.uncompressedSize, c.uncompressed) << c.what;
    EXPECT_EQ(back.compressedSize, c.compressed) << c.what;
    EXPECT_EQ(back.localHeaderOffset, c.offset) << c.what;
    EXPECT_EQ(back.diskNumberStart, c.disk) << c.what;
    EXPECT_EQ(back.zip64, c.blockData != 0) << c.what;
    // The caller's own blocks come back separately, without the Zip64 block mixed in.
    EXPECT_EQ(back.extraBlocks, item.extraBlocks) << c.what;
  }
}

TEST(ArcRecords, ShortZip64BlockGivesWhatItHolds) {
  TArcCentralRecord record;
  record.uncompressedSize = record.compressedSize = Marker32;
  record.diskNumberStart = Marker16;
  // Only the uncompressed size made it into the block.
  std::vector<std::uint8_t> extra = {0x01, 0x00, 8, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  TDirItem item;
  item.AssignRecord(record, extra);
  // The uncompressed size is read first from the block, so it takes the 8 bytes that are there.
  EXPECT_EQ(item.uncompressedSize, 0x1'0000'0000u);
  // The block ends before any compressed size or disk number, so those fields keep their overflow
  // markers instead of failing the read.
  EXPECT_EQ(item.compressedSize, Marker32);
  EXPECT_EQ(item.diskNumberStart, Marker16);
}

}  // namespace
