// The image's tree: what InsertFile, ForceFolder and FindFolder do with the
// files and folders they are given, and the names they give them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "DebugMessages.h"
#include "disc/IsoImage.h"
#include "disc/IsoNames.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using disc::InsertOutcome;
using disc::IsoImage;
using testing_support::TempDir;
using testing_support::WriteWhole;

using iso_test::Messages;

// Searches folder dir's list of indexes into Entries() for the long name. A miss fails the test
// and returns a shared default entry, so the caller's checks still run.
const disc::IsoEntry& EntryNamed(const IsoImage& image, int dir, const std::string& longName) {
  for (int i : image.Directories()[std::size_t(dir)].entries)
    if (image.Entries()[std::size_t(i)].longName == longName) return image.Entries()[std::size_t(i)];
  ADD_FAILURE() << "no entry " << longName;
  static disc::IsoEntry none;
  return none;
}

TEST(IsoTree, InsertFileAnswersByDestinationAndSource) {
  TempDir dir;
  WriteWhole(dir / "a.txt", "abc");
  IsoImage image;
  Messages messages;
  messages.Attach(image);

  // A destination folder that does not exist returns 0, sets invalidDestination and sends one
  // message paired with the number 4.
  EXPECT_EQ(0, image.InsertFile("/missing", dir / "a.txt"));
  EXPECT_EQ(InsertOutcome::invalidDestination, image.LastOutcome());
  ASSERT_EQ(1u, messages.seen.size());
  EXPECT_EQ("INVALID DESTINATION PATH", messages.seen[0].first);
  EXPECT_EQ(4, messages.seen[0].second);

  // A missing source and a source that is a folder both return 255 and add nothing.
  EXPECT_EQ(255, image.InsertFile("/", dir / "nothing.txt"));
  EXPECT_EQ(255, image.InsertFile("/", dir.path())) << "a folder is not a file";
  EXPECT_EQ(0, image.FileCount());

  EXPECT_EQ(1, image.InsertFile("/", dir / "a.txt"));
  EXPECT_EQ(1, image.FileCount());
  EXPECT_EQ(0, image.DirectoryCount());
  // Three bytes still take one whole 2048-byte sector of new data.
  EXPECT_EQ(2048u, image.NewDataSize());
  const auto& e = image.Entries()[0];
  EXPECT_EQ("a.txt", e.longName);
  EXPECT_EQ("A.TXT", e.shortName);
  EXPECT_EQ(3u, e.size);
  EXPECT_FALSE(e.imported);
  EXPECT_EQ(dir / "a.txt", e.sourcePath);
}

TEST(IsoTree, ASecondFileOfTheSameNameIsDeclinedUnlessReplaceFile) {
  TempDir dir;
  // 5000 bytes round up to three sectors (6144). The second name differs only in case, so it is
  // taken as the same entry.
  WriteWhole(dir / "one/Report.TXT", std::string(5000, 'a'));
  WriteWhole(dir / "two/report.txt", "b");
  IsoImage image;
  ASSERT_EQ(1, image.InsertFile("/", dir / "one/Report.TXT"));
  EXPECT_EQ(1, image.InsertFile("/", dir / "two/report.txt")) << "declined, but still 1";
  EXPECT_EQ(InsertOutcome::alreadyThere, image.LastOutcome());
  EXPECT_EQ(1, image.FileCount());
  EXPECT_EQ(dir / "one/Report.TXT", image.Entries()[0].sourcePath);
  EXPECT_EQ(3u * 2048, image.NewDataSize());

  image.ReplaceFile = true;
  // With ReplaceFile set, the entry keeps its place and takes the new source. New data drops from
  // 6144 to 2048, since the 1-byte file takes one sector.
  EXPECT_EQ(1, image.InsertFile("/", dir / "two/report.txt"));
  EXPECT_EQ(InsertOutcome::replaced, image.LastOutcome());
  EXPECT_EQ(1, image.FileCount());
  EXPECT_EQ(dir / "two/report.txt", image.Entries()[0].sourcePath);
  EXPECT_EQ(2048u, image.NewDataSize()) << "the old rounded size comes off the total";

  // A folder is never replaced by a file.
  ASSERT_GE(image.ForceFolder("/docs"), 0);
  WriteWhole(dir / "docs", "file named like the folder");
  // Even with ReplaceFile still set, a file named like an existing folder is declined, and the
  // folder stays.
  EXPECT_EQ(1, image.InsertFile("/", dir / "docs"));
  EXPECT_EQ(InsertOutcome::alreadyThere, image.LastOutcome());
  EXPECT_TRUE(EntryNamed(image, 0, "docs").IsFolder());
}

