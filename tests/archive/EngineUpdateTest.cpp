// Adding end to end: which files the masks collect, how an update rewrites
// only what changed, and how failures, aborts and cancels roll it back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "EngineTestSupport.h"
#include "archive/ByteOrder.h"
#include "archive/EntryPrefetch.h"
#include "archive/Stream.h"

using namespace engine_test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Returns the inode number of path, or 0 when stat fails since st starts zeroed; an unchanged
// inode shows the archive was written in place rather than replaced by another file.
ino_t Inode(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

// Extracts one stored entry by name into memory and returns its bytes as a string, so contents
// compare directly with Sample or ReadWhole.
std::string Entry(TArchiveEngine& e, const std::string& name) {
  MemoryStream sink;
  e.ExtractToStream(name, sink);
  return {sink.Data().begin(), sink.Data().end()};
}

class Update : public EngineTest {
 protected:
  // The stored names and local header offsets of the archive as it stands.
  std::vector<std::pair<std::string, std::uint64_t>> Layout() {
    // Opened with fmShareDenyWrite, as every read-only look here is, so taking the layout never
    // changes the file; the engine closes when it goes out of scope.
    auto e = Make();
    e->OpenArchive(fmShareDenyWrite);
    std::vector<std::pair<std::string, std::uint64_t>> layout;
    for (const auto& item : e->Items()) layout.emplace_back(item.name, item.localHeaderOffset);
    return layout;
  }

  // Where the directory begins, from the end record (no comment here).
  std::uint64_t DirectoryOffset() {
    auto bytes = ReadBytes(arc);
    // Takes the end record as the last 22 bytes, which holds only while the archive has no
    // comment, and reads its 32-bit little-endian field at offset 16: in a 10,000-byte archive
    // that field sits at byte 9,994.
    return le::Get32(bytes.data() + bytes.size() - 22 + 16);
  }
};

// Appending only: old entries keep their bytes and offsets, the new entry goes where the directory
// used to start, and no temporary copy is made.
TEST_F(Update, AppendingLeavesEverythingInFrontAsItWas) {
  WriteFile(src + "/a.txt", Sample(4000));
  WriteFile(src + "/b.txt", Sample(5000, 2));
  Pack({"a.txt", "b.txt"});
  const auto before = ReadBytes(arc);
  const auto layoutBefore = Layout();
  const std::uint64_t dataEnd = DirectoryOffset();
  const ino_t inode = Inode(arc);

  WriteFile(src + "/c.txt", "new");
  // Set if any progress event finds an AE-named file in the temporary folder, which would mean the
  // append went through a temporary copy.
  bool tempSeen = false;
  Pack({"c.txt"}, [&](TArchiveEngine& e) {
    e.OnFileProgress = [&](TArchiveEngine&, const std::string&, double, TArcProcessOperation, TArcProgressPhase,
                           bool&) { tempSeen |= !TempFilesIn(temp).empty(); };
  });

  const auto after = ReadBytes(arc);
  ASSERT_GT(after.size(), dataEnd);
  // Everything up to the old directory, which is all the entry data, is byte for byte as before.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + std::ptrdiff_t(dataEnd), after.begin()));
  EXPECT_EQ(Inode(arc), inode);
  EXPECT_FALSE(tempSeen);
  const auto layoutAfter = Layout();
  ASSERT_EQ(layoutAfter.size(), 3u);
  EXPECT_EQ(layoutAfter[0], layoutBefore[0]);
  EXPECT_EQ(layoutAfter[1], layoutBefore[1]);
  // c.txt's local header starts at the old directory offset, so the new entry was written over the
  // old directory.
  EXPECT_EQ(layoutAfter[2], std::make_pair(std::string("c.txt"), dataEnd));
}

// Only b.txt is rewritten; a.txt in front is untouched, and c.txt behind it goes through one AE
// temporary file that is gone once the update ends.
TEST_F(Update, ReplacingAnEntryRewritesFromItOnThroughATemporaryTail) {
  WriteFile(src + "/a.txt", Sample(4000));
  WriteFile(src + "/b.txt", Sample(5000, 2));
  WriteFile(src + "/c.txt", Sample(6000, 3));
  Pack();
  const auto before = ReadBytes(arc);
  const auto layoutBefore = Layout();

  // Sixty seconds newer than its entry, so omIfNewer takes b.txt and skips a.txt and c.txt, whose
  // stamps equal their entries'.
  WriteFile(src + "/b.txt", "changed", Stamp + 60);
  std::vector<std::string> written, tempsWhileWriting;
  Pack({"*.*"}, [&](TArchiveEngine& e) {
    e.Options.OverwriteMode = omIfNewer;
    e.OnFileProgress = [&](TArchiveEngine&, const std::string& name, double, TArcProcessOperation op,
                           TArcProgressPhase phase, bool&) {
      // Only the start phase is recorded, so each written entry appears once however many progress
      // events it has.
      if (phase != ppStart) return;
      written.push_back(name + (op == poUpdate ? " update" : " add"));
      // Only the two-letter prefix is kept, as the rest of the temporary name is not fixed by
      // these checks.
      for (const auto& t : TempFilesIn(temp)) tempsWhileWriting.push_back(t.substr(0, 2));
    };
  });
  EXPECT_THAT(written, ElementsAre("b.txt update"));
  EXPECT_THAT(tempsWhileWriting, ElementsAre("AE"));
  EXPECT_TRUE(TempFilesIn(temp).empty());

  const auto after = ReadBytes(arc);
  const auto layoutAfter = Layout();
  ASSERT_EQ(layoutAfter.size(), 3u);
  EXPECT_EQ(layoutAfter[0], layoutBefore[0]);
  // b.txt keeps its name and offset: the replacement starts where the old entry began.
  EXPECT_EQ(layoutAfter[1], layoutBefore[1]);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + std::ptrdiff_t(layoutBefore[1].second), after.begin()));

  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  EXPECT_EQ(Entry(*e, "a.txt"), Sample(4000));
  EXPECT_EQ(Entry(*e, "b.txt"), "changed");
  EXPECT_EQ(Entry(*e, "c.txt"), Sample(6000, 3));
}

