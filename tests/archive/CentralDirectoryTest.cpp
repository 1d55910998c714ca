// Writing the directory and end records, finding them again, and opening
// archives through them.

#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "archive/ArchiveDirectory.h"
#include "archive/ByteOrder.h"
#include "archive/CentralDirectory.h"
#include "archive/EArcException.h"

using namespace archive;
using namespace archive_test;

namespace {

// Returns the native error of the EArcException the reader throws, or -1 if the archive opens, so
// a test that expects failure sees a plain mismatch. Other exceptions pass through.
int NativeErrorOf(ArchiveStream& stream, const DirectoryReadOptions& options = {}) {
  try {
    ReadArchiveDirectory(stream, options);
  } catch (const EArcException& e) {
    return e.NativeError();
  }
  return -1;
}

TEST(CentralDirectory, ArchiveRoundTrip) {
  MemoryStream stream;
  TArcDirArray written = WriteEntries(stream, SampleEntries());
  // Extra blocks, a comment and internal attributes are set on the second entry after it is
  // written, so the directory has to carry those fields too.
  written[1].extraBlocks = {{0x5455, {1, 2, 3, 4, 5}}, {0x000A, {}}};
  written[1].comment = "entry comment";
  written[1].internalAttributes = 1;
  const std::uint64_t dirStart = stream.Position();
  DirectoryWriteResult w = WriteCentralDirectory(stream, written, "Backup_0001.HKN");

  const std::uint64_t size = stream.Size();
  EXPECT_FALSE(w.zip64Records);
  // The end record is 22 bytes plus its comment. "Backup_0001.HKN" has 15 characters, so the
  // record starts 37 bytes before the end.
  EXPECT_EQ(w.endRecordPosition, size - 22 - 15);
  EXPECT_EQ(w.figures.directoryOffset, dirStart);
  // With no Zip64 records, the directory runs straight from its start to the end record.
  EXPECT_EQ(w.figures.directorySize, w.endRecordPosition - dirStart);
  // The directory begins with the native central signature, read little-endian.
  EXPECT_EQ(le::Get32(&stream.Data()[dirStart]), sig::CentralNative);

  ArchiveDirectory dir = ReadArchiveDirectory(stream);
  EXPECT_FALSE(dir.Recovered());
  EXPECT_EQ(dir.mode, ArcMode::Native);
  EXPECT_EQ(dir.comment, "Backup_0001.HKN");
  EXPECT_EQ(dir.directoryStart, dirStart);
  // The archive starts at offset 0 of the stream, so nothing lies in front of it.
  EXPECT_EQ(dir.prefix, 0u);
  ASSERT_EQ(dir.items.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) ExpectSameRecord(dir.items[i], written[i]);

  // The entries as the engine wrote them.
  EXPECT_EQ(dir.items[0].flags, DirectoryFlags);
  EXPECT_EQ(dir.items[0].name, "home/ann/docs/");
  EXPECT_EQ(dir.items[1].versionNeeded, VersionNative);
  EXPECT_EQ(dir.items[3].uncompressedSize, 0u);

  // Rewriting the directory from its start leaves the same bytes.
  std::vector<std::uint8_t> before = stream.Data();
  // Rewriting from the directory's start with the items just read must reproduce every byte.
  // Reading and writing therefore agree field for field, and the rewrite overwrites rather than
  // appends.
  stream.Seek(dir.directoryStart);
  WriteCentralDirectory(stream, dir.items, dir.comment);
  EXPECT_EQ(stream.Data(), before);
}

TEST(CentralDirectory, EmptyArchiveIsEndRecordAndComment) {
  MemoryStream stream;
  WriteCentralDirectory(stream, {}, "X.HKN");
  // With no entries, the stream is just the 22-byte end record and the 5-character comment.
  ASSERT_EQ(stream.Size(), 22u + 5);
  EXPECT_EQ(le::Get32(stream.Data().data()), sig::EndNative);
  ArchiveDirectory dir = ReadArchiveDirectory(stream);
  EXPECT_FALSE(dir.Recovered());
  EXPECT_TRUE(dir.items.empty());
  EXPECT_EQ(dir.comment, "X.HKN");

  MemoryStream bare;
  WriteCentralDirectory(bare, {}, "");
  // With an empty comment, only the 22-byte record remains.
  EXPECT_EQ(bare.Size(), 22u);
  EXPECT_TRUE(ReadArchiveDirectory(bare).items.empty());
}

TEST(CentralDirectory, CommentHoldingTheEndSignature) {
  // "AA\x05\x06" inside the comment, with a length field that does not fit:
  // not the end record.
  const std::string comment = std::string("before AA\x05\x06", 11) + std::string(30, 'z');
  MemoryStream stream;
  WriteArchive(stream, SampleEntries(), comment);
  ArchiveDirectory dir = ReadArchiveDirectory(stream);
  EXPECT_EQ(dir.comment, comment);
  EXPECT_EQ(dir.items.size(), 4u);

  // A comment built to pass the length test at its own signature is taken
  // for the end record: the rule is the length test, nothing else.
  std::string crafted = "AA\x05\x06";
  // Four signature bytes, 16 zero bytes and a length of 3 make a 22-byte record followed by
  // exactly 3 bytes. This inner candidate passes, and the search settles on it and returns "abc".
  crafted += std::string(16, '\0') + std::string("\x03\x00", 2) + "abc";
  MemoryStream trap;
  WriteArchive(trap, SampleEntries(), crafted);
  auto end = FindEndRecord(trap);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->comment, "abc");
}

