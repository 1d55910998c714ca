// Rebuilding damaged archives: what comes back, what is left out, and that
// the damaged file is only replaced by a complete archive.

#include <gtest/gtest.h>

#include <map>

#include "EngineTestSupport.h"
#include "archive/ArchiverModules.h"
#include "archive/CompressionSettings.h"
#include "platform/FileAttributes.h"

using namespace engine_test;

namespace {

class Repair : public EngineTest {
 protected:
  // Packs with the set-up the restore module repairs with (mode 1, zlib,
  // names relative to src), and a title.
  void PackTitled(const std::function<void(TArchiveEngine&)>& setup = {}) {
    auto e = Make();
    if (setup) setup(*e);
    e->OpenArchive();
    e->FileMasks = {"*.*"};
    e->AddFiles();
    e->SetArchiveComment("TITLE.HKN");
    e->CloseArchive();
  }

  // Flips a byte in the last bytes of the first entry's last block (its
  // zlib check value), just before the second entry, named second.
  void DamageTheEndOfTheFirstEntry(const std::string& second) {
    std::uint64_t secondStart = 0;
    {
      auto e = Make();
      e->OpenArchive(fmShareDenyWrite);
      ASSERT_EQ(e->Items().size(), 2u);
      ASSERT_EQ(e->Items()[1].name, second);
      secondStart = e->Items()[1].localHeaderOffset;
    }
    auto bytes = ReadBytes(arc);
    bytes[secondStart - 2] ^= 0xFF;
    WriteBytes(arc, bytes);
  }

  TArcRepairReport RepairInPlace(const std::string& password = {}) {
    auto e = Make();
    e->Password = password;
    return e->RepairArchive();
  }

  // name -> content of every entry, decoded from the archive.
  std::map<std::string, std::string> Contents(const std::string& password = {}) {
    auto e = Make();
    e->Password = password;
    e->OpenArchive(fmShareDenyWrite);
    std::map<std::string, std::string> out;
    for (const auto& item : e->Items()) {
      if (item.IsDirectory()) {
        out[item.name] = "<dir>";
        continue;
      }
      MemoryStream s;
      e->ExtractToStream(item.name, s);
      out[item.name] = std::string(s.Data().begin(), s.Data().end());
    }
    return out;
  }
};

TEST_F(Repair, AnUndamagedArchiveIsRebuiltToTheSameSizeWithItsTitleAndAttributes) {
  WriteFile(src + "/a.txt", Sample(100000));
  WriteFile(src + "/sub/b.txt", Sample(3000, 2));
  WriteFile(src + "/empty.txt", "");
  chmod((src + "/sub/b.txt").c_str(), 0444);
  PackTitled();
  const auto before = Contents();
  const auto size = fs::file_size(arc);

  RepairInPlace();
  EXPECT_EQ(fs::file_size(arc), size);
  EXPECT_EQ(Contents(), before);
  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  EXPECT_EQ(e->ArchiveComment(), "TITLE.HKN");
  for (const auto& item : e->Items())
    EXPECT_EQ(item.externalAttributes & platform::faReadOnly, item.name == "sub/b.txt" ? platform::faReadOnly : 0u)
        << item.name;
  EXPECT_TRUE(TempFilesIn(tmp.path()).empty());
  EXPECT_TRUE(TempFilesIn(temp).empty());
}

TEST_F(Repair, AnotherCompressionModeOrRootedNamesChangeTheSize) {
  WriteFile(src + "/a.txt", Sample(50000));
  PackTitled([](TArchiveEngine& e) { e.SetCompressionMode(6); });
  auto size = fs::file_size(arc);
  RepairInPlace();
  EXPECT_NE(fs::file_size(arc), size);
  EXPECT_EQ(Contents()["a.txt"], Sample(50000));

  // Names kept with their root lose it: they restore under a chosen folder.
  fs::remove(arc);
  PackTitled([](TArchiveEngine& e) { e.Options.StorePath = spFullPathWithDrive; });
  size = fs::file_size(arc);
  RepairInPlace();
  EXPECT_NE(fs::file_size(arc), size);
  const auto names = Contents();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names.begin()->first, (src + "/a.txt").substr(1));
}