// Each row gives a mode, how much newer the source is than the entry, and whether the entry is
// replaced; omIfNewer replaces at +10 but not at 0 or -10, omIfOlder only at -10.
TEST_F(Update, OverwriteModesWhenAdding) {
  struct Case {
    TArcOverwriteMode mode;
    int sourceAge;  // seconds the source is newer than the entry
    bool replaced;
  };
  const Case cases[] = {
      {omAlways, -10, true},   {omNever, 10, false},   {omIfNewer, 10, true}, {omIfNewer, 0, false},
      {omIfNewer, -10, false}, {omIfOlder, -10, true}, {omIfOlder, 0, false}, {omIfOlder, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " age " + std::to_string(c.sourceAge));
    // Each case starts from a fresh archive whose entry came from a source stamped at Stamp, so
    // sourceAge is the only difference.
    fs::remove(arc);
    WriteFile(src + "/f.txt", "in archive");
    Pack();
    WriteFile(src + "/f.txt", "on disk", Stamp + c.sourceAge);
    Pack({"f.txt"}, [&](TArchiveEngine& e) { e.Options.OverwriteMode = c.mode; });
    auto e = Make();
    e->OpenArchive(fmShareDenyWrite);
    // Replaced or not, the archive holds one entry for f.txt, never two.
    EXPECT_EQ(e->FileCount(), 1u);
    EXPECT_EQ(Entry(*e, "f.txt"), c.replaced ? "on disk" : "in archive");
  }
}

// With omPrompt the port is asked once; the question gives the stored name, then the full source
// path, and the queued answer decides.
TEST_F(Update, PromptWhenAddingAsksWithStoredNameAndSource) {
  WriteFile(src + "/f.txt", "in archive");
  Pack();
  WriteFile(src + "/f.txt", "on disk");
  // No runs first and leaves the entry as it was, so the Yes run meets the same conflict.
  for (auto answer : {platform::Answer::No, platform::Answer::Yes}) {
    SCOPED_TRACE(answer == platform::Answer::Yes ? "answered Yes" : "answered No");
    platform::ScriptedPort port;
    port.QueueAnswer(answer);
    auto e = Make(&port);
    e->Options.OverwriteMode = omPrompt;
    e->OpenArchive();
    e->FileMasks = {"f.txt"};
    e->AddFiles();
    ASSERT_EQ(port.Records().size(), 1u);
    EXPECT_EQ(port.Records()[0].text, "Overwrite file \"f.txt\" with \"" + src + "/f.txt\"");
    EXPECT_EQ(Entry(*e, "f.txt"), answer == platform::Answer::Yes ? "on disk" : "in archive");
  }
}