TEST(CentralDirectory, SignatureOrderDecidesBetweenTwoValidEndRecords) {
  // A PK end record whose comment is a complete native end record with its
  // own comment: both pass the length test.
  TArcEndRecord inner;
  inner.commentLength = 3;
  TArcEndRecord outer;
  outer.signature = sig::EndZip;
  // The outer comment length of 25 covers the whole inner record and its "abc". Both records
  // therefore pass the length test: the Zip one at 0 and the native one at 22.
  outer.commentLength = 22 + 3;
  MemoryStream stream;
  stream.Write(outer.Serialize().data(), 22);
  stream.Write(inner.Serialize().data(), 22);
  stream.Write("abc", 3);

  // The opening order takes the native record at 22. The rewriting order takes the Zip record at
  // 0, whose comment is all 25 bytes after it.
  auto opening = FindEndRecord(stream, EndSearchOrder::Opening);
  ASSERT_TRUE(opening);
  EXPECT_EQ(opening->mode, ArcMode::Native);
  EXPECT_EQ(opening->position, 22u);
  auto rewriting = FindEndRecord(stream, EndSearchOrder::Rewriting);
  ASSERT_TRUE(rewriting);
  EXPECT_EQ(rewriting->mode, ArcMode::Zip);
  EXPECT_EQ(rewriting->position, 0u);
  EXPECT_EQ(rewriting->comment.size(), 25u);
}

TEST(CentralDirectory, ZipModeArchiveOpensInZipMode) {
  MemoryStream stream;
  TArcDirArray written = WriteArchive(stream, SampleEntries(), "", ArcMode::Zip);
  // In Zip mode, the archive starts with a Zip local signature.
  EXPECT_EQ(le::Get32(stream.Data().data()), sig::LocalZip);
  ArchiveDirectory dir = ReadArchiveDirectory(stream, {.engineMode = ArcMode::Zip});
  EXPECT_EQ(dir.mode, ArcMode::Zip);
  ASSERT_EQ(dir.items.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) ExpectSameRecord(dir.items[i], written[i]);
  EXPECT_EQ(dir.items[1].versionNeeded, VersionZip);
}

TEST(CentralDirectory, EncipheredNamesOnDiskPlainInMemory) {
  MemoryStream stream;
  WriteArchive(stream, SampleEntries());
  // The encrypted entry's name appears in neither copy; the others do.
  EXPECT_FALSE(Contains(stream.Data(), "secret.txt"));
  EXPECT_TRUE(Contains(stream.Data(), "letter.txt"));
  EXPECT_TRUE(Contains(stream.Data(), "home/ann/docs/"));
  ArchiveDirectory dir = ReadArchiveDirectory(stream);
  EXPECT_EQ(dir.items[2].name, "home/ann/docs/secret.txt");

  // A ZIP-mode entry of a foreign writer keeps its name as it is.
  MemoryStream zip;
  WriteArchive(zip, SampleEntries(), "", ArcMode::Zip);
  // Under Zip mode the same name lies readable on disk, and the default reader still returns it.
  EXPECT_TRUE(Contains(zip.Data(), "secret.txt"));
  EXPECT_EQ(ReadArchiveDirectory(zip).items[2].name, "home/ann/docs/secret.txt");
}

