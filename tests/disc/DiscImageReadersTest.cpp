// Images checked by the readers users trust: each must list the image
// without a complaint and extract every file byte for byte under its own
// name.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "ToolRun.h"
#include "disc/DiscImageFile.h"
#include "disc/IsoImage.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using disc::IsoImage;
using iso_test::HaveTool;
using iso_test::RunTool;
using testing_support::FileTree;
using testing_support::ReadTree;
using testing_support::TempDir;

// Lines in which a reader reports something wrong with the image.
const std::regex Complaint("WARNING|SORRY|FAILURE|MISHAP|FATAL|error|Error|damaged|truncated|[Ii]nvalid",
                           std::regex::extended);

// Requires exit code 0 and no line matching Complaint; the whole output is printed with either
// failure.
void ExpectNoComplaint(const iso_test::ToolResult& r, const std::string& what) {
  EXPECT_EQ(0, r.code) << what << ":\n" << r.output;
  EXPECT_FALSE(std::regex_search(r.output, Complaint)) << what << ":\n" << r.output;
}

// Checks the file count, then each expected name and its bytes. Extra files show only as a count
// mismatch, while missing or differing files are named.
void ExpectSameTree(const FileTree& expected, const std::string& root, const std::string& what) {
  const FileTree got = ReadTree(root);
  EXPECT_EQ(expected.size(), got.size()) << what;
  for (const auto& [name, data] : expected) {
    auto it = got.find(name);
    if (it == got.end()) {
      ADD_FAILURE() << what << ": " << name << " is missing";
    } else {
      EXPECT_TRUE(it->second == data) << what << ": " << name << " differs";
    }
  }
}

// Every reader over the image of `tree` below a folder "src" (and the
// empty folders named).
void CheckWithReaders(const FileTree& tree, const std::vector<std::string>& emptyFolders = {}) {
  // GTEST_SKIP returns from this helper and marks the test skipped if any of the three readers is
  // absent.
  for (const char* tool : {"xorriso", "isoinfo", "bsdtar"})
    if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed (./test installs it)";
  TempDir dir;
  testing_support::WriteTree(dir / "src", tree);
  for (const auto& f : emptyFolders) std::filesystem::create_directories(dir / "src/" + f);
  // WritePostGap is off and the volume id is mixed case; the isoinfo check below expects it read
  // back in upper case.
  IsoImage image;
  image.WritePostGap = false;
  image.IdVolume = "Backup-7";
  // The tree as the command line adds it: every folder, then its files.
  for (const auto& f : emptyFolders) ASSERT_GE(image.ForceFolder(f), 0);
  // Each file's folder must exist before InsertFile, and each insert must add exactly one new
  // file.
  for (const auto& [name, data] : tree) {
    // For "a.txt" this gives "/", and for "sub/deeper/still/file.bin" it gives
    // "/sub/deeper/still".
    const std::string folder = std::filesystem::path("/" + name).parent_path().string();
    ASSERT_GE(image.ForceFolder(folder), 0);
    ASSERT_EQ(1, image.InsertFile(folder, dir / "src/" + name));
    ASSERT_EQ(disc::InsertOutcome::added, image.LastOutcome()) << name;
  }
  const std::string iso = dir / "out.iso";
  // WriteImageFile returns an empty string on success and error text otherwise.
  ASSERT_EQ("", disc::WriteImageFile(image, iso));

  ExpectNoComplaint(RunTool({"xorriso", "-abort_on", "NEVER", "-return_with", "WARNING", "32", "-indev", iso, "-find",
                             "/", "-exec", "lsdl"}),
                    "xorriso -find");
  const auto info = RunTool({"isoinfo", "-d", "-i", iso});
  ExpectNoComplaint(info, "isoinfo -d");
  EXPECT_NE(std::string::npos, info.output.find("Volume id: BACKUP-7")) << info.output;
  EXPECT_NE(std::string::npos, info.output.find("Joliet with UCS level 1 found")) << info.output;
  // The size isoinfo reads from the volume descriptor must equal the layout's volume space size.
  EXPECT_NE(std::string::npos, info.output.find("Volume size is: " + std::to_string(image.Layout().volumeSpaceSize)))
      << info.output;
  const auto list = RunTool({"isoinfo", "-l", "-J", "-i", iso});
  ExpectNoComplaint(list, "isoinfo -l -J");
  // isoinfo shows Joliet names in an 8-bit character set only: the names
  // beyond ASCII are compared by the extractions below.
  for (const auto& [name, data] : tree) {
    const std::string base = std::filesystem::path(name).filename().string();
    // isoinfo prints names beyond ASCII in an 8-bit set, so names with any byte of 80h or above
    // are skipped here.
    if (std::any_of(base.begin(), base.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) continue;
    // Each listed Joliet file line ends with the name, ";1" and a space.
    EXPECT_NE(std::string::npos, list.output.find(" " + base + ";1 \n")) << "isoinfo -l -J lacks " << base;
  }
  ExpectNoComplaint(RunTool({"bsdtar", "-tvf", iso}), "bsdtar -tvf");

  // The comma expression creates the target folder before bsdtar runs with -C.
  ExpectNoComplaint(
      RunTool({"bsdtar", "-xf", iso, "-C", (std::filesystem::create_directories(dir / "bsdtar"), dir / "bsdtar")}),
      "bsdtar -xf");
  ExpectSameTree(tree, dir / "bsdtar", "bsdtar -xf");
  ExpectNoComplaint(RunTool({"xorriso", "-abort_on", "NEVER", "-return_with", "WARNING", "32", "-osirrox", "on",
                             "-indev", iso, "-extract", "/", dir / "xorriso"}),
                    "xorriso -extract");
  ExpectSameTree(tree, dir / "xorriso", "xorriso -extract");
  for (const auto& f : emptyFolders) {
    // Empty folder names begin with "/", so appending one gives its path inside each extraction.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "bsdtar" + f)) << f;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "xorriso" + f)) << f;
  }
  // The extracted files are read-only; the scratch folder must still go.
  RunTool({"chmod", "-R", "u+w", dir.path()});
}

// Gives deterministic bytes that vary with the seed, so files of equal size still differ in
// content.
std::string Bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = char((i * 2654435761u + seed) >> 13);
  return s;
}