// Each spoiler breaks b.txt from OnStoreFile, after collection, so the engine knows it but cannot
// open it as a file.
TEST_F(Update, SourceThatCannotBeOpenedIsReportedAndLeftOut) {
  // Removed, or turned into a folder or a fifo, after it was collected.
  const std::vector<std::function<void(const std::string&)>> spoilers = {
      [](const std::string& path) { unlink(path.c_str()); },
      [](const std::string& path) {
        unlink(path.c_str());
        mkdir(path.c_str(), 0755);
      },
      [](const std::string& path) {
        unlink(path.c_str());
        mkfifo(path.c_str(), 0644);
      }};
  for (std::size_t i = 0; i < spoilers.size(); ++i) {
    SCOPED_TRACE(i);
    fs::remove(arc);
    // Clears what the previous spoiler left at b.txt, such as a folder or a fifo, before the
    // sources are written again.
    fs::remove_all(src);
    // The fixture keeps failures across calls, so they are cleared per case.
    failures.clear();
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(src + "/" + name, name);
    Pack({"a.txt", "b.txt", "c.txt"}, [&](TArchiveEngine& e) {
      RecordFailures(e);
      e.OnStoreFile = [&](TArchiveEngine&, std::string&, std::uint32_t&, std::string&, const std::string& original) {
        if (original == src + "/b.txt") spoilers[i](original);
      };
    });
    // Exactly one failure, with the full source path and the add operation; the run goes on
    // because RecordFailures answers aaIgnore.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].fileName, src + "/b.txt");
    EXPECT_EQ(failures[0].operation, poAdd);
    EXPECT_EQ(failures[0].nativeError, 33);
    EXPECT_EQ(failures[0].message, "Cannot open file \"" + src + "/b.txt\"");

    auto e = Make();
    e->OpenArchive(fmShareDenyWrite);
    // b.txt leaves no entry, and the entries around it are intact.
    EXPECT_THAT(List(*e), ElementsAre("a.txt", "c.txt"));
    EXPECT_EQ(Entry(*e, "a.txt"), "a.txt");
    EXPECT_EQ(Entry(*e, "c.txt"), "c.txt");
  }
}

TEST_F(Update, ManyFilesWithFailuresAmongThem) {
  // More files than are coded ahead at once, so failures shift what follows.
  std::vector<std::string> kept;
  for (int i = 0; i < 40; ++i) {
    std::string name = "f";
    // Three-digit numbers keep name order equal to creation order, the order kept is built and
    // compared in.
    name += std::to_string(100 + i);
    name += ".txt";
    WriteFile(src + "/" + name, Sample(100 + i, i));
    // Every third file from i = 1 (1, 4, ..., 37) is dropped: 13 fail and 27 are kept.
    if (i % 3 != 1) kept.push_back(name);
  }
  Pack({"*.*"}, [&](TArchiveEngine& e) {
    RecordFailures(e);
    e.OnStoreFile = [&](TArchiveEngine&, std::string& name, std::uint32_t&, std::string&, const std::string& path) {
      // The stored name decides and the source path is removed, so opening that source fails
      // later.
      if (std::find(kept.begin(), kept.end(), name) == kept.end()) unlink(path.c_str());
    };
  });
  EXPECT_EQ(failures.size(), 40 - kept.size());
  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  EXPECT_EQ(List(*e), kept);
  // Every seventh kept entry, indices 0, 7, 14 and 21, is compared with its source.
  for (std::size_t i = 0; i < kept.size(); i += 7) EXPECT_EQ(Entry(*e, kept[i]), ReadWhole(src + "/" + kept[i]));
  EXPECT_EQ(e->TestFiles(), kept.size());
}