TEST_F(Repair, AnArchiveCutInsideItsDirectoryKeepsEveryCompleteEntry) {
  for (int i = 0; i < 5; ++i) WriteFile(src + "/f" + std::to_string(i) + ".txt", Sample(2000 + i, unsigned(i)));
  PackTitled();
  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  const std::uint64_t lastEnd = fs::file_size(arc) - 40;  // inside the directory
  e->CloseArchive();
  fs::resize_file(arc, lastEnd);

  RepairInPlace();
  const auto got = Contents();
  ASSERT_EQ(got.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got.at("f" + std::to_string(i) + ".txt"), Sample(2000 + i, unsigned(i)));
}

TEST_F(Repair, AnEntryWithADamagedBlockKeepsWhatCameBeforeItUnderANameThatSaysSo) {
  const std::uint64_t block = BlockSizeForMode(1);
  const std::string big = Sample(std::size_t(block * 2 + 500), 7);
  WriteFile(src + "/a.bin", big);
  WriteFile(src + "/b.txt", "after");
  PackTitled([](TArchiveEngine& e) { e.FileMasks = {"a.bin", "b.txt"}; });
  DamageTheEndOfTheFirstEntry("b.txt");
  if (HasFatalFailure()) return;

  const TArcRepairReport report = RepairInPlace();
  const auto got = Contents();
  EXPECT_EQ(got.at("b.txt"), "after");
  // Never under its own name: the new check sum would certify wrong bytes.
  EXPECT_EQ(got.count("a.bin"), 0u);
  EXPECT_EQ(got.at("a.bin.damaged"), big.substr(0, std::size_t(block * 2)));
  ASSERT_EQ(report.damaged.size(), 1u);
  EXPECT_EQ(report.damaged[0].name, "a.bin");
  EXPECT_EQ(report.damaged[0].keptAs, "a.bin.damaged");
  EXPECT_TRUE(report.lost.empty());
  EXPECT_FALSE(report.Clean());
}

