#pragma once
// A scratch folder with a source tree, an output folder and an archive
// path, and the helpers the engine's end-to-end tests share.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "archive/ArchiveEngine.h"
#include "archive/ByteOrder.h"
#include "archive/DataHeader.h"
#include "archive/EArcException.h"
#include "archive/LocalHeader.h"
#include "platform/UserPort.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace engine_test {

using namespace archive;
namespace fs = std::filesystem;

// A local time with even seconds, which DOS date-times keep exactly.
inline constexpr std::time_t Stamp = 1'600'000'000;

using testing_support::ReadBytes;
using testing_support::ReadWhole;
using testing_support::WriteBytes;

// A source file, stamped at Stamp unless told otherwise.
inline void WriteFile(const std::string& path, const std::string& content, std::time_t when = Stamp) {
  testing_support::WriteWhole(path, content, when);
}

inline std::time_t MTime(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mtim.tv_sec;
}

inline bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

inline bool OwnerCannotWrite(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

// Compressible, but not trivially so.
inline std::string Sample(std::size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  std::mt19937 rng(seed);
  for (std::size_t i = 0; i < n; ++i) s[i] = char('a' + (i / 11) % 20 + rng() % 3);
  return s;
}

// Where an entry's data area starts in the archive file.
inline std::uint64_t DataAreaOffset(const std::vector<std::uint8_t>& file, const TDirItem& item) {
  const std::uint8_t* h = file.data() + item.localHeaderOffset;
  return item.localHeaderOffset + TArcLocalHeader::Size + le::Get16(h + 26) + le::Get16(h + 28);
}

// Every stored name FindFirst/FindNext lists, as path + name.
inline std::vector<std::string> List(TArchiveEngine& engine, std::uint32_t attr = 0x2F,
                                     const std::string& mask = "*.*") {
  std::vector<std::string> names;
  TArcArchiveItem item;
  for (bool found = engine.FindFirst(mask, item, attr); found; found = engine.FindNext(item))
    names.push_back(item.StoredPath + item.FileName);
  return names;
}

// Files the engine names with its temporary prefix, left in a folder.
inline std::vector<std::string> TempFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("AE", 0) == 0) names.push_back(name);
  }
  return names;
}

// One call of OnProcessFileFailure as a handler saw it.
struct Failure {
  std::string fileName;
  TArcProcessOperation operation;
  int nativeError;
  std::string message;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(src);
    fs::create_directories(out);
    fs::create_directories(temp);
  }

  // An archiver named as the program names its own, adding from src.
  std::unique_ptr<TArchiveEngine> Make(platform::UserPort* port = nullptr) {
    auto e = std::make_unique<TArchiveEngine>("Archiver", port);
    e->FileName = arc;
    e->BaseDir = src;
    e->TempDir = temp;
    e->Options.FlushBuffers = false;  // fsync per update only slows the tests
    return e;
  }

  // Records every failure and answers with `answer`.
  void RecordFailures(TArchiveEngine& e, TArcAction answer = aaIgnore) {
    e.OnProcessFileFailure = [this, answer](TArchiveEngine&, const std::string& name, TArcProcessOperation op,
                                            int native, int, const std::string& message, TArcAction& action) {
      failures.push_back({name, op, native, message});
      action = answer;
    };
  }

  // Adds what the masks take from src to the archive (made when missing).
  void Pack(const std::vector<std::string>& masks = {"*.*"}, const std::function<void(TArchiveEngine&)>& setup = {}) {
    auto e = Make();
    if (setup) setup(*e);
    e->OpenArchive();
    e->FileMasks = masks;
    e->AddFiles();
    e->CloseArchive();
  }

  // Flips a byte 20 bytes into the first block of every entry in the
  // archive: what decodes no longer matches its check sum.
  void DamageEveryEntrysData() {
    auto e = Make();
    e->OpenArchive(fmShareDenyWrite);
    auto bytes = ReadBytes(arc);
    for (const auto& item : e->Items()) bytes[DataAreaOffset(bytes, item) + TArcDataHeader::Size + 4 + 20] ^= 0x55;
    e->CloseArchive();
    WriteBytes(arc, bytes);
  }

  // Extracts every entry into out; failures are recorded and ignored. The
  // engine is handed back for what it says of the run.
  std::unique_ptr<TArchiveEngine> Unpack(const std::function<void(TArchiveEngine&)>& setup = {}) {
    auto e = Make();
    e->BaseDir = out;
    RecordFailures(*e);
    if (setup) setup(*e);
    e->OpenArchive(fmShareDenyWrite);
    e->FileMasks = {"*.*"};
    e->ExtractFiles();
    return e;
  }

  testing_support::TempDir tmp;
  std::string src = tmp / "src";
  std::string out = tmp / "out";
  std::string temp = tmp / "temp";
  std::string arc = tmp / "test.hkn";
  std::vector<Failure> failures;
};

}  // namespace engine_test
