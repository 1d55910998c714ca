// Volume sets end to end through the engine: written split or spanned, read
// back under either naming, cut short by the disk or by the user, and the
// questions asked along the way.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "EngineTestSupport.h"
#include "archive/ArcSignatures.h"
#include "archive/ByteOrder.h"
#include "archive/CentralRecord.h"
#include "archive/EndRecords.h"
#include "archive/LocalHeader.h"
#include "support/Transcript.h"

using namespace engine_test;
using ::testing::ElementsAre;

namespace {

// Free space a disk reports when a test wants room never to run out; 2^40 bytes is far above any
// set written here.
constexpr std::uint64_t PlentyOfRoom = std::uint64_t(1) << 40;
// Message of a cancelled or failed volume request: native error 45 carries it as Message(), and
// error 44 carries it in what() with the native error suffix appended.
const std::string Cancelled = "Cannot open archive file. Opening aborted or invalid file";

// Bytes no codec shrinks, so how many volumes a set takes follows from the
// file sizes.
std::string Noise(std::size_t n, unsigned seed) {
  // Each file gets its own seed, so files differ from one another and the same seed gives the same
  // bytes on every run; each character takes the low byte of a 32-bit draw.
  std::string s(n, '\0');
  std::mt19937 rng(seed);
  for (auto& c : s) c = char(rng());
  return s;
}

// No bounds check here: the span covers whatever lies at offset, so each caller must keep offset +
// N within the vector.
template <std::size_t N>
std::span<const std::uint8_t, N> At(const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
  // The fixed extent N is the form the record Parse functions take.
  return std::span<const std::uint8_t, N>(bytes.data() + offset, N);
}

// What the volume files themselves say about the records on them.
struct Layout {
  // Parsed from the last TArcEndRecord::Size bytes of the last volume; left default when that
  // volume is shorter than a record.
  TArcEndRecord end;
  // Signature at the start of each volume that follows one closed short of
  // its limit.
  std::vector<std::uint32_t> afterShortVolume;
};

// Checks, from the bytes of the volumes (by index) alone, that no volume is
// over its limit, that no local header with its name and extra field and no
// central record is cut between two volumes, and that the end record closes
// the last volume (the sets here carry no comment).
Layout CheckVolumes(const std::vector<std::string>& volumes, const TArcDirArray& items,
                    const TArcSpanningOptions& options) {
  Layout layout;
  std::vector<std::vector<std::uint8_t>> bytes;
  for (const auto& v : volumes) bytes.push_back(ReadBytes(v));
  // A volume counts as short when it holds fewer bytes than its limit and another follows; the
  // first four bytes of the next volume, as le::Get32 reads them, show which record forced the
  // early close.
  for (std::uint32_t i = 0; i < bytes.size(); ++i) {
    // Limits come from LimitOf(i), so a first volume with its own size is held to that size and
    // the others to the common one.
    EXPECT_LE(bytes[i].size(), options.LimitOf(i)) << volumes[i];
    if (i + 1 < bytes.size() && bytes[i].size() < options.LimitOf(i) && bytes[i + 1].size() >= 4)
      layout.afterShortVolume.push_back(le::Get32(bytes[i + 1].data()));
  }
  // Each entry's local header, name and extra field must lie wholly on the volume the directory
  // names; any part that would cross a boundary shows up as running past volume.size().
  for (const auto& item : items) {
    SCOPED_TRACE(item.name);
    if (item.diskNumberStart >= bytes.size()) {
      ADD_FAILURE() << "no volume " << item.diskNumberStart;
      continue;
    }
    const auto& volume = bytes[item.diskNumberStart];
    // Checked before parsing so At never reads past the vector; continue still checks the
    // remaining entries.
    if (item.localHeaderOffset + TArcLocalHeader::Size > volume.size()) {
      ADD_FAILURE() << "local header cut";
      continue;
    }
    auto h = TArcLocalHeader::Parse(At<TArcLocalHeader::Size>(volume, item.localHeaderOffset));
    EXPECT_EQ(h.signature, sig::LocalNative);
    // Name and extra field lengths come from the local header itself, not from the directory
    // entry.
    EXPECT_LE(item.localHeaderOffset + TArcLocalHeader::Size + h.nameLength + h.extraLength, volume.size());
  }

  // bytes.back() is the set's main file, because Volumes() appends it after the numbered volumes.
  const auto& last = bytes.back();
  if (last.size() < TArcEndRecord::Size) {
    ADD_FAILURE() << "no end record";
    return layout;
  }
  // The end record is expected flush with the end of the last volume, which holds only because
  // these sets carry no archive comment.
  layout.end = TArcEndRecord::Parse(At<TArcEndRecord::Size>(last, last.size() - TArcEndRecord::Size));
  EXPECT_EQ(layout.end.signature, sig::EndNative);
  // thisVolume counts from zero, so a set of three volumes ends on volume 2.
  EXPECT_EQ(layout.end.thisVolume, bytes.size() - 1);
  EXPECT_EQ(layout.end.totalEntries, items.size());

  // Walks the directory from where the end record says it starts, jumping to offset 0 of the next
  // volume whenever fewer than TArcCentralRecord::Size bytes remain, since no fixed record part
  // may be cut.
  std::uint32_t v = layout.end.directoryVolume;
  std::uint64_t at = layout.end.directoryOffset, total = 0;
  for (std::size_t i = 0; i < layout.end.totalEntries; ++i) {
    if (bytes[v].size() - at < TArcCentralRecord::Size) {
      if (++v >= bytes.size()) {
        ADD_FAILURE() << "directory runs past the last volume";
        return layout;
      }
      at = 0;
    }
    auto r = TArcCentralRecord::Parse(At<TArcCentralRecord::Size>(bytes[v], at));
    EXPECT_EQ(r.signature, sig::CentralNative) << "record " << i;
    // A record's full length is its fixed part plus its name, extra field and comment, and all of
    // it must fit on the volume where the record starts.
    std::uint64_t length = TArcCentralRecord::Size + r.nameLength + r.extraLength + r.commentLength;
    EXPECT_LE(at + length, bytes[v].size()) << "central record " << i << " cut";
    at += length;
    total += length;
  }
  // The lengths summed over every volume must equal directorySize; bytes left unused at the end of
  // a short volume are not counted.
  EXPECT_EQ(total, layout.end.directorySize);
  return layout;
}

// Sets are written into disk, and elsewhere is where a test moves a volume it wants to hide; src,
// out, tmp and the helpers not defined here come from the engine_test support.
class VolumeEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Both folders must exist before a set is written to disk or a volume is moved into elsewhere.
    fs::create_directories(disk);
    fs::create_directories(elsewhere);
  }

  // An archiver that writes a split set to `set` in volumes of `volume`
  // bytes, onto a disk with room to spare.
  std::unique_ptr<TArchiveEngine> Splitter(std::uint64_t volume, platform::UserPort* port = nullptr) {
    auto e = Make(port);
    e->FileName = set;
    e->SetSpanningMode(smSplitting);
    // vsCustom makes the custom size the limit; SetCustomVolumeSize raises anything under 65,536
    // to that floor, as the options test shows.
    e->SpanningOptions.VolumeSize = vsCustom;
    e->SpanningOptions.SetCustomVolumeSize(volume);
    // With free space always PlentyOfRoom, only the volume size decides where a volume closes;
    // tests that want a full disk replace FreeSpace after this call.
    e->FreeSpace = [](const std::string&) { return PlentyOfRoom; };
    return e;
  }

  // The set's last volume takes the set's own name only on CloseArchive, as the empty-set test
  // shows, so the volumes are complete only after this returns.
  static void AddAll(TArchiveEngine& e) {
    e.OpenArchive();
    e.FileMasks = {"*.*"};
    e.AddFiles();
    e.CloseArchive();
  }

  // Opens the set as a restore does, extracting into out.
  std::unique_ptr<TArchiveEngine> Reader(const std::function<void(TArchiveEngine&)>& setup = {}) {
    // setup runs before OpenArchive so that handlers for missing volumes are already in place when
    // the open asks for them.
    auto e = Make();
    e->FileName = set;
    e->BaseDir = out;
    // Failures during extraction land in failures, which the tests inspect afterwards.
    RecordFailures(*e);
    if (setup) setup(*e);
    e->OpenArchive(fmShareDenyWrite);
    return e;
  }

  // Names only, sorted, so ElementsAre can compare a folder's contents in a fixed order.
  static std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Total size of every file on disk; the disk-full cases derive free space from it, so the disk
  // fills as volumes are written.
  std::uint64_t BytesOnDisk() const {
    std::uint64_t used = 0;
    for (const auto& entry : fs::directory_iterator(disk)) used += entry.file_size();
    return used;
  }

  // The set's volumes by index, as the advanced naming calls them.
  std::vector<std::string> Volumes() const {
    // Numbered volumes are picked by their X_ prefix in sorted order and the set file is appended
    // last; under the X.Fnn naming the list holds only the set file.
    std::vector<std::string> volumes;
    for (const auto& name : FilesIn(disk))
      if (name.rfind("X_", 0) == 0) volumes.push_back(disk + "/" + name);
    volumes.push_back(set);
    return volumes;
  }

  // Every file of src came back into out, byte for byte.
  void ExpectOutMatchesSrc() {
    // Counts regular files so the check cannot pass on an empty src.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      std::string rel = fs::relative(entry.path(), src).string();
      // ASSERT returns from this helper at once, so a missing file is not read and compared.
      ASSERT_TRUE(Exists(out + "/" + rel)) << rel;
      EXPECT_EQ(ReadWhole(out + "/" + rel), ReadWhole(entry.path().string())) << rel;
    }
    EXPECT_GT(files, 0u);
  }

  // Extracts everything and checks it; the directory listing and the test
  // of every entry must agree with what src holds.
  void ExpectReadsWhole(const std::function<void(TArchiveEngine&)>& setup = {}) {
    // out is cleared first so that files left by an earlier read cannot satisfy the comparison.
    fs::remove_all(out);
    auto e = Reader(setup);
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(List(*e).size(), files);
    // With the masks cleared, TestFiles is expected to cover every entry and report as many as
    // FileCount.
    e->FileMasks.clear();
    EXPECT_EQ(e->TestFiles(), e->FileCount());
    e->FileMasks = {"*.*"};
    e->ExtractFiles();
    // The streamed message is built only when the check fails, so front() is read only while
    // failures holds something.
    EXPECT_TRUE(failures.empty()) << failures.front().message;
    ExpectOutMatchesSrc();
  }

  // Small files whose stored names run to about 240 bytes, so that volume
  // boundaries often meet a local header or a central record.
  void LongNamedFiles(int count) {
    // The stored name is folder_ plus 60 f's (67), /entry_nnn_ (11), 160 n's and .txt (4): 242
    // bytes.
    const std::string folder = src + "/folder_" + std::string(60, 'f');
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/entry_%03d_", i);
      // Contents run from 30 to 129 bytes by i*37 mod 100; for example i = 3 gives 30 + 11 = 41
      // bytes.
      WriteFile(folder + name + std::string(160, 'n') + ".txt", Noise(30 + std::size_t(i * 37 % 100), unsigned(i)));
    }
  }

  // Four volumes (X_001.HKN to X_003.HKN and X.HKN) with data on each and
  // the directory on the last.
  void WriteFourVolumes() {
    // 208,000 bytes of data that no codec shrinks need more than three volumes of 65,536 (196,608
    // bytes), so four are written.
    for (unsigned i = 0; i < 4; ++i) WriteFile(src + "/n" + std::to_string(i) + ".bin", Noise(52000, i));
    AddAll(*Splitter(65536));
    // ASSERT_THAT inside a helper only returns from the helper; the calling test carries on.
    ASSERT_THAT(FilesIn(disk), ElementsAre("X.HKN", "X_001.HKN", "X_002.HKN", "X_003.HKN"));
  }

  std::string disk = tmp / "disk";
  std::string elsewhere = tmp / "elsewhere";
  // Main file of every set; numbered volumes are named from it in the same folder, e.g. X_001.HKN.
  std::string set = disk + "/X.HKN";
};