TEST(IsoTree, LongNamesAreSkippedUnlessOnAddFileClearsSkip) {
  TempDir dir;
  const std::string fits(99, 'n'), tooLong(104, 'n'), veryLong(110, 'n');
  WriteWhole(dir / (fits + ".txt"), "x");      // 103 characters
  WriteWhole(dir / (tooLong + ".txt"), "x");   // 108
  WriteWhole(dir / (veryLong + ".txt"), "x");  // 114
  IsoImage image;
  std::vector<bool> presets;
  // Records the skip flag each request arrives with, leaving it unchanged: names of 108 and 114
  // characters arrive marked to skip, and 103 does not.
  image.OnAddFile = [&](disc::AddFileRequest& r) { presets.push_back(r.skip); };
  image.InsertFile("/", dir / (fits + ".txt"));
  EXPECT_EQ(InsertOutcome::added, image.LastOutcome());
  image.InsertFile("/", dir / (tooLong + ".txt"));
  EXPECT_EQ(InsertOutcome::skipped, image.LastOutcome());
  image.InsertFile("/", dir / (veryLong + ".txt"));
  EXPECT_EQ(InsertOutcome::skipped, image.LastOutcome());
  EXPECT_EQ((std::vector<bool>{false, true, true}), presets);

  // Clearing Skip cannot put a name on the disc that readers would cut;
  // renaming it can.
  image.OnAddFile = [](disc::AddFileRequest& r) { r.skip = false; };
  image.InsertFile("/", dir / (veryLong + ".txt"));
  EXPECT_EQ(InsertOutcome::nameTooLong, image.LastOutcome());
  image.OnAddFile = [](disc::AddFileRequest& r) {
    r.skip = false;
    r.longName = "renamed.txt";
    // 86400 * 365 = 31536000 seconds, one 365-day year, which the entry keeps as its date.
    r.dateTime = 86400 * 365;
  };
  image.InsertFile("/", dir / (veryLong + ".txt"));
  EXPECT_EQ(InsertOutcome::added, image.LastOutcome());
  const auto& e = EntryNamed(image, 0, "renamed.txt");
  EXPECT_EQ(86400 * 365, e.date.seconds);
  // The 103-character file and the renamed one; the skipped and refused attempts added nothing.
  EXPECT_EQ(2, image.FileCount());
}

TEST(IsoTree, KeepPathMakesTheSourceFoldersInTheImage) {
  TempDir dir;
  WriteWhole(dir / "deep/er/f.bin", "z");
  IsoImage image;
  // With the third argument true, the destination is ignored and the source's folders are made in
  // the image. A missing source returns 255 before any folder is made.
  EXPECT_EQ(255, image.InsertFile("/ignored", dir / "deep/er/none", true));
  EXPECT_EQ(0, image.DirectoryCount()) << "no folders for a file that is not there";
  EXPECT_EQ(1, image.InsertFile("/ignored", dir / "deep/er/f.bin", true));
  // The folder made from the source is then found by that source folder's own path.
  const int folder = image.FindFolder(dir / "deep/er");
  ASSERT_GE(folder, 0);
  EXPECT_EQ("f.bin", image.Entries()[std::size_t(image.Directories()[std::size_t(folder)].entries[0])].longName);
}

