// Reading files straight out of a disc image: the tree of the last session,
// each file read where it lies, and the images that cannot be read named
// as such.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "ToolRun.h"
#include "archive/ContainedFiles.h"
#include "disc/DiscImageFile.h"
#include "disc/IsoFiles.h"
#include "disc/IsoImage.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using testing_support::FileTree;
using testing_support::TempDir;

// Each byte comes from a Mersenne Twister seeded with seed, so the same size and seed always give
// the same string. That is why a test can rebuild its expected data by calling Noise again, as
// Noise(5000, 3) is later compared with what is read back.
std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = char(random());
  return s;
}

// Every file of tree in an image of our own, below its folders.
std::string OwnImage(const TempDir& dir, const FileTree& tree) {
  testing_support::WriteTree(dir / "src", tree);
  disc::IsoImage image;
  image.WritePostGap = false;
  for (const auto& [name, data] : tree) {
    // For "sub/deeper/x.txt" the folder is "/sub/deeper", and for a top-level name it is "/".
    // ForceFolder makes that folder exist before InsertFile puts the file into it.
    const std::string folder = std::filesystem::path("/" + name).parent_path().string();
    EXPECT_GE(image.ForceFolder(folder), 0);
    EXPECT_EQ(1, image.InsertFile(folder, dir / "src/" + name));
  }
  const std::string iso = dir / "own.iso";
  EXPECT_EQ("", disc::WriteImageFile(image, iso));
  return iso;
}

// Reads a file inside the image through the path the archive engine opens,
// in pieces of an odd size so reads cross sector boundaries.
std::string ReadInside(const std::string& path) {
  auto stream = archive::OpenContained(path);
  if (!stream) return "(not a path through an image)";
  std::string out;
  char buffer[3001];
  stream->Seek(0);
  while (std::size_t n = stream->Read(buffer, sizeof buffer)) out.append(buffer, n);
  return out;
}

void ExpectEveryFile(const std::string& iso, const FileTree& tree) {
  disc::ImageFileMedium medium(iso);
  // Each name of tree is looked up with a leading slash. It must be a file, not a folder, and its
  // recorded size must match. Its contents are then read again through the archive path rather
  // than through the tree.
  const disc::IsoTree read = disc::ReadIsoTree(medium, iso);
  for (const auto& [name, data] : tree) {
    SCOPED_TRACE(name);
    const disc::IsoFileEntry* e = read.Find("/" + name);
    ASSERT_NE(nullptr, e);
    EXPECT_FALSE(e->folder);
    EXPECT_EQ(data.size(), e->size);
    // Using == inside EXPECT_TRUE reports only a true or false result, so a mismatch does not
    // print the 150 000 bytes of noise.
    EXPECT_TRUE(ReadInside(iso + "/" + name) == data);
  }
}