TEST(CentralDirectory, ReaderKeepsLongNamesAndTurnsBackslashes) {
  TDirItem item;
  item.name = "dir\\sub\\" + std::string(3000, 'n');
  MemoryStream stream;
  WriteCentralDirectory(stream, {item}, "");
  ArchiveDirectory dir = ReadArchiveDirectory(stream);
  ASSERT_EQ(dir.items.size(), 1u);
  // All 3008 characters are kept, and each backslash comes back as '/'.
  EXPECT_EQ(dir.items[0].name, "dir/sub/" + std::string(3000, 'n'));
}

TEST(CentralDirectory, BytesInFrontMoveEveryOffset) {
  for (bool directoryFirst : {true, false}) {
    SCOPED_TRACE(directoryFirst ? "a folder first" : "a file first");
    auto entries = SampleEntries();
    // The loop runs once with a folder as the first entry and once with a file, swapping the first
    // two entries.
    if (!directoryFirst) std::swap(entries[0], entries[1]);
    MemoryStream archive;
    TArcDirArray written = WriteArchive(archive, entries, "c");

    const std::string stub(1000, '\x90');
    MemoryStream stream(Bytes(stub));
    // The stream starts with 1000 bytes of 0x90. Seeking to its end before writing places the
    // whole archive behind them.
    stream.Seek(stub.size());
    stream.Write(archive.Data().data(), archive.Data().size());

    ArchiveDirectory dir = ReadArchiveDirectory(stream);
    EXPECT_FALSE(dir.Recovered());
    EXPECT_EQ(dir.prefix, stub.size());
    ASSERT_EQ(dir.items.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      // The reader adds the 1000-byte prefix to each local header offset, so every offset lands on
      // a native local signature.
      EXPECT_EQ(dir.items[i].localHeaderOffset, written[i].localHeaderOffset + stub.size());
      EXPECT_EQ(le::Get32(&stream.Data()[dir.items[i].localHeaderOffset]), sig::LocalNative);
    }
  }
}

TEST(CentralDirectory, BytesAfterTheEndRecordLeadToTheRecoveryScan) {
  MemoryStream stream;
  TArcDirArray written = WriteArchive(stream, SampleEntries(), "comment");
  stream.Seek(stream.Size());
  // Eight bytes after the end record make the reader take the recovery scan.
  stream.Write("trailing", 8);

  ArchiveDirectory dir = ReadArchiveDirectory(stream);
  EXPECT_TRUE(dir.Recovered());
  // The rebuilt directory has no archive comment. Each entry's name, offset and CRC still match
  // what was written.
  EXPECT_TRUE(dir.comment.empty());
  ASSERT_EQ(dir.items.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(dir.items[i].name, written[i].name);
    EXPECT_EQ(dir.items[i].localHeaderOffset, written[i].localHeaderOffset);
    EXPECT_EQ(dir.items[i].crc32, written[i].crc32);
  }
}

TEST(CentralDirectory, OpenFailures) {
  MemoryStream garbage(std::vector<std::uint8_t>(5000, 0x55));
  // A stream of 0x55 bytes and an empty stream fail with the same native error, 35.
  EXPECT_EQ(NativeErrorOf(garbage), 35);
  MemoryStream empty;
  EXPECT_EQ(NativeErrorOf(empty), 35);

  // A volume set without end record cannot be rebuilt.
  MemoryStream cut;
  WriteEntries(cut, SampleEntries());
  // Entries without a directory or end record give 44 when a volume set is expected. As a single
  // file, the four entries are rebuilt.
  EXPECT_EQ(NativeErrorOf(cut, {.multiVolume = true}), 44);
  EXPECT_EQ(ReadArchiveDirectory(cut).items.size(), 4u);

  // A Zip64 locator that leads nowhere.
  MemoryStream lost;
  TArcZip64Locator locator;
  // The locator sits at 100, behind a run of 'p' bytes, and names offset 3 inside that run.
  locator.zip64EndOffset = 3;
  lost.Write(std::string(100, 'p').data(), 100);
  lost.Write(locator.Serialize().data(), 20);
  lost.Write(TArcEndRecord().Serialize().data(), 22);
  EXPECT_EQ(NativeErrorOf(lost), 40);
  // An offset of 2^30 lies far beyond the stream's end and fails with the same 40.
  locator.zip64EndOffset = 1u << 30;
  lost.Seek(100);
  lost.Write(locator.Serialize().data(), 20);
  EXPECT_EQ(NativeErrorOf(lost), 40);
}

