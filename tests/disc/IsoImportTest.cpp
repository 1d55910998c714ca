// A second session that imports the first: the new tree shows the old
// files at their old sectors beside the new ones, and readers see both.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "DebugMessages.h"
#include "FileMedium.h"
#include "IsoReader.h"
#include "ToolRun.h"
#include "disc/IsoImage.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using disc::IsoImage;
using iso_test::FileMedium;
using testing_support::ReadTree;
using testing_support::TempDir;
using testing_support::WriteWhole;

using iso_test::Messages;

// Writes one session of the files (image path -> source) onto the medium.
void WriteSession(FileMedium& medium, const std::map<std::string, std::string>& files, Messages* messages = nullptr,
                  bool joliet = true, std::int16_t import = -1) {
  // The medium is set before ComputeLayout, so the session start and any import come from it. With
  // the default import of -1 on a blank medium nothing is imported, as the blank-disc case of
  // FailuresAreReportedAndImportNothing shows.
  IsoImage image;
  if (messages) messages->Attach(image);
  image.SetMedium(&medium);
  image.WritePostGap = false;
  image.JolietFileSystem = joliet;
  image.SessionToImport = import;
  for (const auto& [at, source] : files) {
    const std::string folder = std::filesystem::path(at).parent_path().string();
    ASSERT_GE(image.ForceFolder(folder), 0);
    ASSERT_EQ(1, image.InsertFile(folder, source));
  }
  // BuildHeader must follow a successful layout. medium.Write then writes the session at
  // Layout().sessionStart and records it in medium.sessions only if writing succeeded.
  ASSERT_TRUE(image.ComputeLayout(false, "/", true));
  image.BuildHeader();
  ASSERT_EQ("", medium.Write(image));
}

// FindFolder gives the folder's index, and that directory's entry indices are scanned for an
// exact, case-sensitive longName match. The pointer refers into Entries(), so it is valid only
// while the image's entries are not changed.
const disc::IsoEntry* Find(const IsoImage& image, const std::string& folder, const std::string& name) {
  const int dir = image.FindFolder(folder);
  if (dir < 0) return nullptr;
  for (int i : image.Directories()[std::size_t(dir)].entries)
    if (image.Entries()[std::size_t(i)].longName == name) return &image.Entries()[std::size_t(i)];
  return nullptr;
}