// Small files are coded in batches on the workers, or one by one on the
// writer's thread: the archive is the same bytes either way.
TEST_F(Update, ArchivesAreTheSameBytesWhateverTheThreads) {
  std::vector<std::size_t> sizes;
  // Seventy files: each seventh (i = 0, 7, ..., 63) is empty and the rest grow by 300 bytes up to
  // 20,700.
  for (int i = 0; i < 70; ++i) sizes.push_back(std::size_t(i % 7 == 0 ? 0 : 300 * i));  // batches cut by count
  for (int i = 0; i < 5; ++i) sizes.push_back(200'000);                                // and by bytes
  sizes.push_back(EntryPrefetch::SmallFile);                                           // the largest coded ahead
  sizes.push_back(EntryPrefetch::SmallFile + 1);                                       // the block pipeline's
  for (int i = 0; i < 10; ++i) sizes.push_back(std::size_t(1000 + i));
  // File i is named f(1000 + i), so the 87 files run f1000 to f1086 and f1075 is the one of
  // exactly EntryPrefetch::SmallFile bytes.
  for (std::size_t i = 0; i < sizes.size(); ++i)
    WriteFile(src + "/f" + std::to_string(1000 + i), Sample(sizes[i], unsigned(i)));

  std::vector<std::uint8_t> first;
  // The single-thread run sets the reference bytes; the runs with 2 and 5 threads must match them
  // exactly.
  for (unsigned threads : {1u, 2u, 5u}) {
    SCOPED_TRACE(threads);
    fs::remove(arc);
    Pack({"*.*"}, [&](TArchiveEngine& e) { e.Threads = threads; });
    // Only the first run is decoded and tested, as later runs are compared against its bytes.
    if (first.empty()) {
      first = ReadBytes(arc);
      auto e = Make();
      e->OpenArchive(fmShareDenyWrite);
      ASSERT_EQ(e->TestFiles(), sizes.size());
      EXPECT_EQ(Entry(*e, "f1075"), ReadWhole(src + "/f1075"));
    } else {
      EXPECT_EQ(ReadBytes(arc), first);
    }
  }
}

// A file that changed between collecting and reading goes in as it was
// read, on the writer's thread and ahead of it alike.
TEST_F(Update, AFileChangedAfterCollectingIsWrittenAsItIsRead) {
  // Sizes f120 takes when rewritten after collection, from above its 4,000 bytes down to empty and
  // up to 3,000,000.
  const std::vector<std::pair<const char*, std::size_t>> changes = {
      {"grown", 9000}, {"shrunk", 10}, {"emptied", 0}, {"grown past what is coded ahead", 3'000'000}};
  for (unsigned threads : {1u, 2u}) {
    for (const auto& [what, size] : changes) {
      SCOPED_TRACE(std::string(what) + ", threads " + std::to_string(threads));
      fs::remove(arc);
      fs::remove_all(src);
      for (int i = 0; i < 40; ++i) WriteFile(src + "/f" + std::to_string(100 + i), Sample(4000, unsigned(i)));
      const std::string changed = Sample(size, 99);
      Pack({"*.*"}, [&](TArchiveEngine& e) {
        e.Threads = threads;
        e.OnStoreFile = [&](TArchiveEngine&, std::string& name, std::uint32_t&, std::string&,
                            const std::string& path) {
          // Rewrites f120 just as it is about to be stored, after its size was collected.
          if (name == "f120") WriteFile(path, changed);
        };
      });
      auto e = Make();
      e->OpenArchive(fmShareDenyWrite);
      EXPECT_EQ(e->TestFiles(), 40u);
      const std::string got = Entry(*e, "f120");
      // Only the size is printed on a mismatch, as the content may be megabytes long.
      EXPECT_TRUE(got == changed) << got.size() << " bytes";
      EXPECT_EQ(Entry(*e, "f121"), ReadWhole(src + "/f121"));
    }
  }
}

// The source is removed as it is stored; the failure handler rewrites it at the reported name,
// which is the source path, and answers aaRetry, so the entry holds the restored content.
TEST_F(Update, RetryAfterAFailureWritesTheEntry) {
  WriteFile(src + "/a.txt", "a");
  Pack({"a.txt"}, [&](TArchiveEngine& e) {
    e.OnStoreFile = [&](TArchiveEngine&, std::string&, std::uint32_t&, std::string&, const std::string& original) {
      unlink(original.c_str());
    };
    e.OnProcessFileFailure = [&](TArchiveEngine&, const std::string& name, TArcProcessOperation, int, int,
                                 const std::string&, TArcAction& action) {
      WriteFile(name, "back again");
      action = aaRetry;
    };
  });
  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  EXPECT_EQ(Entry(*e, "a.txt"), "back again");
}

// A source whose reading fails with an error that is not the engine's.
class FailingStream : public MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  // Every read throws, so an add fails as soon as its source is read.
  std::size_t Read(void*, std::size_t) override { throw std::runtime_error("device gone"); }
};

