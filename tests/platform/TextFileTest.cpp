/*
 * Tests the text file helpers: SplitLines accepting CRLF, LF and lone CR line ends; WriteTextLines
 * ending each line with CRLF; ReadFileText returning bytes untranslated; and WriteFileAtomic,
 * which skips unchanged content, gives new files the requested mode while existing files keep
 * theirs, and leaves no temporary file behind on failure. A before-rename hook lets a test stop a
 * write just before its rename and inspect the temporary file; the fixture clears that hook in
 * TearDown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/TextFile.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace platform;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Masked with 07777 so setuid, setgid or sticky bits also show in a comparison.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Every name in the folder, so a stray temporary file shows up.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SplitLines, AcceptsEveryLineEnd) {
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n\r", {"a", ""}},  // LF then a lone CR: two line ends
      {"a\r\r\n", {"a", ""}},
      {"a\n\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"  x \t\r\n", {"  x \t"}},
      {std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
  };
  // A final line end adds no empty line; LF followed by CR counts as two ends, CR followed by CRLF
  // as well, and a NUL inside a line is kept.
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << testing::PrintToString(c.text);
}

class TextFileTest : public testing::Test {
 protected:
  // The hook is global, so clearing it here keeps a throwing hook from reaching later tests even
  // when a test stops early.
  void TearDown() override { SetBeforeRenameHook(nullptr); }
  std::string Path(const std::string& name) const { return dir_ / name; }

  TempDir dir_;
};

TEST_F(TextFileTest, WriteTextLinesEndsEveryLineWithCrLf) {
  WriteTextLines(Path("a.txt"), {"[Main]", "", "key=value"});
  // The empty middle line still gets its own CRLF, and reading splits the text back into the same
  // lines.
  EXPECT_EQ(ReadFileText(Path("a.txt")), "[Main]\r\n\r\nkey=value\r\n");
  EXPECT_EQ(ReadTextLines(Path("a.txt")), (Lines{"[Main]", "", "key=value"}));

  WriteTextLines(Path("empty.txt"), {});
  EXPECT_EQ(ReadFileText(Path("empty.txt")), "");
}

TEST_F(TextFileTest, ReadsBytesAsTheyAre) {
  std::string bytes;
  // All 256 byte values, so any translation of CR, LF or NUL would show.
  for (int i = 0; i < 256; ++i) bytes += char(i);
  bytes += std::string(200'000, 'z');  // more than one read
  WriteFileAtomic(Path("bin"), bytes);
  EXPECT_EQ(ReadFileText(Path("bin")), bytes);
}

TEST_F(TextFileTest, WriteFileAtomicReplacesAndLeavesNothingBehind) {
  WriteFileAtomic(Path("f"), "first version, rather long");
  WriteFileAtomic(Path("f"), "second");
  EXPECT_EQ(ReadFileText(Path("f")), "second");
  // Only f is left: the temporary files of both writes are gone.
  EXPECT_EQ(Names(dir_.path()), Lines{"f"});
}

TEST_F(TextFileTest, TheSameContentIsNotWrittenAgain) {
  const std::string file = Path("same.txt");
  platform::WriteFileAtomic(file, "one");
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  platform::WriteFileAtomic(file, "one");
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  // Same inode, so identical content left the file in place; the loop then checks that shorter,
  // longer and empty content all do get written.
  EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced
  for (const char* text : {"two", "one!", ""}) {
    platform::WriteFileAtomic(file, text);
    EXPECT_EQ(platform::ReadFileText(file), text);
  }
}

TEST_F(TextFileTest, NewFilesTakeTheGivenModeAndExistingFilesKeepTheirs) {
  WriteFileAtomic(Path("default"), "x");
  // A new file with no mode given gets 0644.
  EXPECT_EQ(ModeOf(Path("default")), 0644u);
  WriteFileAtomic(Path("private"), "x", 0600);
  EXPECT_EQ(ModeOf(Path("private")), 0600u);

  testing_support::WriteWhole(Path("shared"), "old");
  ASSERT_EQ(chmod(Path("shared").c_str(), 0640), 0);
  // An existing file keeps its 0640 even though 0600 was asked for.
  WriteFileAtomic(Path("shared"), "new", 0600);
  EXPECT_EQ(ModeOf(Path("shared")), 0640u);
  EXPECT_EQ(ReadFileText(Path("shared")), "new");
}

TEST_F(TextFileTest, CrashBeforeRenameLeavesTheOriginalIntact) {
  WriteTextLines(Path("settings.ini"), {"old"});
  // Statics, so the captureless hook can store what it saw.
  static std::string seenTemp, seenContent;
  SetBeforeRenameHook([](const std::string& temp) {
    seenTemp = temp;
    seenContent = ReadFileText(temp);
    throw std::runtime_error("crash");
  });
  // The hook's exception comes out of WriteTextLines, and the target is left as it was.
  EXPECT_THROW(WriteTextLines(Path("settings.ini"), {"new", "lines"}), std::runtime_error);

  // The hook saw the finished temporary file beside the target.
  EXPECT_EQ(fs::path(seenTemp).parent_path(), fs::path(dir_.path()));
  EXPECT_NE(seenTemp, Path("settings.ini"));
  EXPECT_EQ(seenContent, "new\r\nlines\r\n");
  EXPECT_EQ(ReadTextLines(Path("settings.ini")), Lines{"old"});

  // The next write after the "restart" goes through.
  SetBeforeRenameHook(nullptr);
  WriteTextLines(Path("settings.ini"), {"new"});
  EXPECT_EQ(ReadTextLines(Path("settings.ini")), Lines{"new"});
}

TEST_F(TextFileTest, FailuresThrowAndLeaveTheTargetAlone) {
  // Nothing to write into.
  EXPECT_THROW(WriteFileAtomic(Path("missing/f"), "x"), std::system_error);
  // The rename cannot replace a folder; its temporary file must go too.
  fs::create_directory(Path("folder"));
  // The rename cannot replace a folder; the folder stays and no temporary file remains beside it.
  EXPECT_THROW(WriteFileAtomic(Path("folder"), "x"), std::system_error);
  EXPECT_TRUE(fs::is_directory(Path("folder")));
  EXPECT_EQ(Names(dir_.path()), Lines{"folder"});
}

TEST_F(TextFileTest, ReadingAMissingFileThrowsWithTheSystemsError) {
  try {
    ReadFileText(Path("missing"));
    FAIL() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
  EXPECT_THROW(ReadTextLines(Path("missing")), std::system_error);
  // Reading a folder throws instead of returning empty text.
  EXPECT_THROW(ReadFileText(dir_.path()), std::system_error);  // a folder is not a text file
}

}  // namespace
