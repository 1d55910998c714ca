// Damaged archives through every command that reads them. One plain and one
// encrypted archive are cut short at every record boundary and have bytes
// flipped across their records and data; each damaged copy goes through
// test, extract, restore and repair. For every case, every file either
// comes back byte for byte or the command names it (or calls the archive
// damaged) and exits non-zero: wrong bytes never come with exit 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "archive/ArchiveEngine.h"
#include "archive/ByteOrder.h"
#include "archive/CentralRecord.h"
#include "archive/LocalHeader.h"
#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const auto Cli = testing_support::RunCli;
using Bytes = std::vector<std::uint8_t>;
using Tree = testing_support::FileTree;
using testing_support::ReadTree;
using testing_support::ReadWhole;

std::string Compressible(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245 + 12345;
    s[i] = char('a' + (i / 13) % 17 + (x >> 16) % 3);
  }
  return s;
}

struct Sample {
  std::string name;
  std::string password;  // empty: plain
};

std::optional<std::string> MemoryFolder() {
  if (fs::is_directory("/dev/shm")) return "/dev/shm";
  if (const char* old = std::getenv("TMPDIR")) return old;
  return std::nullopt;
}

void PrintTo(const Sample& sample, std::ostream* os) { *os << sample.name; }

class CliDamageSweep : public ::testing::TestWithParam<Sample> {
 protected:
  void SetUp() override {
    // Three blocks in one file, names differing only in case, an empty
    // file and a folder.
    original = {{"big.bin", Compressible(600'000, 1)},
                {"docs/Notes.txt", Compressible(3000, 2)},
                {"docs/notes.txt", Compressible(2000, 3)},
                {"empty.txt", ""},
                {"sub/x.dat", "one hundred bytes or so, enough to have a block of its own in the archive."}};
    testing_support::WriteTree(src, original);
    archive::TArchiveEngine a("Archiver");
    a.FileName = arc;
    a.BaseDir = src;
    a.Password = GetParam().password;
    a.CryptoAlgorithm = archive::caRijndael_256;
    a.Options.FlushBuffers = false;
    a.OpenArchive();
    a.FileMasks = {"*.*"};
    a.AddFiles();
    a.SetArchiveComment("SWEEP.HKN");
    a.CloseArchive();
    intact = testing_support::ReadBytes(arc);
  }

  // Places where records begin and end, and the bytes of the records to
  // flip: every byte of their fixed fields, every fourth of names and extra
  // blocks.
  void FindRecords(std::set<std::size_t>& boundaries, std::set<std::size_t>& flips) {
    auto span = [&](std::size_t from, std::size_t to, std::size_t stride) {
      for (std::size_t at = from; at < to && at < intact.size(); at += stride) flips.insert(at);
    };
    archive::TArchiveEngine a("Archiver");
    a.FileName = arc;
    a.OpenArchive(archive::fmShareDenyWrite);
    std::size_t dataEnd = 0;
    for (const auto& item : a.Items()) {
      const std::size_t at = std::size_t(item.localHeaderOffset);
      const std::size_t fixed = at + archive::TArcLocalHeader::Size;
      const std::size_t data = fixed + archive::le::Get16(&intact[at + 26]) + archive::le::Get16(&intact[at + 28]);
      boundaries.insert({at, fixed, data});
      span(at, fixed, 1);
      span(fixed, data, 4);
      dataEnd = std::max(dataEnd, data + std::size_t(item.compressedSize));
      if (item.IsDirectory()) continue;
      // The native data header: 50 bytes of sizes, check sum, algorithms and
      // the password check, in 16- and 32-bit fields.
      span(data, data + 50, 2);
      boundaries.insert({data + 50, data + std::size_t(item.compressedSize)});
    }
    a.CloseArchive();
    std::size_t at = dataEnd;
    while (at + archive::TArcCentralRecord::Size <= intact.size() && archive::le::Get32(&intact[at]) == 0x03025C61) {
      boundaries.insert(at);
      const std::size_t fixed = at + archive::TArcCentralRecord::Size;
      const std::size_t next = fixed + archive::le::Get16(&intact[at + 28]) + archive::le::Get16(&intact[at + 30]) +
                               archive::le::Get16(&intact[at + 32]);
      span(at, fixed, 1);
      span(fixed, next, 4);
      at = next;
    }
    // The end record and its comment.
    boundaries.insert(at);
    span(at, intact.size(), 1);
    boundaries.insert(intact.size() - 1);
    boundaries.erase(0);
  }

  // Every original file is there byte for byte, or the command failed and
  // said which (or that the archive is damaged), or failed as a whole
  // (exit 1, with its reason). Files under names the
  // archive never had must not come with success either.
  void Judge(const std::string& what, int code, const std::string& said, const Tree& got,
             const std::string& allowedSuffix = {}) {
    for (const auto& [name, content] : original) {
      auto found = got.find(name);
      if (found != got.end() && found->second == content) continue;
      // Exit 1 is a command that failed as a whole and said why.
      const bool named = code == 1 || said.find(name) != std::string::npos || said.find("damage") != std::string::npos;
      EXPECT_TRUE(code != 0 && named) << what << ": " << name << (found == got.end() ? " missing" : " wrong")
                                      << " with exit " << code << "\n"
                                      << said;
    }
    for (const auto& [name, content] : got) {
      if (original.count(name)) {
        if (original.at(name) != content) {
          EXPECT_NE(code, 0) << what << ": wrong bytes in " << name;
        }
        continue;
      }
      if (!allowedSuffix.empty() && name.ends_with(allowedSuffix)) {
        EXPECT_NE(code, 0) << what << ": " << name;
        continue;
      }
      EXPECT_NE(code, 0) << what << ": a file the archive never had: " << name;
    }
  }

  std::vector<std::string> WithPassword(std::vector<std::string> args) {
    if (!GetParam().password.empty()) args.insert(args.end(), {"--password", GetParam().password});
    return args;
  }

  void TryCase(const std::string& what, const Bytes& bytes) {
    const std::string damaged = home.path() + "/case.HKN";
    testing_support::WriteBytes(damaged, bytes);

    const std::string out = home.path() + "/out";
    fs::remove_all(out);
    auto extract = Cli(WithPassword({"archive", "extract", damaged, "--to", out, "--overwrite", "always"}));
    Judge(what + " (extract)", extract.code, extract.out + extract.err, ReadTree(out));

    auto test = Cli(WithPassword({"archive", "test", damaged}));
    if (test.code == 0) {
      EXPECT_EQ(extract.code, 0) << what << ": test passed an archive extract did not give back\n" << test.out;
    }

    fs::remove_all(out);
    auto restore = Cli(WithPassword({"restore", damaged, "--to", out, "--mode", "0", "--no"}));
    Judge(what + " (restore)", restore.code, restore.out + restore.err, ReadTree(out));

    auto repair = Cli(WithPassword({"repair", damaged}));
    if (repair.code == 1) {
      // It could not be repaired: the archive is left as it was.
      EXPECT_EQ(ReadWhole(damaged), std::string(bytes.begin(), bytes.end())) << what << ": a failed repair changed it";
      return;
    }
    fs::remove_all(out);
    auto after = Cli(WithPassword({"archive", "extract", damaged, "--to", out, "--overwrite", "always"}));
    EXPECT_EQ(after.code, 0) << what << ": a repaired archive does not extract\n" << after.err;
    Judge(what + " (repair)", repair.code, repair.out + repair.err, ReadTree(out), ".damaged");
  }

  // Memory-backed where there is such a folder: the commands flush what they
  // write, and a thousand cases of flushes to a disk would take minutes.
  testing_support::ScopedEnv tmpdir{"TMPDIR", MemoryFolder()};
  testing_support::TempHome home;
  std::string src = home.path() + "/src";
  std::string arc = home.path() + "/sweep.HKN";
  Tree original;
  Bytes intact;
};

TEST_P(CliDamageSweep, NoDamageGivesWrongBytesWithSuccess) {
  std::set<std::size_t> boundaries, flips;
  FindRecords(boundaries, flips);
  ASSERT_GT(boundaries.size(), 10u);

  // Cut short at every record boundary, and just past it.
  // One case's story is enough to read: the sweep stops at the first.
  for (std::size_t cut : boundaries)
    for (std::size_t at : {cut, cut + 1}) {
      if (at < intact.size()) TryCase("cut at " + std::to_string(at), Bytes(intact.begin(), intact.begin() + long(at)));
      if (HasFailure()) return;
    }

  // Bytes flipped in the records, and across the compressed data.
  for (std::size_t at = 7; at < intact.size(); at += intact.size() / 40) flips.insert(at);
  std::cout << "[ sweep    ] " << GetParam().name << ": " << 2 * boundaries.size() << " cuts, " << flips.size()
            << " flips\n";
#ifndef TALLOWICK_SWEEP_SAMPLE
#define TALLOWICK_SWEEP_SAMPLE 1
#endif
  // The sanitizer build, many times slower, takes every few flips only.
  std::size_t n = 0;
  for (std::size_t at : flips) {
    if (n++ % TALLOWICK_SWEEP_SAMPLE != 0) continue;
    Bytes bytes = intact;
    bytes[at] ^= 0x5A;
    TryCase("byte " + std::to_string(at) + " flipped", bytes);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Archives, CliDamageSweep,
                         ::testing::Values(Sample{"Plain", ""}, Sample{"Aes256", "sweep secret"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