TEST_F(Update, AbortAndForeignErrorsRollBackToTheSameBytes) {
  WriteFile(src + "/a.txt", Sample(3000));
  WriteFile(src + "/b.txt", Sample(3000, 2));
  WriteFile(src + "/c.txt", Sample(3000, 3));
  Pack();
  // Reference bytes hold a.txt, b.txt and c.txt as first packed; the b.txt and d.txt written next
  // are changes that must not survive.
  const auto before = ReadBytes(arc);
  WriteFile(src + "/b.txt", "changed");
  WriteFile(src + "/d.txt", "doomed");

  // Replacing b (so a tail is copied) or only appending; d vanishes and the
  // handler aborts.
  for (const auto& masks : {std::vector<std::string>{"b.txt", "d.txt"}, std::vector<std::string>{"d.txt"}}) {
    SCOPED_TRACE(masks.size() == 2 ? "replacing b.txt" : "only appending");
    Pack(masks, [&](TArchiveEngine& e) {
      RecordFailures(e, aaAbort);
      e.OnStoreFile = [&](TArchiveEngine&, std::string& name, std::uint32_t&, std::string&, const std::string&) {
        // Moving d.txt away after collection makes opening it fail, and the aaAbort answer ends
        // the update.
        if (name == "d.txt") fs::rename(src + "/d.txt", src + "/d.moved");
      };
    });
    // d.txt is put back so the next case collects it again.
    fs::rename(src + "/d.moved", src + "/d.txt");
    EXPECT_EQ(ReadBytes(arc), before);
  }
  // One failure per case, since the abort ends each run at d.txt.
  EXPECT_EQ(failures.size(), 2u);
  EXPECT_TRUE(TempFilesIn(temp).empty());

  // An error from elsewhere reaches the caller after the same roll-back.
  for (const std::string& name : {std::string("b.txt"), std::string("new.txt")}) {
    SCOPED_TRACE(name);
    auto e = Make();
    e->OpenArchive();
    // Replacing b.txt and adding new.txt both let the stream's std::runtime_error out of
    // AddFromStream.
    EXPECT_THROW(e->AddFromStream(name, std::make_shared<FailingStream>(std::vector<std::uint8_t>(10)), 0, 0x20, 10, 0),
                 std::runtime_error);
    // The open engine still lists the three entries it had before the failed add.
    EXPECT_EQ(e->FileCount(), 3u);
    e->CloseArchive();
    EXPECT_EQ(ReadBytes(arc), before) << name;
  }
}