TEST_F(VolumeEngineTest, FloppySizedSetHoldsItsLimitAndReadsUnderEitherNaming) {
  // Ten files of 330,000 bytes (3.3 MB), plus the long-named files, need three volumes of
  // 1,457,664 bytes, since two hold only 2,915,328.
  for (unsigned i = 0; i < 10; ++i) WriteFile(src + "/big/b" + std::to_string(i) + ".bin", Noise(330000, i));
  LongNamedFiles(40);
  // Splitter(0) only sets a custom size; switching VolumeSize to vs1_44MB next makes the fixed
  // floppy size the limit.
  auto e = Splitter(0);
  e->SpanningOptions.VolumeSize = vs1_44MB;
  AddAll(*e);

  ASSERT_THAT(FilesIn(disk), ElementsAre("X.HKN", "X_001.HKN", "X_002.HKN"));
  for (const auto& v : Volumes()) EXPECT_LE(fs::file_size(v), 1'457'664u) << v;
  auto reader = Reader();
  // The reader sets no mode, so the mode it reports is taken from the set.
  EXPECT_EQ(reader->SpanningMode(), smSplitting);
  Layout layout = CheckVolumes(Volumes(), reader->Items(), e->SpanningOptions);
  EXPECT_EQ(layout.end.thisVolume, 2);
  EXPECT_EQ(layout.end.directoryVolume, 2);  // X.HKN holds the directory
  // Closes this reader so that no volume is held open while the set is read again and its files
  // renamed.
  reader.reset();
  ExpectReadsWhole();

  // The same volumes under the other naming are found and that naming taken.
  fs::rename(disk + "/X_001.HKN", disk + "/X.F01");
  fs::rename(disk + "/X_002.HKN", disk + "/X.F02");
  ExpectReadsWhole();
  auto renamed = Reader();
  EXPECT_EQ(renamed->SpanningMode(), smSplitting);
  EXPECT_FALSE(renamed->SpanningOptions.AdvancedNaming);
}