// The tree covers a file of many sectors, a long name with spaces two folders deep, an empty file,
// and a file of exactly 2048 bytes that ends on a sector boundary.
const FileTree Tree{{"BACKUP-FULL-000001-HOST-13-12-2026-10-00-00.HKN", Noise(150'000, 1)},
                    {"sub/deeper/a long name with spaces.txt", "hello\n"},
                    {"sub/empty.bin", ""},
                    {"sub/Exactly-one-sector.bin", Noise(2048, 2)}};

class IsoFiles : public ::testing::Test {
 protected:
  void SetUp() override { disc::UseDiscImagePaths(); }
  TempDir dir;
};

TEST_F(IsoFiles, OurOwnImageGivesEveryFileByItsLongNameInAnyCase) {
  const std::string iso = OwnImage(dir, Tree);
  ExpectEveryFile(iso, Tree);
  disc::ImageFileMedium medium(iso);
  const auto tree = disc::ReadIsoTree(medium, iso);
  EXPECT_TRUE(tree.joliet);
  // The same entry is found under its uppercased path, so Find matches names without regard to
  // case.
  EXPECT_NE(nullptr, tree.Find("/SUB/DEEPER/A LONG NAME WITH SPACES.TXT"));
  EXPECT_TRUE(tree.Find("/sub")->folder);
  EXPECT_TRUE(archive::ArchiveFileExists(iso + "/sub/empty.bin"));
  EXPECT_FALSE(archive::ArchiveFileExists(iso + "/sub/none.bin"));
  EXPECT_FALSE(archive::ArchiveFileExists(iso + "/sub")) << "a folder is no file";
  // A path whose leading file is no image runs through no container.
  testing_support::WriteWhole(dir / "plain.txt", "text");
  EXPECT_FALSE(archive::IsContained(dir / "plain.txt/x.HKN"));
  EXPECT_TRUE(archive::IsContained(iso + "/x.HKN"));
}

TEST_F(IsoFiles, WithoutJolietTheIsoNamesAreRead) {
  const std::string iso = OwnImage(dir, {{"notes", "n"}, {"Data.bin", Noise(5000, 3)}});
  // Break the Joliet descriptor's escape sequence: readers then see ISO names only.
  {
    disc::ImageFileMedium medium(iso);
    std::uint8_t d[2048];
    // Descriptors begin at sector 16, and the loop looks from 17 up to 31 for the first of type 2.
    // If none is found, d keeps the last sector read, and the assertion after the loop fails.
    std::uint32_t lba = 17;
    for (; lba < 32; ++lba) {
      ASSERT_TRUE(medium.ReadSectors(lba, 1, d));
      if (d[0] == 2) break;
    }
    ASSERT_EQ(2, d[0]);
    const int fd = ::open(iso.c_str(), O_WRONLY);
    const std::uint8_t zero[3] = {};
    // Zeroes the three bytes at offset 88 of that descriptor. The layout test expects the Joliet
    // escape sequence at that offset, and the primary descriptor holds zeros there.
    ASSERT_EQ(3, ::pwrite(fd, zero, 3, off_t(lba) * 2048 + 88));
    ::close(fd);
  }
  disc::ImageFileMedium medium(iso);
  const auto tree = disc::ReadIsoTree(medium, iso);
  EXPECT_FALSE(tree.joliet);
  // The lowercase lookups that follow, "/notes" and "/data.bin", also succeed against these
  // uppercase ISO names.
  ASSERT_NE(nullptr, tree.Find("/NOTES")) << "\"NOTES.;1\" is read as NOTES";
  EXPECT_EQ(1u, tree.Find("/notes")->size);
  EXPECT_EQ(Noise(5000, 3), ReadInside(iso + "/data.bin"));
}

TEST_F(IsoFiles, AnImageMadeByXorrisoIsRead) {
  if (!iso_test::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is not installed (./test installs it)";
  testing_support::WriteTree(dir / "x", Tree);
  const std::string iso = dir / "x.iso";
  // The -J and -joliet-long options give the image a Joliet tree with the long names, so the same
  // Tree can be checked as for our own images.
  const auto made = iso_test::RunTool({"xorriso", "-as", "mkisofs", "-J", "-joliet-long", "-o", iso, dir / "x"});
  ASSERT_EQ(0, made.code) << made.output;
  ExpectEveryFile(iso, Tree);
}

TEST_F(IsoFiles, ImagesThatCannotBeReadSayWhy) {
  const std::string iso = OwnImage(dir, Tree);
  const auto full = testing_support::ReadWhole(iso);
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  };
  // Names the 150 000-byte file. The second case below cuts the image inside that file's data.
  const std::string archive = "/BACKUP-FULL-000001-HOST-13-12-2026-10-00-00.HKN";
  // The first case keeps sector 16 plus only 100 bytes. The second drops the last 100 000 bytes.
  // The third has no image signature, and its empty says marks it as the case where no error text
  // is expected.
  const Case cases[] = {
      {"cut inside the descriptors", full.substr(0, 16 * 2048 + 100), "cut short"},
      {"cut before the archive ends", full.substr(0, full.size() - 100'000), "cut short"},
      {"not an image at all", std::string(40 * 2048, 'x'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "bad.iso";
    testing_support::WriteWhole(path, c.bytes);
    if (*c.says == 0) {
      // No "CD001" at sector 16: the path names no image, and opening it is
      // an ordinary missing file.
      EXPECT_FALSE(archive::IsContained(path + archive));
      // ReadIsoTree takes the medium by reference, so a heap-made ImageFileMedium is dereferenced
      // in place. On a file that is no image, the read throws IsoReadError.
      EXPECT_THROW(disc::ReadIsoTree(*std::make_unique<disc::ImageFileMedium>(path), path), disc::IsoReadError);
      continue;
    }
    try {
      ReadInside(path + archive);
      ADD_FAILURE() << "no error";
    } catch (const disc::IsoReadError& e) {
      // The message must hold both the expected phrase and the image's path.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  // A missing file inside a good image also throws. So does constructing an ImageFileMedium on a
  // file that does not exist.
  EXPECT_THROW(ReadInside(iso + "/no-such.HKN"), disc::IsoReadError);
  EXPECT_THROW(disc::ImageFileMedium(dir / "missing.iso"), disc::IsoReadError);
}

}  // namespace