TEST_F(Update, CancelLeavesTheArchiveUnchanged) {
  WriteFile(src + "/a.txt", Sample(3000));
  WriteFile(src + "/b.txt", Sample(3 * 524'288, 2));
  Pack({"a.txt"});
  const auto before = ReadBytes(arc);

  int fileEvents = 0;
  Pack({"*.*"}, [&](TArchiveEngine& e) {
    // Adding to an existing archive is reported as poUpdate; cancelling at its start phase stops
    // the run before any file is processed.
    e.OnOverallProgress = [](TArchiveEngine&, double, TArcProcessOperation op, TArcProgressPhase phase, bool& cancel) {
      EXPECT_EQ(op, poUpdate);
      cancel = phase == ppStart;
    };
    e.OnFileProgress = [&](TArchiveEngine&, const std::string&, double, TArcProcessOperation, TArcProgressPhase,
                           bool&) { ++fileEvents; };
  });
  EXPECT_EQ(fileEvents, 0);
  EXPECT_EQ(ReadBytes(arc), before);

  // Half-way through a block of the second file.
  Pack({"*.*"}, [&](TArchiveEngine& e) {
    // Cancels only once b.txt reports progress above 30, so part of its data is written when the
    // run stops.
    e.OnFileProgress = [](TArchiveEngine&, const std::string& name, double progress, TArcProcessOperation,
                          TArcProgressPhase, bool& cancel) { cancel = name == "b.txt" && progress > 30; };
  });
  EXPECT_EQ(ReadBytes(arc), before);
}

// Updates between BeginUpdate and EndUpdate are gathered and applied once, counted here by start
// phases of the overall progress.
TEST_F(Update, NestedUpdatesApplyOnceAtTheOutermostEnd) {
  WriteFile(src + "/a.txt", "a");
  WriteFile(src + "/b.txt", "b");
  WriteFile(src + "/c.txt", "c");
  int applied = 0;
  auto e = Make();
  e->OnOverallProgress = [&](TArchiveEngine&, double, TArcProcessOperation, TArcProgressPhase phase, bool&) {
    applied += phase == ppStart;
  };
  e->OpenArchive();
  e->BeginUpdate();
  e->FileMasks = {"a.txt"};
  e->AddFiles();
  e->FileMasks = {"b.txt"};
  e->AddFiles();
  EXPECT_EQ(applied, 0);
  e->EndUpdate();
  EXPECT_EQ(applied, 1);
  EXPECT_THAT(List(*e), ElementsAre("a.txt", "b.txt"));

  // Cancelled, nothing of it stays; left open at close, it is applied.
  e->BeginUpdate();
  e->FileMasks = {"c.txt"};
  e->AddFiles();
  // Drops the gathered addition of c.txt, which was never applied.
  e->CancelUpdate();
  EXPECT_THAT(List(*e), ElementsAre("a.txt", "b.txt"));
  e->BeginUpdate();
  // FileMasks still names c.txt, and this update is left open for CloseArchive to apply.
  e->AddFiles();
  e->CloseArchive();
  e->OpenArchive(fmShareDenyWrite);
  EXPECT_THAT(List(*e), ElementsAre("a.txt", "b.txt", "c.txt"));
  // With no masks TestFiles covers every entry, all three here.
  e->FileMasks.clear();
  EXPECT_EQ(e->TestFiles(), 3u);
}

TEST_F(Update, ChangedAttributesKeepTheData) {
  WriteFile(src + "/a.txt", Sample(3000));
  WriteFile(src + "/b.txt", Sample(3000, 2));
  fs::create_directories(src + "/dir");
  Pack();
  {
    // The engine goes out of scope without CloseArchive; the checks below rely on its changes
    // reaching the file anyway.
    auto e = Make();
    e->OpenArchive();
    e->ChangeFilesAttr("a.txt", 0x21);
    e->ChangeFilesAttr("dir/", 0x01);  // a folder stays a folder
    e->ChangeFilesIntAttr("b.txt", 1);
  }
  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  ASSERT_EQ(e->FileCount(), 3u);
  EXPECT_EQ(e->Items()[0].externalAttributes, 0x21u);
  EXPECT_EQ(e->Items()[1].internalAttributes, 1);
  // The folder entry comes third; 0x01 set on it reads back as 0x11, keeping its folder bit 0x10.
  EXPECT_EQ(e->Items()[2].externalAttributes, 0x11u);
  EXPECT_EQ(Entry(*e, "a.txt"), Sample(3000));
  EXPECT_EQ(Entry(*e, "b.txt"), Sample(3000, 2));
}

TEST_F(Update, EmptyArchivesAreValidArchives) {
  // Created and closed: the end record alone, then with a comment.
  {
    auto e = Make();
    e->OpenArchive();
    e->CloseArchive();
    EXPECT_EQ(fs::file_size(arc), 22u);
  }
  fs::remove(arc);
  {
    auto e = Make();
    e->OpenArchive();
    e->SetArchiveComment("title");
  }
  // 27 bytes: the 22-byte end record plus the five bytes of "title", written although the engine
  // was never closed explicitly.
  EXPECT_EQ(fs::file_size(arc), 27u);

  // Nothing matches: a new archive still gets its end record; an existing
  // one stays as it was.
  fs::remove(arc);
  Pack({"*.none"});
  EXPECT_EQ(fs::file_size(arc), 22u);
  WriteFile(src + "/a.txt", "a");
  Pack();
  const auto before = ReadBytes(arc);
  Pack({"*.none"});
  // When nothing matches, an existing archive is left byte for byte as it was.
  EXPECT_EQ(ReadBytes(arc), before);
  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  EXPECT_THAT(List(*e), ElementsAre("a.txt"));
}

// Fixture with plain, bracketed, nested and hidden names, each file holding its own relative name.
class Collect : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (const char* name : {"a.txt", "b.log", "img.jpg", "photo[1].jpg", "photo1.jpg", "a[b.txt", "sub/c.txt",
                             "sub/d.log", "sub/deep/e.txt", "skip/f.txt", ".hidden.txt"})
      WriteFile(src + "/" + name, name);
  }

  // The file entries (and with 0x3F, folder entries) the masks collect.
  std::vector<std::string> Collected(const std::vector<std::string>& masks,
                                     const std::function<void(TArchiveEngine&)>& setup = {},
                                     std::uint32_t attr = 0x2F) {
    fs::remove(arc);
    Pack(masks, setup);
    auto e = Make();
    e->OpenArchive(fmShareDenyWrite);
    return List(*e, attr);
  }
};