TEST_F(VolumeEngineTest, SmallVolumesKeepEveryRecordWholeAndSpanTheDirectory) {
  struct Case {
    const char* name;
    std::uint64_t custom, first;
    std::uint64_t firstVolumeAtLeast;  // shows which limit the first volume had
  } cases[] = {
      {"a custom size below the floor", 1000, 0, 60000},
      {"a first volume sized apart", 70000, 120000, 100000},
  };
  LongNamedFiles(300);  // a directory of over 65,536 bytes
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts on an empty disk so that the volumes of the previous case are not counted.
    fs::remove_all(disk);
    fs::create_directories(disk);
    // Case one: 1000 is raised to the 65,536 floor, hence at least 60,000 on volume 0; case two:
    // FirstVolumeSize 120,000 gives volume 0 a limit of its own above the 70,000 of the rest,
    // hence at least 100,000.
    auto e = Splitter(c.custom);
    e->SpanningOptions.FirstVolumeSize = c.first;
    AddAll(*e);

    auto volumes = Volumes();
    ASSERT_GE(volumes.size(), 3u);
    EXPECT_GE(fs::file_size(volumes[0]), c.firstVolumeAtLeast);
    auto reader = Reader();
    Layout layout = CheckVolumes(volumes, reader->Items(), e->SpanningOptions);
    // A directory that starts before the last volume was spanned across volumes.
    EXPECT_LT(layout.end.directoryVolume, layout.end.thisVolume);
    // Some volume was closed early so that a local header went whole onto
    // the next, and one so that a central record did.
    EXPECT_THAT(layout.afterShortVolume, ::testing::Contains(sig::LocalNative));
    EXPECT_THAT(layout.afterShortVolume, ::testing::Contains(sig::CentralNative));
    reader.reset();
    ExpectReadsWhole();
  }
}