TEST(CentralDirectory, DamagedDirectoryFailsOrIsRebuiltOnRequest) {
  MemoryStream stream;
  WriteArchive(stream, SampleEntries());
  // One more entry than the directory holds.
  const std::uint64_t end = stream.Size() - 22;
  // Byte 10 of the end record is set to 5, one more than the four entries written.
  stream.Data()[end + 10] = 5;
  EXPECT_EQ(NativeErrorOf(stream), 48);
  // With recoverDamaged, the same archive is rebuilt with its four entries instead of failing with
  // 48.
  ArchiveDirectory dir = ReadArchiveDirectory(stream, {.recoverDamaged = true});
  EXPECT_TRUE(dir.Recovered());
  EXPECT_EQ(dir.items.size(), 4u);

  // Zip64 end records, first whole, then with the locator pointing astray.
  MemoryStream large;
  WriteArchive(large, SampleEntries(), "big");
  RewriteWithZip64EndRecords(large);
  dir = ReadArchiveDirectory(large);
  EXPECT_FALSE(dir.Recovered());
  EXPECT_EQ(dir.items.size(), 4u);
  EXPECT_EQ(dir.comment, "big");
  // The locator starts 45 bytes before the end: the 3-byte comment "big", the 22-byte end record
  // and the 20-byte locator itself.
  const std::uint64_t locator = large.Size() - 3 - 22 - 20;
  // Flipping a bit in byte 8 sends the locator astray. That fails with 40 unless recovery is asked
  // for.
  large.Data()[locator + 8] ^= 0x10;
  EXPECT_EQ(NativeErrorOf(large), 40);
  EXPECT_EQ(ReadArchiveDirectory(large, {.recoverDamaged = true}).items.size(), 4u);
}

TEST(CentralDirectory, Zip64RecordsDecision) {
  struct Case {
    const char* what;
    DirectoryFigures f;
    std::uint64_t after;
    bool zip64;
  } cases[] = {
      {"small", {4, 300, 1000, 0, 0}, 1300, false},
      {"position just below", {4, 300, 0xFFFFFFFE - 300, 0, 0}, 0xFFFFFFFE, false},
      {"position at 0xFFFFFFFF", {4, 300, 0xFFFFFFFF - 300, 0, 0}, 0xFFFFFFFF, true},
      {"65,534 entries", {65534, 65534 * 46, 0, 0, 0}, 65534 * 46, false},
      {"65,535 entries", {65535, 65535 * 46, 0, 0, 0}, 65535 * 46, true},
      {"last volume 65,535", {4, 300, 0, 3, 65535}, 300, true},
      {"directory volume 65,535", {4, 300, 0, 65535, 65535}, 300, true},
      {"last volume 65,534", {4, 300, 0, 3, 65534}, 300, false},
  };
  for (const auto& c : cases) EXPECT_EQ(NeedsZip64EndRecords(c.f, c.after), c.zip64) << c.what;

  // Every field too large for the classic end record is set to all ones, in 16 or 32 bits as the
  // field holds.
  TArcEndRecord e = MakeEndRecord({70000, 0x1'0000'0000, 0x1'0000'0001, 65535, 70000}, 0, ArcMode::Native);
  EXPECT_EQ(e.totalEntries, 0xFFFF);
  EXPECT_EQ(e.entriesThisVolume, 0xFFFF);
  EXPECT_EQ(e.directorySize, 0xFFFFFFFFu);
  EXPECT_EQ(e.directoryOffset, 0xFFFFFFFFu);
  EXPECT_EQ(e.thisVolume, 0xFFFF);
  EXPECT_EQ(e.directoryVolume, 0xFFFF);
}