TEST_F(Collect, MaskKinds) {
  EXPECT_THAT(Collected({"*.txt"}),
              UnorderedElementsAre("a.txt", "a[b.txt", ".hidden.txt", "sub/c.txt", "sub/deep/e.txt", "skip/f.txt"));
  EXPECT_THAT(Collected({"*.txt"}, [](TArchiveEngine& e) { e.Options.Recurse = false; }),
              UnorderedElementsAre("a.txt", "a[b.txt", ".hidden.txt"));
  // sub/deep/e.txt is not taken: *.txt is matched inside sub only, and the folder deep does not
  // match it.
  EXPECT_THAT(Collected({"sub/*.txt"}), ElementsAre("sub/c.txt"));
  EXPECT_THAT(Collected({src + "/sub/*.log"}), ElementsAre("sub/d.log"));
  EXPECT_THAT(Collected({"sub/deep/../*.log"}), ElementsAre("sub/d.log"));
  // *.* also matches the folder deep, which brings in its contents; 0x3F lists folder entries too.
  EXPECT_THAT(Collected({src + "/sub/*.*"}, {}, 0x3F),
              UnorderedElementsAre("sub/c.txt", "sub/d.log", "sub/deep", "sub/deep/e.txt"));
  EXPECT_THAT(Collected({"sub"}, {}, 0x3F),
              UnorderedElementsAre("sub", "sub/c.txt", "sub/d.log", "sub/deep", "sub/deep/e.txt"));
  // a[b.txt matches since it starts with a; the set takes one character.
  EXPECT_THAT(Collected({"[ab]*.*"}), UnorderedElementsAre("a.txt", "b.log", "a[b.txt"));
  // Another base folder: the same relative mask finds other files.
  EXPECT_THAT(Collected({"*.txt"}, [&](TArchiveEngine& e) { e.BaseDir = src + "/sub"; }),
              UnorderedElementsAre("c.txt", "deep/e.txt"));
}

// A file mask drops matches in every folder; a folder mask drops that folder and everything below
// it, while sub itself and sub/c.txt stay.
TEST_F(Collect, ExclusionMasksLeaveOutFilesAndWholeFolders) {
  auto names = Collected(
      {"*.*"},
      [](TArchiveEngine& e) {
        e.ExclusionMasks = {"*.log", "skip", "sub/deep"};
      },
      0x3F);
  EXPECT_THAT(names, UnorderedElementsAre("a.txt", "img.jpg", "photo[1].jpg", "photo1.jpg", "a[b.txt", ".hidden.txt",
                                          "sub", "sub/c.txt"));
}