TEST(IsoTree, FoldersAreFoundWithoutRegardToCaseAndMadeLevelByLevel) {
  IsoImage image;
  // Makes /a, /a/B and /a/B/c one level at a time. The root, index 0, is not counted by
  // DirectoryCount, which was 0 with only a file present.
  const int c = image.ForceFolder("/a/B/c");
  ASSERT_GE(c, 0);
  EXPECT_EQ(3, image.DirectoryCount());
  EXPECT_EQ(3, image.FileCount()) << "each folder has an entry in its parent";
  // Lookup ignores case, a trailing slash and a missing leading slash. Both "/" and "" give the
  // root, and ".." is not resolved.
  EXPECT_EQ(c, image.FindFolder("/A/b/C/"));
  EXPECT_EQ(c, image.FindFolder("a/b/c"));
  EXPECT_EQ(0, image.FindFolder("/"));
  EXPECT_EQ(0, image.FindFolder(""));
  EXPECT_EQ(-1, image.FindFolder("/a/x"));
  EXPECT_EQ(-1, image.FindFolder("/a/../a"));
  const auto& d = image.Directories()[std::size_t(c)];
  // The stored path is upper-cased while longName keeps its case. Levels count the root as 1, so c
  // is at level 4.
  EXPECT_EQ("/A/B/C", d.path);
  EXPECT_EQ(4, d.level);
  EXPECT_EQ("c", d.longName);
  // Forcing an existing path, in any case, returns its index and adds nothing.
  EXPECT_EQ(c, image.ForceFolder("/A/B/C"));
  EXPECT_EQ(3, image.DirectoryCount());
  const auto& root = image.Directories()[0];
  EXPECT_EQ("CD_ROOT", root.shortName);
  EXPECT_EQ("CD Root Directory", root.longName);
  EXPECT_EQ("/", root.path);
}

TEST(IsoTree, CapacitiesAreKeptWithTheirMessages) {
  TempDir dir;
  for (const char* n : {"1", "2", "3"}) WriteWhole(dir / n, n);
  IsoImage image;
  Messages messages;
  messages.Attach(image);
  // The root counts as one of the two directories.
  image.ClearImage(2, 2);  // two entries; the root and one folder
  EXPECT_GE(image.ForceFolder("/f"), 0);
  // /g would be a third directory, so it gets -1 and the first message.
  EXPECT_EQ(-1, image.ForceFolder("/g"));
  EXPECT_EQ(1, image.InsertFile("/", dir / "1"));
  EXPECT_EQ(InsertOutcome::added, image.LastOutcome());
  // The folder /f already holds one entry and file 1 the other, so file 2 finds the table full,
  // yet InsertFile still returns 1.
  EXPECT_EQ(1, image.InsertFile("/", dir / "2"));
  EXPECT_EQ(InsertOutcome::full, image.LastOutcome());
  // The count includes the folder's entry.
  EXPECT_EQ(2, image.FileCount());
  ASSERT_EQ(2u, messages.seen.size());
  EXPECT_EQ(">>> MAXIMUM DIRECTORIES CAN BE 2", messages.seen[0].first);
  EXPECT_EQ(3, messages.seen[0].second);
  EXPECT_EQ("MAXIMUM FILES CAN BE 2", messages.seen[1].first);
  EXPECT_EQ(3, messages.seen[1].second);

  // With no arguments, ClearImage empties the tree and the new-data total.
  image.ClearImage();
  EXPECT_EQ(0, image.FileCount());
  EXPECT_EQ(0, image.DirectoryCount());
  EXPECT_EQ(0u, image.NewDataSize());
}

