// Rebuilding a directory from the local headers of an archive without end
// record.

#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "archive/ByteOrder.h"
#include "archive/EArcException.h"
#include "archive/LocalHeader.h"
#include "archive/NameCipher.h"
#include "archive/RecoveryScan.h"

using namespace archive;
using namespace archive_test;

namespace {

// Sets nameLength from the name, then writes the fixed 30-byte header and the name with no extra
// field and no data. The header is a copy, so the caller's header keeps its old name length.
void WriteHeader(MemoryStream& out, TArcLocalHeader h, const std::string& name) {
  h.nameLength = std::uint16_t(name.size());
  out.Write(h.Serialize().data(), TArcLocalHeader::Size);
  out.Write(name.data(), name.size());
}

// Every entry whose header, name and data lie before the cut comes back as
// it was written; nothing comes back that is not a local header.
TEST(RecoveryScan, TruncatedArchiveYieldsEveryCompleteEntry) {
  MemoryStream full;
  auto entries = SampleEntries();
  entries.push_back({"home/ann/last.bin", std::string(300, 'B')});
  TArcDirArray written = WriteEntries(full, entries);
  // The end of the last entry's data, before the central directory. No entry can be complete past
  // this point, whatever the cut.
  const std::uint64_t dataEnd = full.Position();
  WriteCentralDirectory(full, written, "");

  // Every prefix of the archive is scanned, from one byte up to one byte short of the whole.
  for (std::uint64_t cut = 1; cut <= full.Size(); ++cut) {
    if (cut == full.Size()) break;  // the whole archive has its end record
    MemoryStream stream(std::vector<std::uint8_t>(full.Data().begin(), full.Data().begin() + std::ptrdiff_t(cut)));
    TArcDirArray found;
    try {
      found = RecoverDirectory(stream);
    } catch (const EArcException& e) {
      EXPECT_EQ(e.NativeError(), 35);
      // A throw is accepted only for cuts of 1 to 3 bytes, too short to hold a 4-byte signature.
      EXPECT_LT(cut, 4u) << "a cut that keeps a signature must scan";
      continue;
    }
    // Whatever the scan finds must be a written entry at the same offset and with the same name.
    for (const TDirItem& item : found) {
      auto same = std::find_if(written.begin(), written.end(),
                               [&](const TDirItem& w) { return w.localHeaderOffset == item.localHeaderOffset; });
      ASSERT_NE(same, written.end()) << "cut " << cut;
      EXPECT_EQ(item.name, same->name) << "cut " << cut;
    }
    for (const TDirItem& w : written) {
      // An entry counts as complete when its 30-byte header, its name and its compressed data end
      // by the cut. An entry at offset 0 named "a" with 10 data bytes needs a cut of at least 41.
      const bool complete = w.localHeaderOffset + 30 + w.name.size() + w.compressedSize <= std::min(cut, dataEnd);
      auto same = std::find_if(found.begin(), found.end(),
                               [&](const TDirItem& f) { return f.localHeaderOffset == w.localHeaderOffset; });
      // An incomplete entry may be found or not; only complete ones are required.
      if (!complete) continue;
      ASSERT_NE(same, found.end()) << w.name << " cut " << cut;
      EXPECT_EQ(same->crc32, w.crc32);
      EXPECT_EQ(same->compressedSize, w.compressedSize);
      EXPECT_EQ(same->uncompressedSize, w.uncompressedSize);
      EXPECT_EQ(same->flags, w.flags);
      EXPECT_EQ(same->versionNeeded, w.versionNeeded);
    }
  }
}

TEST(RecoveryScan, AttributesAndDataDescriptor) {
  MemoryStream stream;
  TArcLocalHeader h;
  h.compressedSize = 50;
  h.uncompressedSize = 0;
  // Each header claims 50 compressed bytes, yet the headers lie back to back, and all four are
  // still expected.
  WriteHeader(stream, h, "folder/");    // size 0, no descriptor, a folder's name: a directory
  WriteHeader(stream, h, "empty.txt");  // an empty file stays a file
  h.uncompressedSize = 7;
  WriteHeader(stream, h, "seven.txt");
  TArcLocalHeader d;
  d.flags = FlagDataDescriptor;
  // With the descriptor flag the header's sizes are 0, and the scan must take the CRC and sizes
  // from the descriptor after the 8 payload bytes.
  d.compressedSize = d.uncompressedSize = 0;
  WriteHeader(stream, d, "streamed.txt");
  stream.Write("payload!", 8);
  std::uint8_t descriptor[16];
  // Layout: signature, CRC-32, compressed size, uncompressed size, each 4 bytes little-endian.
  le::Put32(descriptor, sig::DataDescriptor);
  le::Put32(descriptor + 4, 0xC0FFEE00);
  le::Put32(descriptor + 8, 8);
  le::Put32(descriptor + 12, 16);
  stream.Write(descriptor, sizeof descriptor);
  stream.Write(std::string(64, '.').data(), 64);

  TArcDirArray found = RecoverDirectory(stream);
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].externalAttributes, AttrDirectory);
  found.erase(found.begin());
  EXPECT_EQ(found[0].externalAttributes, AttrArchive);
  EXPECT_EQ(found[1].externalAttributes, AttrArchive);
  EXPECT_EQ(found[2].externalAttributes, AttrArchive);
  EXPECT_EQ(found[2].crc32, 0xC0FFEE00u);
  EXPECT_EQ(found[2].compressedSize, 8u);
  EXPECT_EQ(found[2].uncompressedSize, 16u);
  // seven.txt starts after folder/ (30 + 7) and empty.txt (30 + 9), at 76.
  EXPECT_EQ(found[1].localHeaderOffset, 30u + 7 + 30 + 9);
  // A local header has no made-by field, so the scan fills in VersionNative.
  EXPECT_EQ(found[1].versionMadeBy, VersionNative);
}

