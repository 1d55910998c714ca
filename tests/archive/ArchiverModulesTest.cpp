// The backup and restore modules: the archiver set-up they start from, and
// what their handlers show, log and answer during real runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "archive/ArchiverModules.h"
#include "archive/DataHeader.h"
#include "support/Transcript.h"

using namespace engine_test;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using testing_support::TextsOf;

namespace {

// Records the activity light too.
class Port : public platform::ScriptedPort {
 public:
  using ScriptedPort::ScriptedPort;
  void SetActivityLight(bool on) override { lights.push_back(on); }
  std::vector<bool> lights;
};

class Modules : public EngineTest {
 protected:
  std::unique_ptr<TZipMod> Backup() {
    auto m = std::make_unique<TZipMod>(&port, TZipMod::Lists{&processed, &errors, &catalog, &burn});
    m->Archiver.FileName = arc;
    m->Archiver.BaseDir = src;
    m->Archiver.TempDir = temp;
    return m;
  }

  // Adds every file of src, as a backup does.
  void BackUpSrc(TZipMod& zip) {
    zip.Archiver.OpenArchive();
    zip.Archiver.FileMasks = {src + "/*.*"};
    zip.Archiver.AddFiles();
    zip.Archiver.CloseArchive();
  }

  // Extracts the whole archive into out, as a restore does.
  void RestoreIntoOut(TRestoreMod& restore) {
    restore.Archiver.FileName = arc;
    restore.Archiver.BaseDir = out;
    restore.Archiver.OpenArchive(fmShareDenyWrite);
    restore.Archiver.FileMasks = {"*.*"};
    restore.Archiver.ExtractFiles();
  }

  // The name the backup stores for a file of src (full path, no leading "/").
  std::string Stored(const std::string& name) const { return src.substr(1) + "/" + name; }