TEST_F(VolumeEngineTest, AnEntryRunsOnAcrossSeveralVolumesWithCopyProgress) {
  // 300,000 incompressible bytes at 65,536 per volume fill four volumes (262,144 bytes) and part
  // of a fifth, giving the five volumes checked below.
  WriteFile(src + "/huge.bin", Noise(300000, 9));
  WriteFile(src + "/after.txt", Sample(3000));
  auto e = Splitter(65536);
  std::vector<std::pair<TArcProgressPhase, double>> copy;
  // Records each copy progress callback of the temporary file into the volumes.
  e->OnCopyTempFileProgress = [&](TArchiveEngine&, double progress, TArcProgressPhase phase, bool&) {
    copy.emplace_back(phase, progress);
  };
  e->OpenArchive();
  // Only huge.bin is added; after.txt stays out by the mask, so the reader finds a single entry.
  e->FileMasks = {"huge.bin"};
  e->AddFiles();
  e->CloseArchive();

  // A single process step at 100 is expected, even though the copy crosses five volumes.
  EXPECT_THAT(
      copy, ElementsAre(std::make_pair(ppStart, 0.0), std::make_pair(ppProcess, 100.0), std::make_pair(ppEnd, 100.0)));
  EXPECT_EQ(Volumes().size(), 5u);
  auto reader = Reader();
  ASSERT_EQ(reader->FileCount(), 1u);
  // The entry starts at offset 0 of volume 0, so its data is what runs on across every later
  // volume.
  EXPECT_EQ(reader->Items()[0].diskNumberStart, 0u);
  EXPECT_EQ(reader->Items()[0].localHeaderOffset, 0u);
  reader->FileMasks = {"*.*"};
  reader->ExtractFiles();
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(ReadWhole(out + "/huge.bin"), ReadWhole(src + "/huge.bin"));
  // No temporary file may outlive the close.
  EXPECT_TRUE(TempFilesIn(temp).empty());
}

TEST_F(VolumeEngineTest, OpeningTakesTheModeFromTheEndRecord) {
  WriteFile(src + "/a.txt", Sample(2000));
  // Written as a set, but it all fit the first volume: a single archive.
  for (TArcSpanningMode written : {smSplitting, smSpanning}) {
    SCOPED_TRACE(written);
    fs::remove_all(disk);
    fs::create_directories(disk);
    auto e = Splitter(65536);
    e->SetSpanningMode(written);
    // Spanning asks for a blank volume; an empty handler accepts it without the port.
    e->OnRequestBlankVolume = [](TArchiveEngine&, int, std::string&, bool&) {};
    AddAll(*e);
    EXPECT_THAT(FilesIn(disk), ElementsAre("X.HKN"));
    for (TArcSpanningMode asked : {smNone, smSplitting, smSpanning}) {
      SCOPED_TRACE("opened asking for mode " + std::to_string(asked));
      auto r = Make();
      r->FileName = set;
      r->SetSpanningMode(asked);
      r->OpenArchive(fmShareDenyWrite);
      EXPECT_EQ(r->SpanningMode(), smNone);
      EXPECT_EQ(r->FileCount(), 1u);
    }
  }
  // A real set opens as one, whatever mode was asked for.
  fs::remove_all(disk);
  fs::create_directories(disk);
  WriteFourVolumes();
  // Asking for smNone does not stop a real four-volume set from opening as split.
  auto r = Reader([](TArchiveEngine& e) { e.SetSpanningMode(smNone); });
  EXPECT_EQ(r->SpanningMode(), smSplitting);
}