TEST(RecoveryScan, HeadersThatCannotBeRightArePassedOver) {
  MemoryStream stream;
  TArcLocalHeader h;
  h.uncompressedSize = 1;
  h.extraLength = 261;
  // An extra length of 261 is refused, while the 260 below is accepted.
  WriteHeader(stream, h, "extra261");
  h.extraLength = 260;
  WriteHeader(stream, h, "extra260");
  // These 260 bytes make up extra260's extra field.
  stream.Write(std::string(260, 'e').data(), 260);
  h.extraLength = 0;
  h.compressedSize = 100000;  // larger than the file
  // 100000 compressed bytes would run past the end of the stream.
  WriteHeader(stream, h, "toolarge");
  h.compressedSize = 0;
  WriteHeader(stream, h, "");
  stream.Truncate(stream.Size() - 1);  // fewer than 30 bytes after the last signature

  TArcDirArray found = RecoverDirectory(stream);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "extra260");
}

TEST(RecoveryScan, HeaderAcrossTheWindowBoundary) {
  // A header at 65531 ends its signature just before 65536. From 65533 the signature itself is
  // split, and 131066 crosses the second multiple of 65536 with 6 bytes before it.
  for (std::size_t at : {65531u, 65532u, 65533u, 65534u, 65535u, 131066u}) {
    // The leading zero bytes hold no signature, so the one header is all the scan can find.
    MemoryStream stream(std::vector<std::uint8_t>(at, 0));
    stream.Seek(at);
    TArcLocalHeader h;
    h.uncompressedSize = 5;
    WriteHeader(stream, h, "edge");
    TArcDirArray found = RecoverDirectory(stream);
    ASSERT_EQ(found.size(), 1u) << at;
    EXPECT_EQ(found[0].localHeaderOffset, at) << at;
  }
}

TEST(RecoveryScan, NamesAreDecipheredAndKeptWhole) {
  // 5 + 1295 = 1300 characters. The scan must return the name deciphered and whole, not cut short.
  const std::string longName = "deep/" + std::string(1295, 'q');
  MemoryStream stream;
  WriteEntries(stream, {{longName, "data", false, true}, {"plain\\name", "data", false, false}});
  TArcDirArray found = RecoverDirectory(stream);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, longName);
  // A backslash in a stored name comes back as "/".
  EXPECT_EQ(found[1].name, "plain/name");
}

TEST(RecoveryScan, SizesOfAHugeEntryComeFromItsZip64Block) {
  MemoryStream stream(std::vector<std::uint8_t>(64, 0));
  stream.Seek(64);
  TDirItem item;
  item.name = "huge.img";
  item.method = method::NativeZlib;
  // The uncompressed size needs more than 32 bits, so the sizes must be read from the Zip64 block.
  // FinishLocalHeader writes the CRC and the 100 compressed bytes into the slot reserved here,
  // once the data is written.
  LocalHeaderSlot slot = BeginLocalHeader(stream, item, 0x1'2345'6789);
  stream.Write(std::string(100, 'h').data(), 100);
  FinishLocalHeader(stream, item, slot, 0x12345678, 100);
  // Trailing filler after the entry, ahead of which the scan must still stop correctly.
  stream.Write(std::string(100, '-').data(), 100);

  TArcDirArray found = RecoverDirectory(stream);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].uncompressedSize, 0x1'2345'6789u);
  EXPECT_EQ(found[0].compressedSize, 100u);
  EXPECT_EQ(found[0].versionNeeded, VersionNativeZip64);
  EXPECT_EQ(found[0].localHeaderOffset, 64u);
}

}  // namespace
