/*
 * Tests that InstanceLock allows one holder per folder, both within this process and against
 * forked children. It also checks that a folder with or without its trailing separator counts as
 * one, that separate folders lock separately, that a killed holder frees the lock, and that the
 * already-running message carries the program's name and the folder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "platform/InstanceLock.h"
#include "support/TempDir.h"

using namespace platform;
using testing_support::TempDir;

namespace {

// Whether a separate process could take the lock right now.
bool OtherProcessGetsLock(const std::string& folder) {
  pid_t pid = fork();
  // The child reports through its exit status, 0 when it owned the lock; _exit skips atexit
  // handlers and static destructors in the copied process.
  if (pid == 0) _exit(InstanceLock(folder).Owns() ? 0 : 1);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  // A child that did not exit normally counts as not getting the lock.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(InstanceLock, SecondLockIsRefusedUntilTheFirstIsGone) {
  TempDir dir;
  std::string folder = dir.path() + "/";
  auto first = std::make_unique<InstanceLock>(folder);
  ASSERT_TRUE(first->Owns());
  // This temporary lock is destroyed at the end of the statement.
  EXPECT_FALSE(InstanceLock(folder).Owns());
  EXPECT_FALSE(OtherProcessGetsLock(folder));

  first.reset();
  EXPECT_TRUE(OtherProcessGetsLock(folder));
  InstanceLock again(folder);
  EXPECT_TRUE(again.Owns());
}

TEST(InstanceLock, FolderWithOrWithoutTrailingSeparatorIsTheSameFolder) {
  TempDir dir;
  InstanceLock first(dir.path() + "/");
  ASSERT_TRUE(first.Owns());
  EXPECT_FALSE(InstanceLock(dir.path()).Owns());
}

TEST(InstanceLock, OtherFoldersAreIndependent) {
  TempDir a, b;
  InstanceLock first(a.path() + "/");
  InstanceLock second(b.path() + "/");
  EXPECT_TRUE(first.Owns());
  EXPECT_TRUE(second.Owns());
}

TEST(InstanceLock, DyingHolderReleasesTheLock) {
  TempDir dir;
  std::string folder = dir.path() + "/";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    InstanceLock lock(folder);
    char c = lock.Owns() ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();  // killed below, so the destructor never runs
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  // Waiting for the child's byte makes sure the child has tried the lock before the parent does.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  EXPECT_EQ(c, 'y');
  EXPECT_FALSE(InstanceLock(folder).Owns());
  kill(pid, SIGKILL);
  // Reaping the child makes sure it is fully gone before the lock is tried again.
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(InstanceLock(folder).Owns());
}

TEST(InstanceLock, MessageNamesTheProgramAndTheFolder) {
  std::string text = InstanceLock::AlreadyRunningMessage("/home/me/Documents/Tallowick Backup/");
  EXPECT_EQ(text.rfind("Tallowick Backup is already running", 0), 0u) << text;
  EXPECT_NE(text.find("/home/me/Documents/Tallowick Backup/"), std::string::npos) << text;
}

}  // namespace
