// The backup and restore modules: the archiver set-up they start from, and
// what their handlers show, log and answer during real runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "archive/ArchiverModules.h"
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

  // The name the backup stores for a file of src (full path, no leading "/").
  std::string Stored(const std::string& name) const { return src.substr(1) + "/" + name; }

  Port port;
  std::vector<std::string> processed, errors, catalog, burn;
};

TEST_F(Modules, BothStartFromTheProgramsArchiverSetUp) {
  TZipMod zip(&port, {});
  TRestoreMod restore(&port, {});
  for (TArchiveEngine* a : {&zip.Archiver, &restore.Archiver}) {
    EXPECT_EQ(a->Name, "Archiver");
    EXPECT_EQ(a->CompressionLevel(), clFastest);
    EXPECT_EQ(a->CompressionMode(), 1);
    EXPECT_EQ(a->CompressionAlgorithm, caZLIB);
    EXPECT_EQ(a->CryptoAlgorithm, caRijndael_128);
    EXPECT_EQ(a->SpanningMode(), smNone);
    EXPECT_TRUE(a->SpanningOptions.AdvancedNaming);
    EXPECT_EQ(a->SpanningOptions.VolumeSize, vsAutoDetect);
    EXPECT_EQ(a->SpanningOptions.FirstVolumeSize, 0u);
    EXPECT_EQ(a->Options.StorePath, spFullPath);
    EXPECT_TRUE(a->Options.FlushBuffers);
    EXPECT_TRUE(a->Options.OEMFileNames);
    EXPECT_FALSE(a->ExtractCorruptedFiles);
    // The rest as the engine has it.
    EXPECT_TRUE(a->Options.Recurse);
    EXPECT_EQ(a->Options.OverwriteMode, omAlways);
    EXPECT_EQ(a->Options.SearchAttr, 0x28BFu);
    EXPECT_TRUE(a->Password.empty());
    EXPECT_FALSE(a->Active());
    // Every question a handler does not answer is the engine's own: the
    // overwrite question, the password box, the disk-swap and disk-full
    // dialogs.
    EXPECT_FALSE(a->OnConfirmOverwrite);
    EXPECT_FALSE(a->OnConfirmProcessFile);
    EXPECT_FALSE(a->OnPassword);
    EXPECT_FALSE(a->OnExtractFile);
    EXPECT_FALSE(a->OnRequestFirstVolume);
    EXPECT_FALSE(a->OnRequestLastVolume);
    EXPECT_FALSE(a->OnRequestMiddleVolume);
    EXPECT_FALSE(a->OnDiskFull);
    EXPECT_TRUE(a->OnFileProgress);
    EXPECT_TRUE(a->OnOverallProgress);
    EXPECT_TRUE(a->OnProcessFileFailure);
  }
  EXPECT_TRUE(zip.Archiver.OnStoreFile);
  EXPECT_TRUE(zip.Archiver.OnRequestBlankVolume);
  EXPECT_TRUE(zip.Archiver.OnCopyTempFileProgress);
  EXPECT_TRUE(zip.Archiver.AfterOpen);
  EXPECT_FALSE(restore.Archiver.OnStoreFile);
  EXPECT_FALSE(restore.Archiver.OnRequestBlankVolume);
  EXPECT_FALSE(restore.Archiver.OnCopyTempFileProgress);
  EXPECT_FALSE(restore.Archiver.AfterOpen);
}

TEST_F(Modules, SetArchiveSpanningKnowsThreeKinds) {
  TZipMod zip(&port, {});
  struct Step {
    int kind;
    TArcSpanningMode mode;
  } steps[] = {{2, smSplitting}, {3, smSplitting}, {1, smSpanning}, {-1, smSpanning}, {0, smNone}};
  for (const auto& s : steps) {
    EXPECT_TRUE(zip.SetArchiveSpanning(s.kind));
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
  zip->Archiver.OpenArchive();
  zip->Archiver.FileMasks = {src + "/*.*"};
  zip->Archiver.AddFiles();
  zip->Archiver.CloseArchive();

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
  zip->Archiver.OpenArchive();
  zip->Archiver.FileMasks = {src + "/*.*"};
  zip->Archiver.AddFiles();
  zip->Archiver.CloseArchive();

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
  auto& a = restore.Archiver;
  a.FileName = arc;
  a.BaseDir = out;
  a.OpenArchive(fmShareDenyWrite);
  a.FileMasks = {"*.*"};
  a.ExtractFiles();

  EXPECT_THAT(log, ElementsAre("Error (Cannot create file \"" + out + "/b.txt\") Restoring b.txt"));
  EXPECT_EQ(ReadWhole(out + "/a.txt"), Sample(2000));
  EXPECT_EQ(ReadWhole(out + "/" + longName), Sample(2000, 3));
  EXPECT_THAT(TextsOf(port, "status"), ::testing::Contains("Restored : " + longName));  // never shortened
  ASSERT_FALSE(TextsOf(port, "progress").empty());
  EXPECT_EQ(TextsOf(port, "progress").back(), "100");
  EXPECT_THAT(port.lights, Each(false));
}

}  // namespace
