/*
 * Checks the file-attribute layer against a temporary folder that holds regular files, dot-named
 * files, folders, a FIFO and symbolic links, each given an exact mode by chmod. SetUp builds the
 * tree through the Path, File, Folder and Link helpers, which all resolve names inside dir_. The
 * tests then compare GetFileInfo and FileGetAttr, which must agree, with expected bit sets and
 * sizes. Other tests cover device nodes, paths that do not exist, nanosecond write times, and
 * SetReadOnly, which should change only the owner's write bit of a link's target.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileAttributes.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace platform;
using testing_support::TempDir;

namespace {

// One of each kind of file-system object, with modes set by chmod so the umask
// does not matter. Tests may run as root, where access() would say every file
// is writable: the attributes must come from the mode bits alone.
class FileAttributesTest : public testing::Test {
 protected:
  void SetUp() override {
    File("file.txt", "hello", 0644);
    File(".profile", "x", 0644);
    File("locked.txt", "abc", 0444);
    File("locked-for-owner-only.txt", "abc", 0577);
    File("write-only.txt", "abc", 0200);
    Folder("folder", 0755);
    Folder(".config", 0755);
    Folder("locked-folder", 0555);
    // .config has to exist before this file is written into it, so the order of these calls
    // matters.
    File(".config/inner.txt", "abc", 0644);
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    // Link targets are relative, so they resolve inside the temporary folder; "nowhere" is never
    // created, which leaves "dangling" without a target.
    Link("file.txt", "link-to-file");
    Link("locked.txt", ".link-to-locked");
    Link("folder", "link-to-folder");
    Link("nowhere", "dangling");
  }

  std::string Path(const std::string& name) const { return dir_ / name; }
  void File(const std::string& name, const std::string& text, mode_t mode) {
    testing_support::WriteWhole(Path(name), text);
    // chmod is not masked by the umask, unlike a mode given at creation. An ASSERT failing here
    // returns only from this helper, so SetUp carries on after it.
    ASSERT_EQ(chmod(Path(name).c_str(), mode), 0) << name;
  }
  void Folder(const std::string& name, mode_t mode) {
    // Created owner-only first, then set exactly by the chmod below.
    ASSERT_EQ(mkdir(Path(name).c_str(), 0700), 0) << name;
    ASSERT_EQ(chmod(Path(name).c_str(), mode), 0) << name;
  }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), Path(name).c_str()), 0) << name;
  }

  TempDir dir_;
};

TEST_F(FileAttributesTest, KindsNamesAndModesGiveTheBits) {
  struct Case {
    const char* name;
    std::uint32_t attributes;
    std::uint64_t size;
  } cases[] = {
      {"file.txt", faArchive, 5},
      {".profile", faArchive | faHidden, 1},
      {"locked.txt", faArchive | faReadOnly, 3},
      {"locked-for-owner-only.txt", faArchive | faReadOnly, 3},
      {"write-only.txt", faArchive, 3},
      {"folder", faDirectory, 0},
      {"folder/", faDirectory, 0},
      {".config", faDirectory | faHidden, 0},
      {".config/", faDirectory | faHidden, 0},
      {".config/inner.txt", faArchive, 3},  // only the name itself hides
      {"locked-folder", faDirectory | faReadOnly, 0},
      {".", faDirectory, 0},
      {"folder/..", faDirectory, 0},
      {"fifo", faHidden | faSysFile, 0},
      {"link-to-file", faArchive, 5},
      {".link-to-locked", faArchive | faReadOnly | faHidden, 3},
      {"link-to-folder", faHidden | faSysFile, 0},
      {"dangling", faHidden | faSysFile, 0},
  };
  // In these rows the hidden bit comes from a leading dot in the last name only. Read-only comes
  // from a missing owner write bit alone, so 0577 is read-only and 0200 is not. A FIFO, or a link
  // to a folder, dangling or not, is hidden and system. A link to a file takes its target's bits
  // and size, plus its own name's dot.
  for (const auto& c : cases) {
    auto info = GetFileInfo(Path(c.name));
    ASSERT_TRUE(info) << c.name;
    EXPECT_EQ(info->attributes, c.attributes) << c.name;
    EXPECT_EQ(info->size, c.size) << c.name;
    // FileGetAttr has to give the same bits as the GetFileInfo record.
    EXPECT_EQ(FileGetAttr(Path(c.name)), c.attributes) << c.name;
  }
}

TEST_F(FileAttributesTest, DeviceFilesAreHiddenAndSystem) {
  if (access("/dev/null", F_OK) != 0) GTEST_SKIP() << "no /dev/null";
  EXPECT_EQ(FileGetAttr("/dev/null"), faHidden | faSysFile);
}

TEST_F(FileAttributesTest, MissingPathsHaveNoInfo) {
  for (const char* name : {"missing", "missing/", "file.txt/below", "folder/missing"}) {
    EXPECT_EQ(GetFileInfo(Path(name)), std::nullopt) << name;
    // A missing path, or one that runs through a file, gives no record, and FileGetAttr returns
    // all bits set rather than 0.
    EXPECT_EQ(FileGetAttr(Path(name)), 0xFFFFFFFFu) << name;
  }
}

TEST_F(FileAttributesTest, LastWriteTimeToTheNanosecond) {
  // times[0] is the access time and times[1] the write time; they differ, so reading the wrong one
  // fails. Flag 0 makes utimensat follow links.
  const timespec times[2] = {{1'600'000'000, 0}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("file.txt").c_str(), times, 0), 0);
  for (const char* name : {"file.txt", "link-to-file"}) {
    auto info = GetFileInfo(Path(name));
    ASSERT_TRUE(info) << name;
    // Through the link, the target's write time is reported.
    EXPECT_EQ(info->lastWrite, 1'700'000'000) << name;
    EXPECT_EQ(info->lastWriteNs, 123'456'789) << name;
  }
}

TEST_F(FileAttributesTest, SetReadOnlyTogglesTheOwnersWrite) {
  for (const char* name : {"file.txt", "folder", "link-to-file"}) {
    ASSERT_TRUE(SetReadOnly(Path(name), true)) << name;
    EXPECT_TRUE(FileGetAttr(Path(name)) & faReadOnly) << name;
    ASSERT_TRUE(SetReadOnly(Path(name), false)) << name;
    EXPECT_FALSE(FileGetAttr(Path(name)) & faReadOnly) << name;
  }
  struct stat st {};
  ASSERT_EQ(stat(Path("file.txt").c_str(), &st), 0);
  // Setting and then clearing read-only gives back exactly 0644, so only the owner's write bit was
  // touched.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // The link's target is what changed.
  EXPECT_EQ(lstat(Path("link-to-file").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // Clearing read-only on a 0444 file leaves just faArchive.
  ASSERT_TRUE(SetReadOnly(Path("locked.txt"), false));
  EXPECT_EQ(FileGetAttr(Path("locked.txt")), faArchive);
  EXPECT_FALSE(SetReadOnly(Path("missing"), true));
  // A link with no target cannot be changed and gives false.
  EXPECT_FALSE(SetReadOnly(Path("dangling"), true));
}

}  // namespace