// A mask naming an existing file is taken literally, relative or absolute.
TEST_F(Collect, ANameThatExistsIsTakenAsItIsWritten) {
  EXPECT_THAT(Collected({"photo[1].jpg"}), ElementsAre("photo[1].jpg"));
  EXPECT_THAT(Collected({"a[b.txt"}), ElementsAre("a[b.txt"));
  EXPECT_THAT(Collected({src + "/photo[1].jpg"}), ElementsAre("photo[1].jpg"));
  // Without such a file the brackets are a set.
  fs::remove(src + "/photo[1].jpg");
  // With photo[1].jpg gone, [1] is a set matching the 1 in photo1.jpg.
  EXPECT_THAT(Collected({"photo[1].jpg"}), ElementsAre("photo1.jpg"));
  // A malformed mask that names no file is refused.
  EXPECT_THROW(Collected({"nothing[.txt"}), std::runtime_error);
}

TEST_F(Collect, NoCompressionMasksStoreBlocksAsTheyAre) {
  Collected({"*.jpg", "a.txt"}, [](TArchiveEngine& e) { e.NoCompressionMasks = {"*.jpg"}; });
  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  const auto bytes = ReadBytes(arc);
  for (const auto& item : e->Items()) {
    const bool jpg = item.name.ends_with(".jpg");
    // Entries matching NoCompressionMasks get method 255, others 254.
    EXPECT_EQ(item.method, jpg ? 255 : 254) << item.name;
    const std::uint8_t* h = bytes.data() + item.localHeaderOffset;
    // Computed as DataAreaOffset does, with a literal 30 where it uses TArcLocalHeader::Size.
    const std::uint64_t data = item.localHeaderOffset + 30 + le::Get16(h + 26) + le::Get16(h + 28);
    EXPECT_EQ(bytes[data + 21], jpg ? 0 : 1) << item.name;  // the data header's compression mode
  }
}

TEST_F(Collect, TheArchiveFifosAndFolderLinksAreNeverTaken) {
  // The archive lives inside src, so a *.* collection would otherwise meet it.
  arc = src + "/inside.hkn";
  ASSERT_EQ(mkfifo((src + "/pipe").c_str(), 0644), 0);
  fs::create_directory_symlink(src + "/sub", src + "/linkdir");
  fs::create_symlink(src + "/a.txt", src + "/linkfile");
  // pipe and inside.hkn are also named outright and still not taken; a symlink to a file is taken,
  // a symlink to a folder and what lies under it are not.
  auto names = Collected({"*.*", "pipe", "inside.hkn"});
  EXPECT_THAT(names, ::testing::Not(::testing::Contains("inside.hkn")));
  EXPECT_THAT(names, ::testing::Not(::testing::Contains("pipe")));
  EXPECT_THAT(names, ::testing::Not(::testing::Contains(::testing::StartsWith("linkdir"))));
  EXPECT_THAT(names, ::testing::Contains("linkfile"));
  // Adding to it again still leaves it out.
  Pack({"*.*"});
  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  EXPECT_THAT(List(*e), ::testing::Not(::testing::Contains("inside.hkn")));
}

TEST_F(Collect, HandlersMayRefuseAndRename) {
  std::vector<std::string> confirmed;
  auto names = Collected({"*.txt"}, [&](TArchiveEngine& e) {
    e.Options.Recurse = false;
    e.OnConfirmProcessFile = [&](TArchiveEngine&, const std::string& path, TArcProcessOperation op, bool& confirm) {
      EXPECT_EQ(op, poAdd);
      confirmed.push_back(path);
      // Refuses a.txt by its full source path; the other candidates are confirmed.
      confirm = path != src + "/a.txt";
    };
    e.OnStoreFile = [](TArchiveEngine&, std::string& name, std::uint32_t&, std::string& comment, const std::string&) {
      name = "renamed/" + name;
      comment = "why";
    };
  });
  // With Recurse off only the three top-level .txt files are offered.
  EXPECT_THAT(confirmed, UnorderedElementsAre(src + "/a.txt", src + "/a[b.txt", src + "/.hidden.txt"));
  // a.txt was refused; the others are stored under the renamed/ prefix set in OnStoreFile.
  EXPECT_THAT(names, UnorderedElementsAre("renamed/a[b.txt", "renamed/.hidden.txt"));
}

}  // namespace
