// Damaged and hostile archives end in a directory or in the engine's
// exception: never a crash, a hang or a runaway allocation.

#include <gtest/gtest.h>

#include "ArchiveTestSupport.h"
#include "archive/ArchiveDirectory.h"
#include "archive/EArcException.h"
#include "archive/NameCipher.h"

using namespace archive;
using namespace archive_test;

namespace {

// Opens the bytes both ways the engine does; anything but a directory or
// EArcException fails the test.
void OpenSomehow(const std::vector<std::uint8_t>& bytes, const std::string& what) {
  for (bool recover : {false, true}) {
    SCOPED_TRACE(recover ? "recovering" : "strict");
    MemoryStream stream(bytes);
    try {
      ArchiveDirectory dir = ReadArchiveDirectory(stream, {.recoverDamaged = recover});
      for (const TDirItem& item : dir.items) ASSERT_LE(item.name.size(), MaxCentralNameLength) << what;
    } catch (const EArcException&) {
    } catch (const std::exception& e) {
      ADD_FAILURE() << what << ": " << e.what();
    }
  }
}

std::vector<std::uint8_t> SmallArchive(bool zip64) {
  MemoryStream stream;
  TArcDirArray items = WriteEntries(stream, SampleEntries());
  items[1].extraBlocks = {{0x5455, {1, 2, 3}}};
  if (zip64) items[2].localHeaderOffset = 0x1'0000'0000;  // gives the record a Zip64 block
  WriteCentralDirectory(stream, items, "a comment");
  if (zip64) RewriteWithZip64EndRecords(stream);
  return stream.Data();
}

TEST(DirectoryRobustness, EveryTruncationAndByteFlip) {
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64 ? "Zip64 end records" : "plain end record");
    const std::vector<std::uint8_t> good = SmallArchive(zip64);
    for (std::size_t cut = 0; cut < good.size(); ++cut)
      OpenSomehow({good.begin(), good.begin() + std::ptrdiff_t(cut)}, "cut " + std::to_string(cut));
    for (std::size_t at = 0; at < good.size(); ++at) {
      for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
        std::vector<std::uint8_t> bad = good;
        bad[at] ^= mask;
        OpenSomehow(bad, "flip at " + std::to_string(at));
      }
    }
  }
}

TEST(DirectoryRobustness, HostileCountsFailWithoutAllocating) {
  // A Zip64 end record that claims 2^60 entries in a directory of 2^62 bytes.
  TArcZip64EndRecord z;
  z.totalEntries = z.entriesThisVolume = 1ull << 60;
  z.directorySize = 1ull << 62;
  TArcZip64Locator l;
  l.zip64EndOffset = 0;
  MemoryStream stream;
  stream.Write(z.Serialize().data(), z.Size);
  stream.Write(l.Serialize().data(), l.Size);
  TArcEndRecord e;
  e.totalEntries = e.entriesThisVolume = 0xFFFF;
  stream.Write(e.Serialize().data(), e.Size);
  try {
    ReadArchiveDirectory(stream);
    ADD_FAILURE() << "opened";
  } catch (const EArcException& x) {
    EXPECT_EQ(x.NativeError(), 48);
  }

  // The same claim within a plausible size: every record must be there.
  z.directorySize = 46 * 1000;
  stream.Seek(0);
  stream.Write(z.Serialize().data(), z.Size);
  try {
    ReadArchiveDirectory(stream);
    ADD_FAILURE() << "opened";
  } catch (const EArcException& x) {
    EXPECT_EQ(x.NativeError(), 48);
  }
}

}  // namespace
