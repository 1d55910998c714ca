// Stored names by path mode, and name encryption.

#include <gtest/gtest.h>

#include <filesystem>

#include "archive/NameCipher.h"
#include "archive/StoredName.h"

using namespace archive;

namespace {

TEST(StoredName, FormedByPathMode) {
  struct Case {
    TArcStorePathMode mode;
    const char* source;
    const char* base;
    bool directory;
    const char* stored;
  } cases[] = {
      // The program's own two modes on this system's paths.
      {spFullPath, "/home/ann/docs/a.txt", "", false, "home/ann/docs/a.txt"},
      {spFullPathWithDrive, "/home/ann/docs/a.txt", "", false, "/home/ann/docs/a.txt"},
      {spFullPathWithDrive, "/home/ann/./docs/../docs/a.txt", "", false, "/home/ann/docs/a.txt"},
      {spNoPath, "/home/ann/docs/a.txt", "", false, "a.txt"},
      {spRelativePath, "/home/ann/docs/a.txt", "/home/ann", false, "docs/a.txt"},
      {spRelativePath, "/home/ann/docs/a.txt", "/home/ann/", false, "docs/a.txt"},
      // Outside the base the relative path would climb: the full path is used.
      {spRelativePath, "/home/ann/docs/a.txt", "/home/bob", false, "home/ann/docs/a.txt"},
      // Directories end with one "/"; trailing separators and "." steps go.
      {spFullPath, "/home/ann/docs", "", true, "home/ann/docs/"},
      {spFullPath, "/home/ann/docs/", "", true, "home/ann/docs/"},
      {spFullPath, "/home/ann/docs/.", "", true, "home/ann/docs/"},
      {spFullPathWithDrive, "/home/ann/docs//", "", true, "/home/ann/docs/"},
      {spNoPath, "/home/ann/docs/", "", true, "docs/"},
      // On this system "name." and "a:b" are ordinary file names.
      {spFullPath, "/home/ann/report.", "", false, "home/ann/report."},
      {spFullPath, "/home/ann/10:30 notes", "", false, "home/ann/10:30 notes"},
      // Sources with a drive or as UNC paths keep their own rules.
      {spFullPath, "C:\\dir\\file", "", false, "dir/file"},
      {spFullPathWithDrive, "C:\\dir\\file", "", false, "C:/dir/file"},
      {spFullPath, "\\\\server\\share\\dir\\file", "", false, "share/dir/file"},
      {spFullPathWithDrive, "\\\\server\\share\\dir\\file", "", false, "//server/share/dir/file"},
      {spRelativePath, "C:\\base\\sub\\f.txt", "c:\\base", false, "sub/f.txt"},
      {spRelativePath, "D:\\base\\f.txt", "C:\\base", false, "base/f.txt"},
      {spNoPath, "C:\\dir\\file", "", false, "file"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MakeStoredName(c.source, c.mode, c.base, c.directory), c.stored)
        << "mode " << c.mode << " source " << c.source;
}

TEST(StoredName, EmptyBaseAndRelativeSourcesUseTheCurrentFolder) {
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(MakeStoredName(cwd + "/sub/f.txt", spRelativePath, "", false), "sub/f.txt");
  EXPECT_EQ(MakeStoredName("sub/f.txt", spFullPathWithDrive, "", false), cwd + "/sub/f.txt");
  EXPECT_EQ(MakeStoredName("sub/f.txt", spFullPath, "", false), "sub/f.txt");
}

TEST(NameCipher, KeyIsNineFixedDigits) { EXPECT_EQ(NameKey(), "997074503"); }

TEST(NameCipher, RoundTripKeepsLengthAndHidesText) {
  for (std::string plain : {std::string("a"), std::string("home/ann/docs/secret.txt"), std::string(300, 'x')}) {
    SCOPED_TRACE(std::to_string(plain.size()) + " characters");
    std::string name = plain;
    EncipherName(name);
    EXPECT_EQ(name.size(), plain.size());
    EXPECT_NE(name, plain);
    DecipherName(name);
    EXPECT_EQ(name, plain);
  }
}

TEST(NameCipher, WhichNamesAreEnciphered) {
  EXPECT_TRUE(NameIsEnciphered(ArcMode::Native, VersionNativeZip64, FlagEncrypted));
  EXPECT_FALSE(NameIsEnciphered(ArcMode::Native, VersionNative, 0));
  EXPECT_FALSE(NameIsEnciphered(ArcMode::Native, VersionNative, DirectoryFlags));
  // In a ZIP-mode archive only an entry written by us has its name enciphered.
  EXPECT_TRUE(NameIsEnciphered(ArcMode::Zip, VersionNative, FlagEncrypted));
  EXPECT_FALSE(NameIsEnciphered(ArcMode::Zip, VersionZip, FlagEncrypted));
}

}  // namespace
