#pragma once
// Whole small files, and small trees of them, as the tests make and check
// them. A file that cannot be written or stamped fails the test that asked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// The whole file; empty when it cannot be read.
inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  const std::string s = ReadWhole(path);
  return {s.begin(), s.end()};
}

// Sets the modification (and access) time of path.
inline void SetModified(const std::string& path, std::time_t seconds, long nanoseconds = 0) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) ADD_FAILURE() << "cannot set the time of " << path;
}

// Writes text to path, making the folders it needs.
inline void WriteWhole(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

// The same, last modified at `modified`.
inline void WriteWhole(const std::string& path, const std::string& text, std::time_t modified) {
  WriteWhole(path, text);
  SetModified(path, modified);
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  WriteWhole(path, std::string(bytes.begin(), bytes.end()));
}

// Files by their path below a folder ("sub/name.txt"), with their contents.
using FileTree = std::map<std::string, std::string>;

inline void WriteTree(const std::string& root, const FileTree& files) {
  for (const auto& [name, text] : files) WriteWhole(root + "/" + name, text);
}

inline void WriteTree(const std::string& root, const FileTree& files, std::time_t modified) {
  for (const auto& [name, text] : files) WriteWhole(root + "/" + name, text, modified);
}

// Every regular file below root; none when root is missing.
inline FileTree ReadTree(const std::string& root) {
  namespace fs = std::filesystem;
  FileTree files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadWhole(e.path().string());
  return files;
}

}  // namespace testing_support
