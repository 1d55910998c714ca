#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/FileSearch.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace platform;
using testing_support::ScopedTimeZone;
using testing_support::TempDir;

namespace {

class FileSearchTest : public testing::Test {
 protected:
  std::string Path(const std::string& rel) const { return dir_ / rel; }
  void File(const std::string& rel, const std::string& text = "x") { testing_support::WriteWhole(Path(rel), text); }

  struct Found {
    FileSearchResult result;
    std::set<std::string> paths;  // relative to the temporary folder
  };
  Found Search(FileSearchOptions options, std::stop_token stop = {}) {
    Found found;
    const std::string prefix = dir_.path() + "/";
    found.result = SearchFiles(
        options,
        [&](const FoundFile& f) {
          EXPECT_EQ(f.path.rfind(prefix, 0), 0u) << f.path;
          EXPECT_TRUE(found.paths.insert(f.path.substr(prefix.size())).second) << "reported twice: " << f.path;
        },
        stop);
    return found;
  }
  FileSearchOptions Root(const std::string& rel = "") const {
    FileSearchOptions options;
    options.root = rel.empty() ? dir_.path() : Path(rel);
    return options;
  }

  TempDir dir_;
};

// Each kind of entry, and how the search treats it.
TEST_F(FileSearchTest, TakesFilesAndLinksToFilesAndPassesOverHiddenSystemEntries) {
  File("file.txt", "hello");
  File(".profile", "12");
  File(".config/inner.txt", "abc");
  File("sub/deeper/deep.txt", "1234567");
  File("folder/in-folder.txt", "z");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("file.txt", Path("link-to-file").c_str()), 0);
  ASSERT_EQ(symlink("folder", Path("link-to-folder").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", Path("dangling").c_str()), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sockPath = Path("socket");
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sockPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(sock);
  // Device nodes need a privilege the tests may lack; the case is covered where they can be made.
  mknod(Path("device").c_str(), S_IFCHR | 0644, makedev(1, 3));

  const std::set<std::string> expected = {
      "file.txt", ".profile", ".config/inner.txt", "sub/deeper/deep.txt", "folder/in-folder.txt", "link-to-file"};
  for (std::string root : {dir_.path(), dir_.path() + "/"}) {
    SCOPED_TRACE(root);
    FileSearchOptions options;
    options.root = root;
    auto found = Search(options);
    EXPECT_EQ(found.paths, expected) << root;
    EXPECT_EQ(found.result.filesFound, 6u);
    EXPECT_EQ(found.result.bytesFound, 5u + 2 + 3 + 7 + 1 + 5);  // the link counts with its target's size
    EXPECT_EQ(found.result.end, SearchEnd::Complete);
  }
}

TEST_F(FileSearchTest, SubFolderSettingAndDepthLimit) {
  File("top.txt");
  File("a/one.txt");
  File("a/b/two.txt");
  File("a/b/c/three.txt");
  struct Case {
    bool subFolders;
    int depthLimit;
    std::set<std::string> expected;
  } cases[] = {
      {false, FileSearchDepthLimit, {"top.txt"}},
      {true, 0, {"top.txt"}},
      {true, 2, {"top.txt", "a/one.txt", "a/b/two.txt"}},
      {true, FileSearchDepthLimit, {"top.txt", "a/one.txt", "a/b/two.txt", "a/b/c/three.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.subFolders ? "with" : "without") + " sub-folders, depth limit " +
                 std::to_string(c.depthLimit));
    auto options = Root();
    options.includeSubFolders = c.subFolders;
    options.depthLimit = c.depthLimit;
    auto found = Search(options);
    EXPECT_EQ(found.paths, c.expected) << c.subFolders << " " << c.depthLimit;
    EXPECT_EQ(found.result.filesFound, c.expected.size());
  }
}

// 1001 nested folders with a file at every level: the default limit takes
// the root and the 999 levels below it, and the walk holds few handles.
TEST_F(FileSearchTest, DefaultDepthLimitStopsBelowLevel999) {
  int fd = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level <= 1001; ++level) {
    int file = openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    close(file);
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(next, 0);
    close(fd);
    fd = next;
  }
  close(fd);
  auto found = SearchFiles(Root(), {});
  EXPECT_EQ(found.filesFound, 1000u);
  EXPECT_EQ(found.end, SearchEnd::Complete);
}

// With only two folders of the path open at a time, the walk has to reopen
// folders from the root on its way back up; it must still see every folder.
TEST_F(FileSearchTest, ReopensFoldersItClosedToSaveHandles) {
  std::set<std::string> expected;
  std::function<void(const std::string&, int)> tree = [&](const std::string& folder, int depth) {
    File(folder + "f.txt");
    expected.insert(folder + "f.txt");
    if (depth == 5) return;
    for (const char* name : {"x/", "y/", "z/"}) tree(folder + name, depth + 1);
  };
  tree("", 0);
  ASSERT_EQ(expected.size(), 364u);
  for (int limit : {2, 3, 128}) {
    SCOPED_TRACE("open folder limit " + std::to_string(limit));
    auto options = Root();
    options.openFolderLimit = limit;
    EXPECT_EQ(Search(options).paths, expected) << limit;
  }
}

// A walk that runs out of handles stops with what it found, and reports it;
// the handle budget is what keeps a deep walk clear of that.
TEST_F(FileSearchTest, RunningOutOfHandlesEndsTheSearchUnlessTheBudgetAvoidsIt) {
  std::string rel;
  for (int level = 0; level < 30; ++level) {
    File(rel + "f.txt");
    rel += "d/";
  }
  int openCount = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (readdir(fds) != nullptr) ++openCount;
    closedir(fds);
  }
  ASSERT_GT(openCount, 0);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = rlim_t(openCount + 8);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  auto generous = Root();
  auto frugal = Root();
  frugal.openFolderLimit = 4;
  auto failed = SearchFiles(generous, {});
  auto complete = SearchFiles(frugal, {});
  setrlimit(RLIMIT_NOFILE, &old);

  EXPECT_EQ(failed.end, SearchEnd::ListingFailed);
  EXPECT_EQ(failed.error, EMFILE);
  EXPECT_GT(failed.filesFound, 0u);
  EXPECT_LT(failed.filesFound, 30u);
  EXPECT_EQ(complete.end, SearchEnd::Complete);
  EXPECT_EQ(complete.filesFound, 30u);
}

TEST_F(FileSearchTest, ChangedAfterTakesFilesWrittenOrChangedAtOrAfterTheThreshold) {
  // Ahead of the clock: the files' status changes (now) are before it, so
  // their write times decide.
  const std::time_t t = std::time(nullptr) + 86400;
  struct Case {
    const char* name;
    std::time_t seconds;
    long nanoseconds;
    bool taken;
  } cases[] = {
      {"long-before.txt", t - 3600, 0, false},
      {"just-before.txt", t - 1, 999'999'999, false},
      {"exactly.txt", t, 0, true},
      {"half-a-second-after.txt", t, 500'000'000, true},
      {"one-second-after.txt", t + 1, 0, true},
  };
  std::set<std::string> expected;
  for (const auto& c : cases) {
    File(c.name);
    testing_support::SetModified(Path(c.name), c.seconds, c.nanoseconds);
    if (c.taken) expected.insert(c.name);
  }
  auto options = Root();
  options.changedAfter = t;
  auto found = Search(options);
  EXPECT_EQ(found.paths, expected);
  EXPECT_EQ(found.result.filesFound, expected.size());

  // A threshold before the status changes takes every file, whatever its
  // write time: a copy that kept its old time, or a renamed file, is new here.
  options.changedAfter = std::time(nullptr) - 60;
  EXPECT_EQ(Search(options).paths.size(), std::size(cases));
}

TEST_F(FileSearchTest, ThresholdCutsToTheEvenSecondAndConvertsLocalTimeToUtc) {
  ScopedTimeZone zone("XST-3");  // three hours east of UTC, no summer time
  auto utc = [](int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return timegm(&tm);
  };
  struct Case {
    CivilDateTime local;
    std::optional<std::time_t> expected;
  } cases[] = {
      {{2023, 6, 15, 12, 0, 3, 500}, utc(2023, 6, 15, 9, 0, 2)},
      {{2023, 6, 15, 12, 0, 2, 0}, utc(2023, 6, 15, 9, 0, 2)},
      {{2023, 6, 15, 12, 0, 1, 999}, utc(2023, 6, 15, 9, 0, 0)},
      {{1980, 1, 1, 0, 0, 0, 0}, utc(1979, 12, 31, 21, 0, 0)},
      {{2107, 12, 31, 23, 59, 59, 0}, utc(2107, 12, 31, 20, 59, 58)},
      // Moments file dates cannot hold, the never-backed-up one among them.
      {{1979, 12, 31, 23, 59, 59, 0}, std::nullopt},
      {{1899, 12, 30, 0, 0, 43, 636}, std::nullopt},
      {{2108, 1, 1, 0, 0, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChangedAfterThreshold(EncodeDateTime(c.local)), c.expected)
        << c.local.year << "-" << c.local.month << "-" << c.local.day << " " << c.local.hour << ":" << c.local.minute
        << ":" << c.local.second << "." << c.local.millisecond;
}

TEST_F(FileSearchTest, MissingOrClosedFoldersCountAsEmptyAndTheWalkGoesOn) {
  // A missing root, and a root that is a file.
  File("plain.txt");
  for (std::string root : {"missing", "plain.txt"}) {
    auto found = Search(Root(root));
    EXPECT_EQ(found.result.filesFound, 0u) << root;
    EXPECT_EQ(found.result.end, SearchEnd::Complete) << root;
  }

  // A sub-folder removed after its parent was listed: every file of a folder
  // is reported before any of its sub-folders is opened.
  File("tree/first.txt");
  File("tree/gone/lost.txt");
  File("tree/kept/found.txt");
  auto options = Root("tree");
  bool removed = false;
  auto result = SearchFiles(options, [&](const FoundFile& f) {
    if (f.path.ends_with("/first.txt")) removed = std::filesystem::remove_all(Path("tree/gone")) > 0;
  });
  EXPECT_TRUE(removed);
  EXPECT_EQ(result.filesFound, 2u);
  EXPECT_EQ(result.end, SearchEnd::Complete);

  // A folder closed to us; root is let in everywhere, so this part needs an ordinary user.
  if (geteuid() != 0) {
    File("tree/closed/secret.txt");
    ASSERT_EQ(chmod(Path("tree/closed").c_str(), 0), 0);
    auto closed = Search(Root("tree"));
    chmod(Path("tree/closed").c_str(), 0755);
    EXPECT_EQ(closed.paths, (std::set<std::string>{"tree/first.txt", "tree/kept/found.txt"}));
    EXPECT_EQ(closed.result.end, SearchEnd::Complete);
  }
}

TEST_F(FileSearchTest, StopEndsTheSearchAtTheNextEntry) {
  for (int i = 0; i < 10; ++i) File("f" + std::to_string(i) + ".txt");
  std::stop_source source;
  int calls = 0;
  auto result = SearchFiles(
      Root(),
      [&](const FoundFile&) {
        if (++calls == 3) source.request_stop();
      },
      source.get_token());
  EXPECT_EQ(result.end, SearchEnd::Cancelled);
  EXPECT_EQ(result.filesFound, 3u);
  EXPECT_EQ(calls, 3);
}

}  // namespace
