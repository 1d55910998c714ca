// "tallowick-cli disc image": the disc image of files and folders in a file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "disc/IsoReader.h"
#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using testing_support::RunCli;
using testing_support::TempDir;
using testing_support::WriteWhole;

// Two sources: a top-level archive, and a folder given with a trailing slash. The folder's own
// name, its hidden subfolder and its empty subfolder must all appear on the disc.
TEST(CliDiscImage, WritesFilesAndFoldersWithTheVolumeName) {
  TempDir dir;
  WriteWhole(dir / "BACKUP-FULL-000001.HKN", "archive");
  WriteWhole(dir / "docs/letter.txt", "letter");
  WriteWhole(dir / "docs/.notes/today", "notes");
  std::filesystem::create_directories(dir / "docs/empty");
  const auto r = RunCli(
      {"disc", "image", dir / "out.iso", dir / "BACKUP-FULL-000001.HKN", dir / "docs/", "--volume-id", "Backup-1"});
  ASSERT_EQ(0, r.code) << r.err;
  // Three files (the archive, letter.txt and today) in four folders, counting root alongside
  // /docs, /docs/.notes and /docs/empty.
  EXPECT_EQ(dir / "out.iso" + ": 3 files in 4 folders, 153 sectors of 2048 bytes\n", r.out);
  // After a successful run, no out.iso.part is left beside the finished image.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.iso.part"));

  iso_test::Image iso(dir / "out.iso");
  const auto d = iso.Descriptors();
  ASSERT_EQ(3u, d.size());
  // Offset 40 of the first descriptor is where ISO 9660 keeps the volume identifier. "Backup-1" is
  // expected there upper-cased, and only its first 8 bytes are compared.
  EXPECT_EQ("BACKUP-1", std::string(reinterpret_cast<const char*>(d[0].bytes + 40), 8));
  std::set<std::string> paths;
  // Names from the second descriptor's tree keep their lower case and leading dot. Collecting them
  // in a set makes the check independent of walk order.
  for (const auto& it : iso_test::Walk(iso, d[1], true)) paths.insert(it.path);
  EXPECT_EQ((std::set<std::string>{"/BACKUP-FULL-000001.HKN", "/docs", "/docs/.notes", "/docs/.notes/today",
                                   "/docs/empty", "/docs/letter.txt"}),
            paths);
}

TEST(CliDiscImage, RefusesWhatCannotGoOnADiscAndWritesNothing) {
  TempDir dir;
  const int fd = ::open((dir / "huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 4ull << 30 is 4294967296 bytes, so a file of exactly 4 GiB is already refused. ftruncate makes
  // it sparse, so it takes no real disk space.
  ASSERT_EQ(0, ::ftruncate(fd, off_t(4ull << 30)));  // sparse
  ::close(fd);
  WriteWhole(dir / "ok.txt", "ok");
  // Given side by side, ok.txt and other/ok.txt both land in the root under the same name.
  WriteWhole(dir / "other/ok.txt", "same name");
  // 104 characters plus ".txt" make a 108-character file name.
  WriteWhole(dir / (std::string(104, 'n') + ".txt"), "long");

  auto r = RunCli({"disc", "image", dir / "out.iso", dir / "ok.txt", dir / "huge.bin"});
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.err.find(dir / "huge.bin" + ": files of 4 GB or more cannot go on the disc")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("no image was written")) << r.err;
  // The refusal comes before any output file exists.
  EXPECT_FALSE(std::filesystem::exists(dir / "out.iso"));

  r = RunCli({"disc", "image", dir / "out.iso", dir / "ok.txt", dir / "other/ok.txt"});
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.err.find("already holds an entry of that name")) << r.err;

  r = RunCli({"disc", "image", dir / "out.iso", dir / (std::string(104, 'n') + ".txt")});
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.err.find("the name is too long for the disc")) << r.err;

  r = RunCli({"disc", "image", dir / "out.iso", dir / "missing"});
  EXPECT_EQ(1, r.code);
  EXPECT_NE(std::string::npos, r.err.find(dir / "missing" + ": no such file or folder")) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.iso"));

  // No paths at all exits with 2, unlike the refusals above, which exit with 1.
  EXPECT_EQ(2, RunCli({"disc", "image", dir / "out.iso"}).code) << "no paths";
}

}  // namespace