  Port port;
  std::vector<std::string> processed, errors, catalog, burn;
};

// What a backup writes: every entry under its full path, compressed at the
// fastest mode and, with a password, enciphered with AES-128.
TEST_F(Modules, ABackupIsFastestCompressedAes128AndStoredUnderFullPaths) {
  WriteFile(src + "/a.txt", Sample(20000));
  WriteFile(src + "/sub/b.txt", Sample(7000, 2));
  auto zip = Backup();
  zip->Archiver.Password = "backup secret";
  BackUpSrc(*zip);

  auto check = Make();
  check->OpenArchive(fmShareDenyWrite);
  EXPECT_THAT(List(*check), UnorderedElementsAre(Stored("a.txt"), Stored("sub/b.txt")));
  const auto bytes = ReadBytes(arc);
  for (const auto& item : check->Items()) {
    if (item.IsDirectory()) continue;
    SCOPED_TRACE(item.name);
    const std::uint64_t at = DataAreaOffset(bytes, item);
    ASSERT_LE(at + TArcDataHeader::Size, bytes.size());
    const auto header = TArcDataHeader::Unpack(
        std::span<const std::uint8_t, TArcDataHeader::Size>(bytes.data() + at, TArcDataHeader::Size));
    EXPECT_EQ(header.compressionAlgorithm, caZLIB);
    EXPECT_EQ(header.compressionMode, 1);
    EXPECT_EQ(header.cryptoAlgorithm, caRijndael_128);
    EXPECT_TRUE(CheckPassword(header, "backup secret"));
    EXPECT_FALSE(CheckPassword(header, "another"));
    EXPECT_LT(item.compressedSize, item.uncompressedSize);
  }
  check->Password = "backup secret";
  EXPECT_EQ(check->TestFiles(), check->FileCount());
}

// A file whose bytes no longer match their check sum is not restored: the
// copy already on disk stays, and the device log names the file. The same
// archive would give the damaged bytes to an engine asked for them.
TEST_F(Modules, TheRestoreModuleRefusesACorruptedFile) {
  WriteFile(src + "/stored.txt", Sample(5000, 9));
  Pack({"stored.txt"}, [](TArchiveEngine& e) { e.SetCompressionLevel(clNone); });
  DamageEveryEntrysData();
  WriteFile(out + "/stored.txt", "the copy on disk");

  std::vector<std::string> log;
  TRestoreMod restore(&port, [&](const std::string& line) { log.push_back(line); });
  RestoreIntoOut(restore);
  EXPECT_EQ(ReadWhole(out + "/stored.txt"), "the copy on disk");
  EXPECT_THAT(log, ElementsAre("Error (Invalid size or check sum of file or unsupported compression format) "
                               "Restoring stored.txt"));
  EXPECT_THAT(TempFilesIn(out), ::testing::IsEmpty());

  Unpack([](TArchiveEngine& e) { e.ExtractCorruptedFiles = true; });
  EXPECT_EQ(ReadWhole(out + "/stored.txt").size(), 5000u);
  EXPECT_NE(ReadWhole(out + "/stored.txt"), Sample(5000, 9));
}

// The modules answer no question themselves: the password box and the
// overwrite question are the engine's own, asked through the port.
TEST_F(Modules, TheRestoreModuleAsksForThePasswordAndTheOverwriteThroughThePort) {
  WriteFile(src + "/a.txt", "from the archive");
  Pack({"a.txt"}, [](TArchiveEngine& e) { e.Password = "right"; });
  WriteFile(out + "/a.txt", "on disk");

  TRestoreMod restore(&port, [](const std::string&) {});
  restore.Archiver.Options.OverwriteMode = omPrompt;
  port.QueueAnswer(platform::Answer::Yes);
  port.QueuePassword("right");
  RestoreIntoOut(restore);
  EXPECT_EQ(ReadWhole(out + "/a.txt"), "from the archive");
  EXPECT_THAT(TextsOf(port, "ask"), ElementsAre("Overwrite file \"" + out + "/a.txt\" with \"a.txt\""));
  EXPECT_THAT(TextsOf(port, "password"), ElementsAre("Enter password: "));
}

TEST_F(Modules, SetArchiveSpanningKnowsThreeKinds) {
  TZipMod zip(&port, {});
  struct Step {
    int kind;
    TArcSpanningMode mode;
  } steps[] = {{2, smSplitting}, {3, smSplitting}, {1, smSpanning}, {-1, smSpanning}, {0, smNone}};
  for (const auto& s : steps) {
    EXPECT_TRUE(zip.SetArchiveSpanning(s.kind)) << s.kind;
    EXPECT_EQ(zip.Archiver.SpanningMode(), s.mode) << s.kind;
  }
}

TEST_F(Modules, ABackupLogsEveryFileTakenAndTheOneThatVanished) {
  // Names whose stored form is exactly 85 and 86 characters long.
  const std::size_t prefix = Stored("").size();
  ASSERT_LT(prefix, 80u) << "temporary folder path too long for this test";
  const std::string name85 = std::string(85 - prefix, 'p'), name86 = std::string(86 - prefix, 'q');
  WriteFile(src + "/a.txt", Sample(3000));
  WriteFile(src + "/b.txt", Sample(3000, 2));
  WriteFile(src + "/" + name85, "85");
  WriteFile(src + "/" + name86, "86");

  auto zip = Backup();
  auto overall = zip->Archiver.OnOverallProgress;
  zip->Archiver.OnOverallProgress = [&](TArchiveEngine& a, double progress, TArcProcessOperation op,
                                        TArcProgressPhase phase, bool& cancel) {
    // Collected, and gone before it is compressed.
    if (phase == ppStart) fs::remove(src + "/b.txt");
    overall(a, progress, op, phase, cancel);
  };
  BackUpSrc(*zip);

  // The processed list counts what the archive holds: the vanished file
  // left it when it failed.
  EXPECT_THAT(processed, UnorderedElementsAre("Archived >" + Stored("a.txt"), "Archived >" + Stored(name85),
                                              "Archived >" + Stored(name86)));
  EXPECT_THAT(errors, ElementsAre("Error (Cannot open file \"" + src + "/b.txt\") Archiving >" + src + "/b.txt"));
  auto status = TextsOf(port, "status");
  EXPECT_THAT(status, ::testing::Contains("Archived : " + Stored("a.txt")));
  EXPECT_THAT(status, ::testing::Contains("Archived : " + Stored(name85)));
  EXPECT_THAT(status, ::testing::Contains("Archived : " + Stored(name86).substr(0, 80) + "..."));
  EXPECT_THAT(status, ::testing::Not(::testing::Contains("Archived : " + Stored(name86))));
  auto progress = TextsOf(port, "progress");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), "0");
  EXPECT_EQ(progress.back(), "100");
  EXPECT_FALSE(port.lights.empty());
  EXPECT_THAT(port.lights, Each(false));
  EXPECT_TRUE(burn.empty());  // one archive file: no volume was asked for
  EXPECT_TRUE(catalog.empty());

  auto check = Make();
  check->OpenArchive(fmShareDenyWrite);
  EXPECT_THAT(List(*check), UnorderedElementsAre(Stored("a.txt"), Stored(name85), Stored(name86)));

  // The progress bar gets the nearest whole number.
  const auto before = progress.size();
  bool cancel = false;
  for (double p : {49.5, 33.4, 99.6}) zip->Archiver.OnOverallProgress(zip->Archiver, p, poAdd, ppProcess, cancel);
  progress = TextsOf(port, "progress");
  EXPECT_THAT(std::vector<std::string>(progress.begin() + std::ptrdiff_t(before), progress.end()),
              ElementsAre("50", "33", "100"));
  EXPECT_FALSE(cancel);
}

