/*
 * Tests TempFile, a temporary file made in a folder, beside a target or under a folder descriptor,
 * written through its descriptor and then either renamed over a target or removed when dropped.
 * The checks cover its 0600 creation mode, name prefixes, moves between owners, cleanup on every
 * path out, failures thrown as std::system_error carrying errno, and that a file made under a
 * descriptor lands in that folder even after the folder is renamed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/TempFile.h"
#include "platform/TextFile.h"
#include "support/TempDir.h"

using namespace platform;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Sorted, so comparisons do not depend on the order the directory lists entries.
Names NamesIn(const std::string& folder) {
  Names names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Returns the errno carried by a std::system_error that f throws, or 0 when f returns; any other
// exception passes through.
int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::system_error& e) {
    return e.code().value();
  }
  return 0;
}

class TempFileTest : public testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(TempFileTest, IsMadeWhereAskedUnderItsPrefix) {
  fs::create_directory(dir_ / "sub");
  TempFile beside = TempFile::Beside(dir_ / "sub/target.ini", "AE");
  TempFile inFolder = TempFile::InFolder(dir_.path(), "AE");
  // A folder given with a trailing slash must still give a path without a double slash.
  TempFile inSlashed = TempFile::InFolder(dir_.path() + "/", "x.tmp-");
  for (const TempFile* f : {&beside, &inFolder, &inSlashed}) {
    EXPECT_GE(f->Descriptor(), 0);
    struct stat st {};
    ASSERT_EQ(stat(f->Path().c_str(), &st), 0) << f->Path();
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // private until its owner says otherwise
  }
  EXPECT_EQ(fs::path(beside.Path()).parent_path(), fs::path(dir_ / "sub"));
  EXPECT_TRUE(fs::path(beside.Path()).filename().string().starts_with("AE"));
  EXPECT_EQ(fs::path(inFolder.Path()).parent_path(), fs::path(dir_.path()));
  EXPECT_TRUE(fs::path(inSlashed.Path()).filename().string().starts_with("x.tmp-"));
  EXPECT_EQ(inSlashed.Path().find("//"), std::string::npos);
  EXPECT_NE(inFolder.Path(), beside.Path());
}

TEST_F(TempFileTest, ReplacesItsTargetWhole) {
  const std::string target = dir_ / "target";
  WriteFileAtomic(target, "old");
  // The target's own 0640 does not carry over; the 0604 set on the temporary file before the
  // replace is what the target ends up with.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);

  TempFile f = TempFile::Beside(target, "AE");
  const std::string temp = f.Path();
  f.Write("new ", 4);
  f.Write("content", 7);
  f.SetMode(0604);
  f.Sync();
  // After the replace the descriptor reads -1 and the temporary name no longer exists.
  f.ReplaceTarget(target, Flush::Yes);
  EXPECT_EQ(f.Descriptor(), -1);
  EXPECT_EQ(ReadFileText(target), "new content");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(TempFileTest, NothingIsLeftBehindWhateverHappens) {
  const std::string target = dir_ / "target";
  WriteFileAtomic(target, "kept");
  {
    // Dropped without ReplaceTarget: the half-written file goes and the target keeps its content.
    TempFile abandoned = TempFile::Beside(target, "AE");
    abandoned.Write("half", 4);
  }
  {
    // Moved on: only the last owner removes it, and only once.
    TempFile first = TempFile::InFolder(dir_.path(), "AE");
    TempFile second = std::move(first);
    TempFile third = TempFile::InFolder(dir_.path(), "AE");
    third = std::move(second);
    // The target plus one temporary file: third's own file went when second was moved into it, and
    // first's file lives on in third.
    EXPECT_EQ(NamesIn(dir_.path()).size(), 2u);
  }
  {
    TempFile closed = TempFile::Beside(target, "AE");
    closed.Close();
    // After Close the mode is changed through the path instead of the descriptor.
    closed.SetMode(0644);  // by name once closed
  }
  // A rename that cannot replace a folder removes the temporary file.
  fs::create_directory(dir_ / "folder");
  fs::create_directory(dir_ / "folder/inside");
  // Renaming over a non-empty folder fails with EISDIR; the temporary file is removed, so only
  // folder and target remain.
  TempFile f = TempFile::Beside(dir_ / "folder", "AE");
  EXPECT_EQ(ErrorOf([&] { f.ReplaceTarget(dir_ / "folder", Flush::No); }), EISDIR);
  EXPECT_EQ(NamesIn(dir_.path()), (Names{"folder", "target"}));
  EXPECT_EQ(ReadFileText(target), "kept");
}

TEST_F(TempFileTest, FailuresCarryTheSystemsError) {
  // Both ways of naming a missing folder report ENOENT.
  EXPECT_EQ(ErrorOf([&] { TempFile::InFolder(dir_ / "missing", "AE"); }), ENOENT);
  EXPECT_EQ(ErrorOf([&] { TempFile::Beside(dir_ / "missing/target", "AE"); }), ENOENT);
  TempFile f = TempFile::InFolder(dir_.path(), "AE");
  f.Close();
  // Once closed, Write and Sync fail with EBADF instead of doing nothing.
  EXPECT_EQ(ErrorOf([&] { f.Write("x", 1); }), EBADF);
  EXPECT_EQ(ErrorOf([&] { f.Sync(); }), EBADF);
}

}  // namespace

namespace {

TEST_F(TempFileTest, AFileMadeInAFoldersDescriptorFollowsTheFolderNotItsName) {
  const std::string folder = dir_.path() + "/target";
  fs::create_directory(folder);
  // An O_PATH descriptor to the folder is all InDescriptor gets.
  const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    TempFile file = TempFile::InDescriptor(fd, "AE", 0640);
    file.Write("data", 4);
    // The folder moves and a link takes its name: the file still goes
    // where the descriptor points.
    fs::rename(folder, dir_.path() + "/moved");
    fs::create_directory(dir_.path() + "/elsewhere");
    // The old name now links to another folder; the final name is resolved against the descriptor,
    // so the link is not followed.
    fs::create_directory_symlink(dir_.path() + "/elsewhere", folder);
    file.ReplaceTarget("final.txt", Flush::No);
  }
  EXPECT_EQ(ReadFileText(dir_.path() + "/moved/final.txt"), "data");
  EXPECT_EQ(NamesIn(dir_.path() + "/elsewhere"), Names{});
  struct stat st {};
  ASSERT_EQ(stat((dir_.path() + "/moved/final.txt").c_str(), &st), 0);
  // No permission bit beyond 0640 is set; the umask can only clear bits.
  EXPECT_EQ(st.st_mode & 0777 & ~0640u, 0u);  // made with the mode asked for, less the umask
  {
    // Dropped without a rename, nothing stays behind.
    TempFile file = TempFile::InDescriptor(fd, "AE", 0600);
    file.Write("x", 1);
  }
  // Only the renamed file remains; the dropped second file was removed.
  EXPECT_EQ(NamesIn(dir_.path() + "/moved"), Names{"final.txt"});
  close(fd);
}

}  // namespace