TEST(CentralDirectory, ArchivePastFourGibibytes) {
  // The first 4 GiB are zeros that take no memory; one entry sits behind them.
  const std::uint64_t base = 0x1'0000'0000;
  // The stream begins at 4 GiB, so the single entry's local header sits at offset 2^32 without
  // that much memory in use.
  ShiftedStream stream(base);
  TArcDirArray written = WriteEntries(stream, {{"far/away.bin", std::string(64, 'f')}});
  ASSERT_EQ(written[0].localHeaderOffset, base);
  // An offset past 4 GiB gives the entry the Zip64 version and makes the writer add Zip64 end
  // records.
  EXPECT_EQ(written[0].versionNeeded, VersionNativeZip64);
  DirectoryWriteResult w = WriteCentralDirectory(stream, written, "far");
  EXPECT_TRUE(w.zip64Records);

  auto end = FindEndRecord(stream);
  ASSERT_TRUE(end);
  ASSERT_TRUE(end->zip64End);
  EXPECT_EQ(end->record.directoryOffset, 0xFFFFFFFFu);
  // The locator points 76 bytes before the end record: past its own 20 bytes and the 56-byte Zip64
  // end record in front of it.
  EXPECT_EQ(end->locator->zip64EndOffset, end->position - 76);
  // Figures() takes the full offset from the Zip64 record, not the clamped 0xFFFFFFFF in the
  // classic one.
  EXPECT_EQ(end->Figures().directoryOffset, w.figures.directoryOffset);

  ArchiveDirectory dir = ReadArchiveDirectory(stream);
  ASSERT_EQ(dir.items.size(), 1u);
  ExpectSameRecord(dir.items[0], written[0]);
  EXPECT_TRUE(dir.items[0].zip64);
  EXPECT_EQ(dir.prefix, 0u);
}

TEST(CentralDirectory, SeventyThousandEntries) {
  TArcDirArray written(70000);
  for (std::size_t i = 0; i < written.size(); ++i) {
    written[i].name = std::to_string(i);
    written[i].name.insert(0, 1, 'f');
    // The multiplication gives the entries CRCs that differ from one another.
    written[i].crc32 = std::uint32_t(i * 2654435761u);
    written[i].compressedSize = 50 + i;
    written[i].localHeaderOffset = i * 100;
  }
  MemoryStream stream;
  DirectoryWriteResult w = WriteCentralDirectory(stream, written, "many");
  // 70,000 entries are more than 65,535, so Zip64 records are needed.
  EXPECT_TRUE(w.zip64Records);

  auto end = FindEndRecord(stream);
  ASSERT_TRUE(end && end->zip64End);
  EXPECT_EQ(end->record.totalEntries, 0xFFFF);
  EXPECT_EQ(end->zip64End->totalEntries, 70000u);

  ArchiveDirectory dir = ReadArchiveDirectory(stream);
  ASSERT_EQ(dir.items.size(), written.size());
  // Every 997th entry and the last one are compared.
  for (std::size_t i = 0; i < written.size(); i += 997) ExpectSameRecord(dir.items[i], written[i]);
  ExpectSameRecord(dir.items.back(), written.back());
}

TEST(CentralDirectory, DirectoryAcrossVolumes) {
  TArcDirArray written(12);
  for (std::size_t i = 0; i < written.size(); ++i) {
    written[i].name = "volume/entry" + std::to_string(i) + ".dat";
    // Entries 0 to 3 start on volume 0, entries 4 to 7 on volume 1, and entries 8 to 11 on volume
    // 2.
    written[i].diskNumberStart = std::uint32_t(i / 4);
    written[i].localHeaderOffset = i * 10;
  }
  MemoryVolumeSet set(200);
  // Volumes hold 200 bytes, so the directory written after these 150 bytes spills over several
  // volumes.
  set.Write(std::string(150, 'd').data(), 150);  // entry data in front of the directory
  DirectoryWriteResult w = WriteCentralDirectory(set, written, "set", ArcMode::Native, &set);
  auto& volumes = set.Volumes();
  ASSERT_GT(volumes.size(), 3u);
  EXPECT_EQ(w.figures.lastVolume, volumes.size() - 1);
  // Every volume but the last must stay within the 200-byte limit.
  for (std::size_t v = 0; v + 1 < volumes.size(); ++v) EXPECT_LE(volumes[v].Size(), 200u) << v;

  // The end record is found in the last volume alone, and it names that volume as its own.
  auto end = FindEndRecord(volumes.back());
  ASSERT_TRUE(end);
  EXPECT_EQ(end->record.thisVolume, volumes.size() - 1);
  EXPECT_EQ(end->record.directoryVolume, w.figures.directoryVolume);

  // Given the set, the reader asks it for earlier volumes to read the directory parts held there.
  ArchiveDirectory dir = ReadArchiveDirectory(volumes.back(), {.multiVolume = true, .volumes = &set});
  ASSERT_EQ(dir.items.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) ExpectSameRecord(dir.items[i], written[i]);
  EXPECT_GT(set.requests, 0);

  // Without the set, the other volumes cannot be reached, and opening fails with 44.
  EXPECT_EQ(NativeErrorOf(volumes.back(), {.multiVolume = true}), 44);
}

}  // namespace