TEST(ArchivedStatusText, CountsCharactersNotBytes) {
  const std::string e = "\xC3\xA9";  // one character, two bytes
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  struct Case {
    std::string name, shown;
  } cases[] = {
      {times("a", 85), times("a", 85)},
      {times("a", 86), times("a", 80) + "..."},
      {times(e, 85), times(e, 85)},
      {times(e, 86), times(e, 80) + "..."},
      {times("a", 79) + times(e, 7), times("a", 79) + e + "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(ArchivedStatusText(c.name), "Archived : " + c.shown) << c.name;
}

TEST_F(Modules, ASplitBackupRequestsEveryVolumeIncludingTheFirst) {
  WriteFile(src + "/a.bin", [] {
    std::string s(150000, '\0');
    std::mt19937 rng(5);
    for (auto& c : s) c = char(rng());
    return s;
  }());
  WriteFile(src + "/b.txt", Sample(3000));
  auto zip = Backup();
  auto overall = zip->Archiver.OnOverallProgress;
  zip->Archiver.OnOverallProgress = [&](TArchiveEngine& a, double progress, TArcProcessOperation op,
                                        TArcProgressPhase phase, bool& cancel) {
    if (phase == ppStart) fs::remove(src + "/b.txt");  // a file lost on the way does not cost the set
    overall(a, progress, op, phase, cancel);
  };
  zip->Archiver.FileName = tmp / "X.HKN";
  EXPECT_TRUE(zip->SetArchiveSpanning(2));
  zip->Archiver.SpanningOptions.VolumeSize = vsCustom;
  zip->Archiver.SpanningOptions.SetCustomVolumeSize(65536);
  zip->Archiver.FreeSpace = [](const std::string&) { return std::uint64_t(1) << 40; };
  BackUpSrc(*zip);

  const std::string v1 = tmp / "X_001.HKN", v2 = tmp / "X_002.HKN", v3 = tmp / "X_003.HKN";
  EXPECT_THAT(burn, ElementsAre(v1, v2, v3));
  EXPECT_THAT(catalog, ElementsAre(" - " + v1, " - " + v2, " - " + v3));
  EXPECT_THAT(errors, ElementsAre("Error (Cannot open file \"" + src + "/b.txt\") Archiving >" + src + "/b.txt"));
  EXPECT_TRUE(TextsOf(port, "ask").empty());
  {
    auto check = Make();
    check->FileName = tmp / "X.HKN";
    check->OpenArchive(fmShareDenyWrite);
    EXPECT_EQ(check->SpanningMode(), smSplitting);
    EXPECT_THAT(List(*check), ElementsAre(Stored("a.bin")));
    EXPECT_EQ(check->TestFiles(), 1u);
  }

  // A spanned backup onto a disk too small for a volume shows the engine's
  // own disk-full question; the blank disks are the module's business.
  burn.clear();
  auto cd = Backup();
  cd->Archiver.FileName = tmp / "Y.HKN";
  cd->SetArchiveSpanning(1);
  cd->Archiver.SpanningOptions.VolumeSize = vs1_44MB;
  cd->Archiver.FreeSpace = [](const std::string&) { return std::uint64_t(1'000'000); };
  EXPECT_THROW(cd->Archiver.OpenArchive(), EArcException);
  EXPECT_THAT(TextsOf(port, "ask"),
              ElementsAre("Disk is full. Required free space: 1457664 bytes, but available only: 1000000 bytes. "
                          "Clean the disk or find another blank disk"));
  EXPECT_THAT(burn, ElementsAre(std::string(tmp / "Y_001.HKN")));
}

TEST_F(Modules, ARestoreLogsAFileItCannotWriteAndGoesOn) {
  const std::string longName = std::string(120, 'r') + ".txt";
  WriteFile(src + "/a.txt", Sample(2000));
  WriteFile(src + "/b.txt", Sample(2000, 2));
  WriteFile(src + "/" + longName, Sample(2000, 3));
  Pack();
  fs::create_directories(out + "/b.txt");  // a folder where the file goes

  std::vector<std::string> log;
  TRestoreMod restore(&port, [&](const std::string& line) { log.push_back(line); });
  RestoreIntoOut(restore);

  EXPECT_THAT(log, ElementsAre("Error (Cannot create file \"" + out + "/b.txt\") Restoring b.txt"));
  EXPECT_EQ(ReadWhole(out + "/a.txt"), Sample(2000));
  EXPECT_EQ(ReadWhole(out + "/" + longName), Sample(2000, 3));
  EXPECT_THAT(TextsOf(port, "status"), ::testing::Contains("Restored : " + longName));  // never shortened
  ASSERT_FALSE(TextsOf(port, "progress").empty());
  EXPECT_EQ(TextsOf(port, "progress").back(), "100");
  EXPECT_THAT(port.lights, Each(false));
}

}  // namespace