// Names cover hidden files, an empty file, no extension, non-ASCII text, 103 characters, deep
// nesting, spaces, and two names that differ by one character before the extension.
TEST(DiscImageReaders, NestedFoldersWithLongHiddenEmptyAndNonAsciiNames) {
  CheckWithReaders(
      {
          {"a.txt", "alpha\n"},
          {".hidden", "not shown by every listing"},
          {"empty.dat", ""},
          {"README", "no extension"},
          {"Ünïcödé name €.txt", "non-ASCII"},
          {"日本語のファイル.bin", Bytes(70000, 1)},
          {std::string(99, 'L') + ".txt", "a name of 103 characters"},
          {"sub/deeper/still/file.bin", Bytes(2048, 2)},
          {"sub/Two words.TXT", Bytes(2049, 3)},
          {"sub/.config/settings.ini", "k=v"},
          {"same name.data", "first"},
          {"same nameX.data", "second: one short name apart"},
      },
      {"/empty folder", "/sub/empty"});
}

// Creates 45 root files, f001.txt to f045.txt, each holding its own name; per the test name, their
// records fill a sector exactly.
TEST(DiscImageReaders, AFolderWhoseRecordsFillASectorExactly) {
  FileTree tree;
  for (int i = 1; i <= 45; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.txt", i);
    tree[name] = name;
  }
  CheckWithReaders(tree);
}

// Each run adds n folders to /ab and /abc. Only ab holds a file, and all others are passed as
// empty folders so they still appear in the image.
TEST(DiscImageReaders, PathTablesOfExactlyOneAndTwoSectors) {
  for (int n : {126, 254}) {
    FileTree tree;
    std::vector<std::string> folders = {"/ab", "/abc"};
    for (int i = 0; i < n; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "/dir%05d", i);
      folders.push_back(name);
    }
    tree["ab/in.txt"] = "in a folder";
    CheckWithReaders(tree, folders);
  }
}

}  // namespace