TEST(IsoTree, FilesOfFourGigabytesOrMoreAreRefusedWithAMessage) {
  TempDir dir;
  // Exactly 4 GiB (4294967296 bytes) and one byte less.
  for (auto [name, size] : {std::pair{"big", 4ull << 30}, std::pair{"largest", (4ull << 30) - 1}}) {
    const int fd = ::open((dir / name).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ::ftruncate(fd, off_t(size)));  // sparse: no space is used
    ::close(fd);
  }
  IsoImage image;
  Messages messages;
  messages.Attach(image);
  // A refused file also returns 1, so only LastOutcome and the message tell it apart; the message
  // ends with the source path.
  EXPECT_EQ(1, image.InsertFile("/", dir / "big"));
  EXPECT_EQ(InsertOutcome::tooLarge, image.LastOutcome());
  ASSERT_EQ(1u, messages.seen.size());
  EXPECT_EQ("FILE TOO LARGE FOR THE DISC IMAGE (4 GB OR MORE): " + dir / "big", messages.seen[0].first);
  EXPECT_EQ(1, image.InsertFile("/", dir / "largest"));
  EXPECT_EQ(InsertOutcome::added, image.LastOutcome());
  // Only the smaller file is in the tree.
  EXPECT_EQ(1, image.FileCount());
}

// Short names: level 1 identifiers of d-characters, never two alike in a
// folder whatever the long names.
TEST(IsoTree, ShortNamesAreLevelOneAndUniqueInTheirFolder) {
  struct Case {
    const char* longName;
    const char* shortName;
  };
  // Shortening rules: each base is cut to eight d-characters and each extension to three,
  // upper-cased, with every other character turned into "_". "Report.Txt.bak" keeps the last dot
  // as the extension and turns the first into "_". "README" has no extension but keeps the dot,
  // and ".bashrc" has an empty base, written "_". Clashes with VERY_LON.DAT cut the base to six
  // and append _1, _2, _3 in insertion order; even the long name VERY_LON.DAT gets a suffix.
  const std::vector<Case> cases = {
      {"report.txt", "REPORT.TXT"},
      {"Report.Txt.bak", "REPORT_T.BAK"},
      {"README", "README."},
      {".bashrc", "_.BAS"},
      {"Ünïcode name.html", "_N_CODE_.HTM"},
      {"very-long-name.data", "VERY_LON.DAT"},
      {"very-long-nameX.data", "VERY_L_1.DAT"},
      {"VERY_LON.DAT", "VERY_L_2.DAT"},
      {"very long name 3.dat", "VERY_L_3.DAT"},
  };
  TempDir dir;
  IsoImage image;
  // Inserted in order into the root, so Entries()[i] belongs to cases[i].
  for (const auto& c : cases) {
    WriteWhole(dir / c.longName, "x");
    ASSERT_EQ(1, image.InsertFile("/", dir / c.longName)) << c.longName;
  }
  ASSERT_EQ(int(cases.size()), image.FileCount());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].shortName, image.Entries()[i].shortName) << cases[i].longName;
    EXPECT_EQ(cases[i].longName, image.Entries()[i].longName);
  }
  // Folders: eight d-characters, no extension, unique beside the files.
  EXPECT_GE(image.ForceFolder("/my documents"), 0);
  EXPECT_GE(image.ForceFolder("/My-Documents"), 0);
  // The same clash rule as for files: MY_DOCUM is taken, so the second folder becomes MY_DOC_1.
  EXPECT_EQ("MY_DOCUM", image.Directories()[1].shortName);
  EXPECT_EQ("MY_DOC_1", image.Directories()[2].shortName);
}

TEST(IsoTree, JolietNamesKeepWhatUcs2CanHold) {
  // Characters UCS-2 can hold stay as they are; the reserved characters : ; * ? and the backslash,
  // and the control byte, each become "_".
  EXPECT_EQ("Ünïcödé €.txt", disc::JolietName("Ünïcödé €.txt"));
  EXPECT_EQ("a_b_c_d_e_f_", disc::JolietName("a:b;c*d?e\\f\x01"));
  // A four-byte UTF-8 sequence, beyond UCS-2, becomes a single "_", as does a byte that starts no
  // valid sequence.
  EXPECT_EQ("emoji _", disc::JolietName("emoji \xF0\x9F\x98\x80"));
  EXPECT_EQ("bad _ byte", disc::JolietName("bad \xFF byte"));
}

}  // namespace