TEST_F(Repair, RestoredFilesKeepTheirDatesAttributesAndPermissions) {
  constexpr std::time_t when = 1'500'000'000;  // even: DOS times keep two-second steps
  const std::uint64_t block = BlockSizeForMode(1);
  WriteFile(src + "/b.txt", Sample(3000));
  WriteFile(src + "/a.bin", Sample(std::size_t(block * 2 + 100), 3));
  chmod((src + "/b.txt").c_str(), 0440);
  chmod((src + "/a.bin").c_str(), 0750);
  for (const char* name : {"/b.txt", "/a.bin"}) testing_support::SetModified(src + name, when);
  PackTitled([](TArchiveEngine& e) { e.FileMasks = {"a.bin", "b.txt"}; });
  // a.bin's last block is damaged: its first blocks are kept as a copy.
  DamageTheEndOfTheFirstEntry("b.txt");
  if (HasFatalFailure()) return;

  const TArcRepairReport report = RepairInPlace();
  ASSERT_EQ(report.damaged.size(), 1u);
  Unpack();
  EXPECT_TRUE(failures.empty());
  for (const char* name : {"/b.txt", "/a.bin.damaged"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(out + name));
    struct stat st {};
    ASSERT_EQ(stat((out + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, when);
  }
  EXPECT_EQ(fs::status(out + "/b.txt").permissions() & fs::perms::mask, fs::perms(0440));
  EXPECT_EQ(fs::status(out + "/a.bin.damaged").permissions() & fs::perms::mask, fs::perms(0750));
  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  for (const auto& item : e->Items())
    EXPECT_EQ(item.externalAttributes & platform::faReadOnly, item.name == "b.txt" ? platform::faReadOnly : 0u)
        << item.name;
}

// Each entry keeps the encryption it had, whatever password and cipher
// the repair is run with: a plain one stays plain, an encrypted one keeps
// its password and its cipher.
TEST_F(Repair, EveryEntryKeepsItsOwnEncryption) {
  WriteFile(src + "/a.txt", Sample(5000));
  WriteFile(src + "/b.txt", Sample(4000, 2));
  PackTitled([](TArchiveEngine& e) {
    e.Password = "secret";
    e.CryptoAlgorithm = caBlowfish;
    e.FileMasks = {"a.txt"};
  });
  Pack({"b.txt"});
  auto ciphers = [this] {
    auto e = Make();
    e->OpenArchive(fmShareDenyWrite);
    const auto bytes = ReadBytes(arc);
    std::map<std::string, std::uint16_t> got;
    for (const auto& item : e->Items()) {
      std::span<const std::uint8_t, TArcDataHeader::Size> h(bytes.data() + DataAreaOffset(bytes, item),
                                                            TArcDataHeader::Size);
      got[item.name] = item.IsEncrypted() ? TArcDataHeader::Unpack(h).cryptoAlgorithm : NoCrypto;
    }
    return got;
  };
  const std::map<std::string, std::uint16_t> before{{"a.txt", caBlowfish}, {"b.txt", NoCrypto}};
  ASSERT_EQ(ciphers(), before);

  RepairInPlace("secret");  // the engine's own cipher is another one
  EXPECT_EQ(ciphers(), before);
  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  EXPECT_TRUE(e->IsFilePasswordValid("a.txt", "secret"));
  EXPECT_FALSE(e->IsFilePasswordValid("a.txt", "other"));
  e->CloseArchive();
  const auto got = Contents("secret");
  EXPECT_EQ(got.at("a.txt"), Sample(5000));
  EXPECT_EQ(got.at("b.txt"), Sample(4000, 2));
}

TEST_F(Repair, RefusalsLeaveTheArchiveAsItWas) {
  WriteFile(src + "/a.txt", "alpha");
  PackTitled();
  const auto bytes = ReadBytes(arc);

  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  try {
    e->RepairArchive();
    FAIL() << "an open archive was repaired";
  } catch (const EArcException& x) {
    EXPECT_EQ(x.Message(), "Archive is open. You should close it beore performing this operation.");
  }
  e->CloseArchive();

  // An output that cannot be created names the file tested.
  const std::string target = tmp / "no-such-folder/out.hkn";
  try {
    e->RepairArchive(target);
    FAIL() << "repaired into a missing folder";
  } catch (const EArcException& x) {
    EXPECT_EQ(x.Message(),
              "Cannot create output file. Probably file is locked by another process. FileName = '" + target + "'.");
  }
  EXPECT_EQ(ReadBytes(arc), bytes);

  // With a target the archive itself is left alone, also when the target
  // is the archive under another name.
  const std::string copy = tmp / "copy.hkn";
  e->RepairArchive(copy);
  EXPECT_EQ(ReadBytes(arc), bytes);
  EXPECT_EQ(fs::file_size(copy), bytes.size());  // only the dates are new
  fs::create_symlink(arc, tmp / "alias.hkn");
  e->RepairArchive(tmp / "alias.hkn");
  EXPECT_EQ(fs::file_size(arc), bytes.size());
  EXPECT_EQ(Contents().at("a.txt"), "alpha");
  // Nothing was repaired in place: no archive was kept aside.
  for (const char* name : {"test.hkn.bak", "copy.hkn.bak", "alias.hkn.bak"})
    EXPECT_FALSE(fs::exists(tmp / name)) << name;
}

// In place, the archive as it was is kept as NAME.bak, an older one of that
// name replaced; a repair that does not finish keeps none.
TEST_F(Repair, TheDamagedArchiveIsKeptBesideTheRepairedOne) {
  for (int i = 0; i < 3; ++i) WriteFile(src + "/f" + std::to_string(i) + ".txt", Sample(2000 + i, unsigned(i)));
  PackTitled();
  fs::resize_file(arc, fs::file_size(arc) - 40);  // cut inside the directory
  const auto damaged = ReadBytes(arc);
  const std::string kept = arc + ".bak";
  WriteFile(kept, "an older one");

  const TArcRepairReport report = RepairInPlace();
  EXPECT_EQ(report.original, kept);
  EXPECT_EQ(ReadBytes(kept), damaged);
  EXPECT_EQ(Contents().size(), 3u);
  EXPECT_TRUE(TempFilesIn(tmp.path()).empty());

  // Stopped before the end: the archive is as it was and nothing is kept.
  fs::remove(kept);
  const auto repaired = ReadBytes(arc);
  auto e = Make();
  std::stop_source stop;
  stop.request_stop();
  e->StopToken = stop.get_token();
  EXPECT_THROW(e->RepairArchive(), EArcException);
  EXPECT_EQ(ReadBytes(arc), repaired);
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace

namespace {

// An ordinary ZIP archive comes back in the program's own format: its
// entries are re-coded with the program's block methods.
TEST_F(Repair, AZipArchiveMadeByInfoZipIsRebuiltReadable) {
  if (!Exists("/usr/bin/zip")) GTEST_SKIP() << "zip is not installed";
  WriteFile(src + "/f.txt", Sample(30000));
  const std::string command = "cd '" + src + "' && zip -q -X '" + arc + "' f.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  RepairInPlace();
  EXPECT_EQ(Contents().at("f.txt"), Sample(30000));
}

}  // namespace