TEST_F(VolumeEngineTest, ClosingANewSetWithoutFilesLeavesAValidEmptyArchive) {
  auto e = Splitter(65536);
  std::vector<std::string> asked;
  // The handler sees the name each blank volume is to be written under.
  e->OnRequestBlankVolume = [&](TArchiveEngine&, int, std::string& name, bool&) { asked.push_back(name); };
  e->OpenArchive();
  // Opening a new set already creates volume 1 under its numbered name.
  EXPECT_THAT(asked, ElementsAre(disk + "/X_001.HKN"));
  EXPECT_THAT(FilesIn(disk), ElementsAre("X_001.HKN"));
  e->CloseArchive();

  // Closing with nothing added turns that volume into X.HKN holding only an end record, as the
  // size check shows, so it reads as an ordinary empty archive.
  EXPECT_THAT(FilesIn(disk), ElementsAre("X.HKN"));
  EXPECT_EQ(fs::file_size(set), TArcEndRecord::Size);
  auto r = Reader();
  EXPECT_EQ(r->FileCount(), 0u);
  EXPECT_EQ(r->SpanningMode(), smNone);
}

TEST_F(VolumeEngineTest, AddingTwiceIsRefusedOutsideOneUpdate) {
  WriteFile(src + "/a.bin", Noise(90000, 1));
  WriteFile(src + "/b.bin", Noise(90000, 2));
  const std::string refused =
      "Archiver: Multi-spanned archive is not allowed for modification. Use BeginUpdate/EndUpdate methods to add "
      "files several times - Native error: 00052";
  // A second AddFiles outside an update must throw native error 52 with the message above;
  // reaching ADD_FAILURE means it was accepted.
  auto expect52 = [&](TArchiveEngine& e) {
    e.FileMasks = {"b.bin"};
    try {
      e.AddFiles();
      ADD_FAILURE() << "second AddFiles was taken";
    } catch (const EArcException& x) {
      EXPECT_EQ(x.NativeError(), 52);
      EXPECT_EQ(std::string(x.what()), refused);
    }
  };

  auto e = Splitter(65536);
  e->OpenArchive();
  e->FileMasks = {"a.bin"};
  e->AddFiles();
  expect52(*e);
  e->CloseArchive();
  {
    // Nor once the set is opened again.
    auto again = Make();
    again->FileName = set;
    again->OpenArchive();
    EXPECT_EQ(again->SpanningMode(), smSplitting);
    expect52(*again);
  }
  // Only the first AddFiles reached the set, so it holds one entry.
  EXPECT_EQ(Reader()->FileCount(), 1u);

  // Both in one update is the way to add several times.
  fs::remove_all(disk);
  fs::create_directories(disk);
  e = Splitter(65536);
  e->OpenArchive();
  // Between BeginUpdate and EndUpdate both adds count as one write of the set, which reads back
  // whole.
  e->BeginUpdate();
  e->FileMasks = {"a.bin"};
  e->AddFiles();
  e->FileMasks = {"b.bin"};
  e->AddFiles();
  e->EndUpdate();
  e->CloseArchive();
  ExpectReadsWhole();
}