TEST(IsoImport, TheSecondSessionShowsBothSessionsWithTheOldFilesInPlace) {
  TempDir dir;
  WriteWhole(dir / "one/a.txt", "first session");
  WriteWhole(dir / "one/b.bin", std::string(10000, 'b'));
  WriteWhole(dir / "one/.hidden", "h");
  WriteWhole(dir / "two/c.txt", "second session");
  WriteWhole(dir / "two/d.txt", "also second");
  FileMedium medium(dir / "disc.img");
  WriteSession(
      medium,
      {{"/a.txt", dir / "one/a.txt"}, {"/sub/b.bin", dir / "one/b.bin"}, {"/sub/.hidden", dir / "one/.hidden"}});
  ASSERT_EQ(1u, medium.sessions.size());
  EXPECT_EQ(0u, medium.sessions[0].start);
  // A later session starts where the drive says: here a little after the first.
  medium.nextWritable = medium.sessions[0].sectors + 11;
  const iso_test::Image first(dir / "disc.img");
  std::map<std::string, iso_test::Record> old;
  // Walking the first session's Joliet descriptor records each file's extent and size under paths
  // such as "/sub/b.bin". The imported entries are compared with these records below.
  for (const auto& it : iso_test::Walk(first, first.Descriptors()[1], true)) old[it.path] = it.record;

  IsoImage image;
  Messages messages;
  messages.Attach(image);
  image.SetMedium(&medium);
  image.WritePostGap = false;
  image.SessionToImport = -1;
  ASSERT_GE(image.ForceFolder("/sub"), 0);  // the old folder's files join it
  ASSERT_EQ(1, image.InsertFile("/", dir / "two/c.txt"));
  ASSERT_EQ(1, image.InsertFile("/sub", dir / "two/d.txt"));
  ASSERT_TRUE(image.ComputeLayout(false, "/", true));
  // The import during ComputeLayout produces exactly one debug message, the banner of kind 1.
  ASSERT_EQ(1u, messages.seen.size());
  EXPECT_EQ(">>> IMPORTING SESSION # 1", messages.seen[0].first);
  EXPECT_EQ(1, messages.seen[0].second);
  EXPECT_EQ(*medium.nextWritable, image.Layout().sessionStart);
  EXPECT_EQ(1, image.DirectoryCount());
  EXPECT_EQ(6, image.FileCount());
  for (auto [folder, name] : {std::pair{"/", "a.txt"}, std::pair{"/sub", "b.bin"}, std::pair{"/sub", ".hidden"}}) {
    const auto* e = Find(image, folder, name);
    ASSERT_NE(nullptr, e) << name;
    EXPECT_TRUE(e->imported) << name;
    // Folder "/" becomes "" so that the key is "/a.txt" and not "//a.txt".
    const auto& rec = old[std::string(folder == std::string("/") ? "" : folder) + "/" + name];
    EXPECT_EQ(rec.extent, e->extent) << name << " keeps its sector";
    EXPECT_EQ(rec.size, e->size) << name;
  }
  // Bit 0x02 of the imported entry's attributes is still set for .hidden.
  EXPECT_TRUE(Find(image, "/sub", ".hidden")->attributes & 0x02) << "hidden stays hidden";
  EXPECT_FALSE(Find(image, "/", "c.txt")->imported);
  // Only c.txt and d.txt need new sectors, one each: 2 × 2048 = 4096. The imported files keep the
  // sectors of the first session.
  EXPECT_EQ(2u * 2048, image.NewDataSize()) << "imported files add no new data";

  // Importing the same session again adds nothing.
  image.ImportPreviousSession(-1, 0);
  // The second import finds every entry already present, so both counts stay as they were.
  EXPECT_EQ(6, image.FileCount());
  EXPECT_EQ(1, image.DirectoryCount());

  image.BuildHeader();
  ASSERT_EQ("", medium.Write(image));
  const std::uint32_t s = image.Layout().sessionStart;
  EXPECT_EQ(image.Layout().jolietDirectories + 2, image.Layout().firstFileSector)
      << "past LBA 150 the first file follows the directories";

  // Our reader, from the new session's descriptors.
  const iso_test::Image second(dir / "disc.img", s);
  const auto d = second.Descriptors();
  ASSERT_EQ(3u, d.size());
  for (bool joliet : {false, true}) {
    std::map<std::string, std::string> data;
    for (const auto& it : iso_test::Walk(second, d[joliet ? 1 : 0], joliet)) {
      if (it.record.IsFolder()) continue;
      std::string bytes;
      // Whole sectors are read from the extent and then trimmed to the size. For b.bin's 10 000
      // bytes, k runs from 0 to 4: five sectors, 10 240 bytes, cut to 10 000.
      for (std::uint32_t k = 0; k * 2048 < it.record.size; ++k)
        bytes.append(reinterpret_cast<const char*>(second.Sector(it.record.extent + k)), 2048);
      bytes.resize(it.record.size);
      data[it.path] = bytes;
    }
    // In the ISO tree, names are uppercased and ".hidden" becomes "_.HID", for the imported files
    // just as for the new ones.
    const std::map<std::string, std::string> expected =
        joliet ? std::map<std::string, std::string>{{"/a.txt", "first session"},
                                                    {"/c.txt", "second session"},
                                                    {"/sub/b.bin", std::string(10000, 'b')},
                                                    {"/sub/.hidden", "h"},
                                                    {"/sub/d.txt", "also second"}}
               : std::map<std::string, std::string>{{"/A.TXT", "first session"},
                                                    {"/C.TXT", "second session"},
                                                    {"/SUB/B.BIN", std::string(10000, 'b')},
                                                    {"/SUB/_.HID", "h"},
                                                    {"/SUB/D.TXT", "also second"}};
    EXPECT_EQ(expected, data) << (joliet ? "Joliet" : "ISO");
  }

  // And xorriso, loading the second session.
  if (!iso_test::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is not installed (./test installs it)";
  // -load sbsector with s makes xorriso read the tree that starts at the second session.
  const auto listed =
      iso_test::RunTool({"xorriso", "-abort_on", "NEVER", "-return_with", "WARNING", "32", "-load", "sbsector",
                         std::to_string(s), "-indev", dir / "disc.img", "-find", "/", "-exec", "lsdl"});
  EXPECT_EQ(0, listed.code) << listed.output;
  const auto extracted = iso_test::RunTool({"xorriso", "-abort_on", "NEVER", "-return_with", "WARNING", "32", "-load",
                                            "sbsector", std::to_string(s), "-osirrox", "on", "-indev", dir / "disc.img",
                                            "-extract", "/", dir / "out"});
  EXPECT_EQ(0, extracted.code) << extracted.output;
  EXPECT_EQ((testing_support::FileTree{{"a.txt", "first session"},
                                       {"c.txt", "second session"},
                                       {"sub/b.bin", std::string(10000, 'b')},
                                       {"sub/.hidden", "h"},
                                       {"sub/d.txt", "also second"}}),
            ReadTree(dir / "out"));
  iso_test::RunTool({"chmod", "-R", "u+w", dir.path()});
}

TEST(IsoImport, WithoutJolietTheEightBitNamesAreTaken) {
  TempDir dir;
  WriteWhole(dir / "Report.txt", "r");
  FileMedium medium(dir / "disc.img");
  // Joliet is turned off, so only ISO names exist to import. "Folder One" is found as "FOLDER_O"
  // and "Report.txt" as "REPORT.TXT".
  WriteSession(medium, {{"/Folder One/Report.txt", dir / "Report.txt"}}, nullptr, false);
  IsoImage image;
  image.SetMedium(&medium);
  // ImportPreviousSession is called directly, with no ComputeLayout, and it imports the last
  // session.
  image.ImportPreviousSession(-1, 0);
  const auto* e = Find(image, "/FOLDER_O", "REPORT.TXT");
  ASSERT_NE(nullptr, e);
  EXPECT_TRUE(e->imported);
  EXPECT_EQ(1u, e->size);
}

TEST(IsoImport, FailuresAreReportedAndImportNothing) {
  TempDir dir;
  WriteWhole(dir / "a", "a");
  struct Case {
    const char* what;
    int sessions;
    bool trackInfoFails;
    bool writeImage;
    std::vector<std::pair<std::string, int>> messages;
  };
  const std::vector<Case> cases = {
      {"a blank disc", 0, false, false, {}},
      {"an unreadable track",
       1,
       true,
       true,
       {{">>> IMPORTING SESSION # 1", 1}, {">>> ERROR IMPORTING SESSION # 1", 4}}},
      {"a session without descriptors",
       1,
       false,
       false,
       {{">>> IMPORTING SESSION # 1", 1}, {">>> ERROR IMPORTING SESSION 1 (ISO IMAGE NOT FOUND)", 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a zeroed image of 200 sectors and a new medium.
    WriteWhole(dir / "disc.img", std::string(200 * 2048, '\0'));
    FileMedium medium(dir / "disc.img");
    if (c.writeImage) WriteSession(medium, {{"/a", dir / "a"}});
    // resize only adds sessions of {0, 200} when fewer exist. In the unreadable-track case,
    // WriteSession has already recorded one session, so the count stays 1. In the descriptorless
    // case, a made-up session of zeroed sectors is added.
    medium.sessions.resize(std::size_t(c.sessions), {0, 200});
    medium.trackInfoFails = c.trackInfoFails;
    IsoImage image;
    Messages messages;
    messages.Attach(image);
    image.SetMedium(&medium);
    // A blank disc gives no message. Otherwise the banner of kind 1 comes first, then an error of
    // kind 4.
    image.ImportPreviousSession(5, 0);  // beyond the last: the last
    EXPECT_EQ(c.messages, messages.seen);
    // Whatever the failure, the image is left with no files.
    EXPECT_EQ(0, image.FileCount());
  }
}

TEST(IsoImport, OverlongIdentifiersAreReportedAndSkipped) {
  TempDir dir;
  WriteWhole(dir / "keep.txt", "k");
  FileMedium medium(dir / "disc.img");
  WriteSession(medium, {{"/keep.txt", dir / "keep.txt"}});
  // Put a record with a 216-byte Joliet identifier before keep.txt's.
  std::string bytes = testing_support::ReadWhole(dir / "disc.img");
  const iso_test::Image image1(dir / "disc.img");
  const std::uint32_t root = image1.Descriptors()[1].root.extent;
  std::string sector = bytes.substr(std::size_t(root) * 2048, 2048);
  const std::string keep = sector.substr(68, std::uint8_t(sector[68]));
  // Bytes 2 to 32 are copied from keep.txt's record, and byte 32 is then set to the identifier
  // length of 216. That is 108 two-byte characters with 'x' in the low byte: 33 + 216 = 249 bytes,
  // padded to the 250 set in byte 0.
  std::string longRecord(250, '\0');
  longRecord[0] = char(250);
  longRecord.replace(2, 31, keep.substr(2, 31));
  longRecord[32] = char(216);
  for (int i = 0; i < 108; ++i) longRecord[std::size_t(33 + 2 * i + 1)] = 'x';
  // The long record is placed at 68 and keep.txt's record moves right after it, to 318. The bytes
  // they replace in the sector are overwritten.
  sector.replace(68, longRecord.size() + keep.size(), longRecord + keep);
  bytes.replace(std::size_t(root) * 2048, 2048, sector);
  WriteWhole(dir / "disc.img", bytes);

  IsoImage image;
  Messages messages;
  messages.Attach(image);
  image.SetMedium(&medium);
  image.ImportPreviousSession(-1, 0);
  // Two messages arrive: the banner, and an error of kind 4 that quotes the 108-character name
  // after "\n\r". The long record is skipped, but keep.txt is still imported.
  ASSERT_EQ(2u, messages.seen.size());
  EXPECT_EQ("ERROR IMPORTING SESSION, FILE NAME LENGTH EXCEEDS 120 CHARS\n\r" + std::string(108, 'x'),
            messages.seen[1].first);
  EXPECT_EQ(4, messages.seen[1].second);
  EXPECT_EQ(1, image.FileCount());
  EXPECT_NE(nullptr, Find(image, "/", "keep.txt"));
}

}  // namespace