// Every way a set can fail while it is written: the error the caller gets,
// and nothing of the set (nor a temporary file) left behind.
TEST_F(VolumeEngineTest, AFailedSetLeavesNothingBehind) {
  // 400,000 incompressible bytes against 100,000-byte volumes need several volumes, so each
  // failure can strike in the middle of a set.
  for (unsigned i = 0; i < 4; ++i) WriteFile(src + "/n" + std::to_string(i) + ".bin", Noise(100000, i));
  std::vector<int> diskFull;
  struct Case {
    const char* name;
    std::function<void(TArchiveEngine&)> setup;
    int native;  // 0: no error reaches the caller
    std::vector<int> diskFullAt;
    // BeginUpdate is called and never ended, so the set is written when CloseArchive applies the
    // update; the expected native 0 shows no error reaches the caller from there.
    bool appliedByClose = false;
  } cases[] = {
      {"a disk smaller than one volume, spanning",
       [&](TArchiveEngine& e) {
         e.SetSpanningMode(smSpanning);
         e.OnRequestBlankVolume = [](TArchiveEngine&, int, std::string&, bool&) {};
         // 50,000 free against a 100,000 limit: volume 1 already does not fit, so the notice comes
         // for volume 1 and the cancel gives error 44.
         e.FreeSpace = [](const std::string&) { return std::uint64_t(50000); };
       },
       44,
       {1}},
      {"a disk that runs out at the third volume",
       [&](TArchiveEngine& e) {
         // Free space is 250,000 less what the volumes already use, floored at zero: after two
         // volumes of 100,000, 50,000 remain, too little for volume 3.
         e.FreeSpace = [this](const std::string&) { return 250000 - std::min<std::uint64_t>(BytesOnDisk(), 250000); };
       },
       44,
       {3}},
      {"the same, applied by closing with the update still open",
       [&](TArchiveEngine& e) {
         e.FreeSpace = [this](const std::string&) { return 250000 - std::min<std::uint64_t>(BytesOnDisk(), 250000); };
       },
       0,
       {3},
       true},
      {"the second blank volume refused",
       [](TArchiveEngine& e) {
         // Only the request for volume 2 is cancelled; volume 1 goes through.
         e.OnRequestBlankVolume = [](TArchiveEngine&, int number, std::string&, bool& cancel) { cancel = number == 2; };
       },
       44,
       {}},
      {"closing records longer than a volume",
       [](TArchiveEngine& e) {
         e.SpanningOptions.SetCustomVolumeSize(65536);
         e.FileMasks = {"n0.bin"};
         // A 65,500-byte comment plus the closing records cannot fit one 65,536-byte volume, which
         // is expected to end in error 46.
         e.AfterOpen = [](TArchiveEngine& a) { a.SetArchiveComment(std::string(65500, 'c')); };
       },
       46,
       {}},
      {"the copy into the volumes cancelled",
       [](TArchiveEngine& e) {
         e.OnCopyTempFileProgress = [](TArchiveEngine&, double, TArcProgressPhase phase, bool& cancel) {
           // Cancels at the first process step of the copy; the expected 0 means the caller sees
           // no exception, yet the set must still be gone.
           cancel = phase == ppProcess;
         };
       },
       0,
       {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(disk);
    fs::create_directories(disk);
    diskFull.clear();
    auto e = Splitter(100000);
    // Every disk-full notice is recorded, its name checked against VolumeFileName for that number,
    // and cancelled.
    e->OnDiskFull = [&](TArchiveEngine&, int number, const std::string& name, bool& cancel) {
      diskFull.push_back(number);
      EXPECT_EQ(name, VolumeFileName(set, std::uint32_t(number), true, e->SpanningMode()));
      cancel = true;
    };
    // Set before setup so that a case can narrow the masks, as the comment case does.
    e->FileMasks = {"*.*"};
    c.setup(*e);
    int native = 0;
    std::string message;
    try {
      e->OpenArchive();
      if (c.appliedByClose) e->BeginUpdate();
      e->AddFiles();
      e->CloseArchive();
    } catch (const EArcException& x) {
      native = x.NativeError();
      message = x.what();
    }
    EXPECT_EQ(native, c.native);
    if (native == 44) {
      EXPECT_EQ(message, Cancelled + " - Native error: 00044");
    } else if (native == 46) {
      EXPECT_EQ(message, "Archiver: Write to stream error - Native error: 00046");
    }
    // Exactly the volumes noticed must match, e.g. {3} for the disk that runs out; empty where no
    // notice is expected.
    EXPECT_EQ(diskFull, c.diskFullAt);
    EXPECT_FALSE(e->Active());
    // Destroying the engine first means anything its destructor still removes is counted before
    // the folders are checked.
    e.reset();
    EXPECT_TRUE(FilesIn(disk).empty());
    EXPECT_TRUE(TempFilesIn(temp).empty());
  }
}

TEST_F(VolumeEngineTest, ADiskFullNoticeIsRepeatedUntilThereIsRoom) {
  WriteFile(src + "/a.bin", Noise(150000, 1));
  auto e = Splitter(100000);
  e->SetSpanningMode(smSpanning);
  // 99,999 free is one short of the 100,000 limit, so volume 1 gets a disk-full notice; the
  // handler makes room and the same volume is asked for again, giving blank requests 1, 1, 2.
  std::uint64_t free = 99999;
  e->FreeSpace = [&](const std::string&) { return free; };
  std::vector<int> blank, full;
  e->OnRequestBlankVolume = [&](TArchiveEngine&, int number, std::string&, bool&) { blank.push_back(number); };
  e->OnDiskFull = [&](TArchiveEngine&, int number, const std::string&, bool&) {
    full.push_back(number);
    free = PlentyOfRoom;  // the user made room
  };
  AddAll(*e);
  EXPECT_THAT(blank, ElementsAre(1, 1, 2));
  EXPECT_THAT(full, ElementsAre(1));
  ExpectReadsWhole();
}

TEST_F(VolumeEngineTest, AMissingVolumeIsAskedForWhereverItWent) {
  WriteFourVolumes();
  struct Case {
    const char* missing;
    const char* request;  // which event asks
    int number;           // VolumeNumber of a middle request
    TArcSpanningMode mode;
  } cases[] = {
      {"X_001.HKN", "first", 0, smSplitting},
      {"X_002.HKN", "middle", 2, smSplitting},
      // The volume in front of the last is missing, so the set is taken for
      // a spanned one; X.HKN must still not stand in for it.
      {"X_003.HKN", "middle", 3, smSpanning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    // Moved rather than deleted, and moved back at the end of the case, so the next case finds the
    // whole set.
    fs::rename(disk + "/" + c.missing, elsewhere + "/" + c.missing);
    for (bool cancel : {false, true}) {
      SCOPED_TRACE(cancel ? "the request cancelled" : "the request answered");
      failures.clear();
      std::vector<std::string> asked;
      auto setup = [&](TArchiveEngine& e) {
        // Every request answers with the moved file's path and records which event asked and for
        // which name; whether it cancels depends on the pass.
        auto answer = [&](const std::string& kind, std::string& name, bool& cancelled) {
          asked.push_back(kind + " " + name);
          name = elsewhere + "/" + c.missing;
          cancelled = cancel;
        };
        e.OnRequestFirstVolume = [=](TArchiveEngine&, std::string& name, bool& cancelled) {
          answer("first", name, cancelled);
        };
        e.OnRequestLastVolume = [=](TArchiveEngine&, std::string& name, bool& cancelled) {
          answer("last", name, cancelled);
        };
        e.OnRequestMiddleVolume = [=](TArchiveEngine&, int number, std::string& name, bool& cancelled) {
          answer("middle", name, cancelled);
          EXPECT_EQ(number, c.number);
        };
      };
      if (!cancel) {
        ExpectReadsWhole(setup);
      } else {
        auto r = Reader(setup);
        r->FileMasks = {"*.*"};
        r->ExtractFiles();
        ASSERT_FALSE(failures.empty());
        for (const auto& f : failures) {
          EXPECT_EQ(f.nativeError, 45);
          EXPECT_EQ(f.message, Cancelled);
        }
        // Fewer than four failures: cancelling one volume must not fail every one of the four
        // files.
        EXPECT_LT(failures.size(), 4u);
      }
      ASSERT_FALSE(asked.empty());
      // Each request must come from the expected event and name the missing volume's default path
      // in disk, not some other volume.
      for (const auto& a : asked) EXPECT_EQ(a, std::string(c.request) + " " + disk + "/" + c.missing);
      // A fresh reader judges the mode with the volume still moved; a missing X_003.HKN makes the
      // set look spanned.
      EXPECT_EQ(Reader()->SpanningMode(), c.mode);
    }
    fs::rename(elsewhere + "/" + c.missing, disk + "/" + c.missing);
  }
}

TEST_F(VolumeEngineTest, ADirectoryOnAMissingVolumeFailsTheOpenAndTheEngineOpensTheNextArchive) {
  LongNamedFiles(300);
  AddAll(*Splitter(65536));
  auto volumes = Volumes();
  auto last = ReadBytes(set);
  // Reads the directory's volume number straight from the end record's bytes, at offset 6 of the
  // record, without opening the set.
  const std::uint32_t directoryVolume = le::Get16(last.data() + last.size() - TArcEndRecord::Size + 6);
  // The directory must start before the last volume, so moving that volume away hides it while
  // X.HKN stays.
  ASSERT_LT(directoryVolume + 1, volumes.size());
  fs::rename(volumes[directoryVolume], elsewhere + "/gone");

  auto e = Make();
  e->FileName = set;
  try {
    // No handler answers the request for the missing volume, so the open fails with error 45.
    e->OpenArchive(fmShareDenyWrite);
    ADD_FAILURE() << "opened";
  } catch (const EArcException& x) {
    EXPECT_EQ(x.NativeError(), 45);
    EXPECT_EQ(x.Message(), Cancelled);
  }
  EXPECT_FALSE(e->Active());

  // Nothing of the set may linger into the next archive this engine opens.
  Pack();
  e->FileName = arc;
  e->BaseDir = out;
  RecordFailures(*e);
  e->OpenArchive(fmShareDenyWrite);
  EXPECT_EQ(e->SpanningMode(), smNone);
  e->FileMasks = {"*.*"};
  e->ExtractFiles();
  EXPECT_TRUE(failures.empty()) << failures.front().message;
  ExpectOutMatchesSrc();
}

TEST_F(VolumeEngineTest, EncryptedEntriesAndNamesAcrossVolumes) {
  for (unsigned i = 0; i < 3; ++i) WriteFile(src + "/secret" + std::to_string(i) + ".bin", Noise(70000, i));
  WriteFile(src + "/plain_looking_name.txt", Sample(20000));
  auto e = Splitter(65536);
  e->Password = "swordfish";
  // Every entry is encrypted; the name check below shows that the names are not stored in plain
  // either.
  e->CryptoAlgorithm = caRijndael_256;
  AddAll(*e);

  ASSERT_GE(Volumes().size(), 4u);
  // The name must not appear in any volume's bytes, neither in the local headers nor in the
  // directory.
  for (const auto& v : Volumes()) EXPECT_EQ(ReadWhole(v).find("plain_looking_name"), std::string::npos) << v;
  {
    auto r = Reader();
    EXPECT_TRUE(r->IsFilePasswordValid("secret2.bin", "swordfish"));
    EXPECT_FALSE(r->IsFilePasswordValid("secret2.bin", "wrong"));
  }
  ExpectReadsWhole([](TArchiveEngine& r) { r.Password = "swordfish"; });
}

// Without handlers the engine asks through the user-interface port, and only
// where the disks of a spanned set have to be changed.
TEST_F(VolumeEngineTest, DefaultQuestionsGoThroughThePort) {
  WriteFile(src + "/a.bin", Noise(150000, 1));
  // Texts the port was asked to show, in the order asked.
  auto asked = [](const platform::ScriptedPort& port) { return testing_support::TextsOf(port, "ask"); };
  const std::string full =
      "Disk is full. Required free space: 100000 bytes, but available only: 50000 bytes. Clean the disk or find "
      "another blank disk";
  {
    SCOPED_TRACE("spanning, every disk accepted");
    // Ok answers every question, so each blank disk is taken: three for 150,000 bytes at 65,536
    // per volume.
    platform::ScriptedPort port(platform::Answer::Ok);
    auto e = Splitter(65536, &port);
    e->SetSpanningMode(smSpanning);
    AddAll(*e);
    EXPECT_THAT(asked(port), ElementsAre("Please insert a blank disk #1", "Please insert a blank disk #2",
                                         "Please insert a blank disk #3"));
  }
  {
    SCOPED_TRACE("spanning onto a small disk: OK to the notice asks again, then Cancel");
    fs::remove_all(disk);
    fs::create_directories(disk);
    platform::ScriptedPort port(platform::Answer::Cancel);
    // Two queued Oks come before the default Cancel: Ok to disk #1, Ok to the full notice, which
    // asks for disk #1 again, then Cancel ends the open with 44.
    port.QueueAnswer(platform::Answer::Ok);
    port.QueueAnswer(platform::Answer::Ok);
    auto e = Splitter(100000, &port);
    e->SetSpanningMode(smSpanning);
    // 50,000 free against the 100,000 limit gives the full-disk text above.
    e->FreeSpace = [](const std::string&) { return std::uint64_t(50000); };
    try {
      e->OpenArchive();
      ADD_FAILURE() << "opened";
    } catch (const EArcException& x) {
      EXPECT_EQ(x.NativeError(), 44);
    }
    EXPECT_THAT(asked(port), ElementsAre("Please insert a blank disk #1", full, "Please insert a blank disk #1"));
    EXPECT_TRUE(FilesIn(disk).empty());
  }
  {
    SCOPED_TRACE("splitting asks nothing");
    fs::remove_all(disk);
    fs::create_directories(disk);
    platform::ScriptedPort port(platform::Answer::Cancel);
    // Splitting writes on without asking anything, even with Cancel as every answer.
    AddAll(*Splitter(65536, &port));
    EXPECT_TRUE(asked(port).empty());
    EXPECT_EQ(Volumes().size(), 3u);
  }
  {
    SCOPED_TRACE("the last disk of a spanned set");
    platform::ScriptedPort port(platform::Answer::Cancel);
    // Ok to the last-disk question, then Cancel to the not-found notice, since Y.HKN does not
    // exist.
    port.QueueAnswer(platform::Answer::Ok);
    auto e = Make(&port);
    e->FileName = elsewhere + "/Y.HKN";
    e->SetSpanningMode(smSpanning);
    EXPECT_THROW(e->OpenArchive(fmShareDenyWrite), EArcException);
    EXPECT_THAT(asked(port), ElementsAre("Please insert the last disk",
                                         "File '" + elsewhere +
                                             "/Y.HKN' not found on inserted disk. Please insert last disk with "
                                             "required file"));
  }
  {
    SCOPED_TRACE("disks of a spanned set to read");
    // With no handler to say where the moved volumes went, the port is asked for the first disk
    // and answers Cancel.
    fs::rename(disk + "/X_001.HKN", elsewhere + "/X_001.HKN");
    fs::rename(disk + "/X_002.HKN", elsewhere + "/X_002.HKN");  // the one in front of the last: spanned
    platform::ScriptedPort port(platform::Answer::Cancel);
    auto r = Make(&port);
    r->FileName = set;
    r->BaseDir = out;
    RecordFailures(*r);
    r->OpenArchive(fmShareDenyWrite);
    EXPECT_EQ(r->SpanningMode(), smSpanning);
    r->FileMasks = {"*.*"};
    r->ExtractFiles();
    EXPECT_THAT(asked(port), ::testing::Contains("Please insert the first disk"));
    // src holds a single file here, so one failure with error 45 covers the whole set.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].nativeError, 45);
  }
}

}  // namespace
