// The engine as a whole: opening and closing, its exact messages, the
// archive comment, listing, archives made by Info-ZIP, archives cut short,
// and damaged archives that must end in the engine's exception.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "EngineTestSupport.h"
#include "archive/ArchiveDirectory.h"
#include "archive/Crc32.h"
#include "archive/LocalHeader.h"
#include "archive/Stream.h"
#include "platform/DateTime.h"

using namespace engine_test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// Runs the operation and returns the text of the std::exception it throws, or "no exception", so a
// call that does not throw fails the comparison with a readable value. Exceptions not derived from
// std::exception are not caught here.
std::string MessageOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

class Engine : public EngineTest {};

TEST_F(Engine, ExactMessages) {
  auto e = Make();
  e->FileName = tmp / "missing.hkn";
  EXPECT_EQ(MessageOf([&] { e->OpenArchive(fmShareDenyWrite); }),
            "Archiver: File \"" + e->FileName + "\" not found - Native error: 00012");
  // A read-only open of a missing file must not create it.
  EXPECT_FALSE(Exists(e->FileName));

  const std::string closed = "Archiver: Archive is not open - Native error: 00013";
  TArcArchiveItem item;
  NullStream sink;
  const std::vector<std::function<void()>> onClosed = {
      [&] { e->AddFiles(); },
      [&] { e->ExtractFiles(); },
      [&] { e->TestFiles(); },
      [&] { e->FindFirst("*.*", item, 0x2F); },
      [&] { e->FindNext(item); },
      [&] { e->IsFilePasswordValid("a", "b"); },
      [&] { e->ExtractToStream("a", sink); },
      [&] { e->SetArchiveComment("c"); },
      [&] { e->BeginUpdate(); },
      [&] { e->AddFromStream("a", std::make_shared<MemoryStream>(), 0, 0x20, 0, 0); },
      [&] { e->ChangeFilesAttr("*.*", 0); },
  };
  // The index goes into the failure message, which tells which operation in the list gave the
  // wrong text.
  for (std::size_t i = 0; i < onClosed.size(); ++i) EXPECT_EQ(MessageOf(onClosed[i]), closed) << i;
  // The refused BeginUpdate among them must not leave an update marked as started.
  EXPECT_FALSE(e->Updating());

  e->FileName.clear();
  EXPECT_EQ(MessageOf([&] { e->OpenArchive(); }),
            "Archiver: File name is blank. Specify appropriate file name - Native error: 00009");

  // A folder or a fifo is no archive (and writing to a fifo would block).
  ASSERT_EQ(mkfifo((tmp / "fifo").c_str(), 0644), 0);
  // The source folder and the fifo must both be refused with the same message.
  for (const std::string& path : {src, tmp / "fifo"}) {
    SCOPED_TRACE(path);
    e->FileName = path;
    EXPECT_EQ(MessageOf([&] { e->OpenArchive(); }),
              "Cannot open archive file. Opening aborted or invalid file - Native error: 00044");
  }

  e->FileName = arc;
  e->OpenArchive();
  // The spanning mode can only be changed while the archive is closed.
  EXPECT_EQ(MessageOf([&] { e->SetSpanningMode(smSplitting); }), "Cannot set spanning mode on open archive");
  EXPECT_EQ(MessageOf([&] { e->EndUpdate(); }),
            "Archiver: Internal error. Update is not started - Native error: 00022");
  // Inside an update, reading operations are refused until EndUpdate runs.
  e->BeginUpdate();
  const std::string notEnded =
      "Archiver: Cannot proceed when update is not ended. Preceding EndUpdate call is required. - Native error: 00026";
  EXPECT_EQ(MessageOf([&] { e->ExtractFiles(); }), notEnded);
  EXPECT_EQ(MessageOf([&] { e->TestFiles(); }), notEnded);
  EXPECT_EQ(MessageOf([&] { e->ExtractToStream("a", sink); }), notEnded);
  e->EndUpdate();
  e->CloseArchive();

  e->OpenArchive(fmShareDenyWrite);
  // Opening with fmShareDenyWrite makes the archive read-only, so adding is refused and no update
  // stays open.
  EXPECT_TRUE(e->ReadOnly());
  e->FileMasks = {"*.*"};
  EXPECT_EQ(MessageOf([&] { e->AddFiles(); }), "Archiver: File is open in read-only mode - Native error: 00032");
  EXPECT_FALSE(e->Updating());
}

TEST_F(Engine, OpeningCallsAfterOpenAndActiveOpensOrCreates) {
  auto e = Make();
  int opened = 0;
  e->AfterOpen = [&](TArchiveEngine& sender) {
    EXPECT_EQ(&sender, e.get());
    EXPECT_TRUE(sender.Active());
    ++opened;
  };
  // Setting active opens the fixture's archive, creating it if needed, and calls AfterOpen.
  e->SetActive(true);
  EXPECT_TRUE(e->Active());
  e->SetActive(false);
  // A new archive that is closed at once is 22 bytes: just the end record with an empty comment,
  // as laid out in ArcRecordsTest.
  EXPECT_EQ(fs::file_size(arc), 22u);
  e->OpenArchive(fmShareDenyWrite);
  // Once for SetActive(true) and once for OpenArchive.
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(e->FileCount(), 0u);
}

TEST_F(Engine, CommentHoldingTheEndSignature) {
  // "AA\x05\x06" and "\x41\x41\x05\x06" are the same four bytes, the signature the end record
  // starts with. Reading must still find the real record rather than these copies inside the
  // comment.
  const std::string comment = "made by a test AA\x05\x06 and \x41\x41\x05\x06 then more";
  WriteFile(src + "/a.txt", "a");
  {
    auto e = Make();
    e->OpenArchive();
    e->BeginUpdate();
    e->SetArchiveComment(comment);
    e->FileMasks = {"*.*"};
    e->AddFiles();
    e->EndUpdate();
  }
  {
    auto e = Make();
    e->OpenArchive(fmShareDenyWrite);
    EXPECT_EQ(e->ArchiveComment(), comment);
    EXPECT_THAT(List(*e), ElementsAre("a.txt"));
    e->CloseArchive();
    // Closing clears the comment held in memory.
    EXPECT_EQ(e->ArchiveComment(), "");
  }
  // Changed outside an update, the directory is written again at once.
  {
    auto e = Make();
    e->OpenArchive();
    e->SetArchiveComment("short");
    auto bytes = ReadBytes(arc);
    // The comment is the last thing in the file, since the end record ends with its length and the
    // text follows.
    EXPECT_EQ(std::string(bytes.end() - 5, bytes.end()), "short");
  }
  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  EXPECT_EQ(e->ArchiveComment(), "short");
  // Rewriting the comment kept the one entry valid.
  EXPECT_EQ(e->TestFiles(), 1u);
}

TEST_F(Engine, SearchRecordsAndFilters) {
  const std::string data = Sample(10000);
  WriteFile(src + "/sub/b.txt", data);
  WriteFile(src + "/.hidden", "h");
  WriteFile(src + "/noext", "n");
  fs::create_directories(src + "/dir");
  // All the entries are packed with a password, so every one of them is encrypted.
  Pack({"*.*"}, [](TArchiveEngine& e) { e.Password = "pw"; });

  auto e = Make();
  e->OpenArchive(fmShareDenyWrite);
  // With the default mask, the listing shows files only; the mask 0x3F below adds the entries for
  // dir and sub.
  EXPECT_THAT(List(*e), UnorderedElementsAre(".hidden", "noext", "sub/b.txt"));
  EXPECT_THAT(List(*e, 0x3F), UnorderedElementsAre(".hidden", "noext", "dir", "sub", "sub/b.txt"));
  // The 0x21 mask leaves out .hidden, and "*." below matches only the name with no extension.
  EXPECT_THAT(List(*e, 0x21), UnorderedElementsAre("noext", "sub/b.txt"));
  EXPECT_THAT(List(*e, 0x2F, "*."), UnorderedElementsAre("noext"));

  TArcArchiveItem item;
  // The pattern matches only the last element of the path, not "sub/", and ignores case.
  ASSERT_TRUE(e->FindFirst("B.TXT", item, 0x2F));  // the last element, any case
  EXPECT_EQ(item.FileName, "b.txt");
  EXPECT_EQ(item.StoredPath, "sub/");
  EXPECT_EQ(item.UncompressedSize, 10000u);
  EXPECT_LT(item.CompressedSize, 10000u);
  // With compressed size C, the rate is (1 - C / 10000) * 100; for C = 2500 that gives 75.
  EXPECT_DOUBLE_EQ(item.CompressionRate, (1.0 - double(item.CompressedSize) / 10000.0) * 100.0);
  EXPECT_TRUE(item.Encrypted);
  EXPECT_EQ(item.CRC, Crc32::Of(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));
  const std::uint32_t dos = platform::TimeTToDos(Stamp);
  // The packed DOS stamp holds the date in its upper 16 bits and the time in its lower 16.
  EXPECT_EQ(item.LastModFileDate, dos >> 16);
  EXPECT_EQ(item.LastModFileTime, dos & 0xFFFF);
  EXPECT_EQ(item.ExternalFileAttributes, 0x20u);
  // b.txt is the only match, so there is no next item.
  EXPECT_FALSE(e->FindNext(item));
  EXPECT_FALSE(e->FindFirst("*.doc", item, 0x2F));
}

// Info-ZIP's zip, run in the source folder; "-" writes to a pipe, which
// gives every entry a data descriptor.
void RunZip(const std::string& folder, const std::string& options, const std::string& archive) {
  // Paths are put in single quotes for the shell. With "-", zip writes to standard output, which
  // cat copies into the archive.
  const std::string command = "cd '" + folder + "' && /usr/bin/zip -q -r " +
                              (options == "-" ? "- . | cat > '" + archive + "'" : options + " '" + archive + "' .");
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(Engine, ReadsArchivesMadeByInfoZip) {
  if (!Exists("/usr/bin/zip")) GTEST_SKIP() << "zip is not installed";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.txt", Sample(20000)}, {"empty.txt", ""}, {"sub/b.txt", Sample(700, 2)}, {"Ünï €.txt", "name"}};
  for (const auto& [name, content] : files) WriteFile(src + "/" + name, content);
  fs::create_directories(src + "/emptydir");

  struct Kind {
    std::string name, options, password;
  };
  // One archive for each of four kinds: stored, deflated, encrypted with "pass", and streamed
  // through a pipe.
  for (const Kind& kind : {Kind{"stored", "-0", ""}, Kind{"deflated", "-9", ""}, Kind{"encrypted", "-P pass", "pass"},
                           Kind{"streamed", "-", ""}}) {
    SCOPED_TRACE(kind.name);
    const std::string zip = tmp / (kind.name + ".zip");
    RunZip(src, kind.options, zip);
    auto e = Make();
    e->FileName = zip;
    e->BaseDir = out + "/" + kind.name;
    e->Password = kind.password;
    RecordFailures(*e);
    e->OpenArchive(fmShareDenyWrite);
    EXPECT_EQ(e->Mode(), ArcMode::Zip);
    // emptydir is not in the listing because the default mask leaves out directories; it is still
    // extracted, as checked below.
    EXPECT_THAT(List(*e), UnorderedElementsAre("a.txt", "empty.txt", "sub/b.txt", "Ünï €.txt"));
    e->FileMasks = {"*.*"};
    e->ExtractFiles();
    EXPECT_TRUE(failures.empty());
    for (const auto& [name, content] : files) {
      EXPECT_EQ(ReadWhole(e->BaseDir + "/" + name), content) << name;
      // Extraction must restore each file's time as Stamp.
      EXPECT_EQ(MTime(e->BaseDir + "/" + name), Stamp) << name;
    }
    EXPECT_TRUE(fs::is_directory(e->BaseDir + "/emptydir"));
    // Every entry passes the test, so the count tested equals the number of entries.
    EXPECT_EQ(e->TestFiles(), e->FileCount());
    EXPECT_TRUE(e->IsFilePasswordValid("sub/b.txt", kind.password));
    // A wrong password is accepted only when the archive has no password.
    EXPECT_EQ(e->IsFilePasswordValid("sub/b.txt", "wrong"), kind.password.empty());
  }
}

// Where each entry of the archive ends: its local header, name, extra
// field and data area.
std::vector<std::uint64_t> EntryEnds(const std::string& path, const TArcDirArray& items) {
  auto bytes = ReadBytes(path);
  std::vector<std::uint64_t> ends;
  for (const auto& item : items) {
    // The name and extra-field lengths are the little-endian 16-bit values at bytes 26-27 and
    // 28-29 of the local header. An entry at 100 with a name of 9, no extra field and 500 data
    // bytes ends at 100 + Size + 9 + 500.
    const std::uint8_t* h = bytes.data() + item.localHeaderOffset;
    ends.push_back(item.localHeaderOffset + TArcLocalHeader::Size + (h[26] | h[27] << 8) + (h[28] | h[29] << 8) +
                   item.compressedSize);
  }
  return ends;
}

TEST_F(Engine, ArchiveCutShortKeepsEveryCompleteEntry) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"first.txt", Sample(900)}, {"empty.txt", ""}, {"dir/inner.txt", Sample(400, 2)}, {"last.txt", Sample(600, 3)}};
  for (const auto& [name, content] : files) WriteFile(src + "/" + name, content);
  Pack({"first.txt", "empty.txt"});
  // The second Pack adds to the same archive, which is why the names below come in packing order.
  Pack({"dir", "last.txt"}, [](TArchiveEngine& e) { e.Password = "pw"; });  // encrypted names and data

  const auto whole = ReadBytes(arc);
  std::vector<std::string> names;
  std::vector<std::uint64_t> ends;
  {
    auto e = Make();
    e->OpenArchive(fmShareDenyWrite);
    for (const auto& item : e->Items()) names.push_back(item.name);
    ends = EntryEnds(arc, e->Items());
  }
  ASSERT_THAT(names, ElementsAre("first.txt", "empty.txt", "dir/", "dir/inner.txt", "last.txt"));

  std::vector<std::uint64_t> cuts;
  // Cuts begin at the end of the first entry, so at least first.txt is complete each time and
  // lastEnd is always set. The range is sampled every 17 bytes.
  for (std::uint64_t cut = ends[0]; cut < whole.size(); cut += 17) cuts.push_back(cut);
  for (std::uint64_t end : ends)
    for (std::uint64_t cut = end - 3; cut <= end + 31 && cut < whole.size(); ++cut) cuts.push_back(cut);

  const std::string cutPath = tmp / "cut.hkn";
  for (std::size_t n = 0; n < cuts.size(); ++n) {
    const std::uint64_t cut = cuts[n];
    SCOPED_TRACE("cut at " + std::to_string(cut));
    WriteBytes(cutPath, {whole.begin(), whole.begin() + std::ptrdiff_t(cut)});
    std::vector<std::string> complete;
    std::uint64_t lastEnd = 0;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (ends[i] <= cut) {
        complete.push_back(names[i]);
        lastEnd = ends[i];
      }

    fs::remove_all(out);
    failures.clear();
    auto e = Make();
    e->FileName = cutPath;
    e->BaseDir = out;
    e->Password = "pw";
    RecordFailures(*e);
    e->OpenArchive(fmShareDenyWrite);
    std::vector<std::string> found;
    for (const auto& item : e->Items()) found.push_back(item.name);
    // The engine must find exactly the complete entries, in order, and drop the one cut partway.
    EXPECT_EQ(found, complete);
    e->FileMasks = {"*.*"};
    e->ExtractFiles();
    EXPECT_TRUE(failures.empty());
    for (const auto& [name, content] : files) {
      if (std::find(complete.begin(), complete.end(), name) != complete.end()) {
        EXPECT_EQ(ReadWhole(out + "/" + name), content) << name;
      }
    }
    e->CloseArchive();

    // Only every second cut also goes through the adding check, to keep the run short.
    if (n % 2 != 0) continue;
    // Added to, it continues after the last complete entry and is whole
    // again; even when nothing is added it gets its directory.
    const bool adding = n % 4 == 0;
    WriteFile(src + "/added.txt", "added");
    e->BaseDir = src;
    e->OpenArchive();
    // "*.none" matches no file, so this AddFiles adds nothing but must still rewrite the
    // directory.
    e->FileMasks = {adding ? "added.txt" : "*.none"};
    e->AddFiles();
    e->CloseArchive();
    FileStream stream(cutPath, FileStream::Mode::Read);
    ArchiveDirectory dir = ReadArchiveDirectory(stream);
    // After adding, the directory reads normally, not through recovery.
    EXPECT_FALSE(dir.Recovered());
    ASSERT_EQ(dir.items.size(), complete.size() + adding);
    if (adding) {
      EXPECT_EQ(dir.items.back().name, "added.txt");
      // The new entry starts right where the last complete entry ended, over the bytes of the one
      // that was cut off.
      EXPECT_EQ(dir.items.back().localHeaderOffset, lastEnd);
    }
    e->OpenArchive(fmShareDenyWrite);
    e->FileMasks.clear();
    // With no masks set, TestFiles tests every entry, so the count includes the added one.
    EXPECT_EQ(e->TestFiles(), complete.size() + adding);
    EXPECT_TRUE(failures.empty());
  }
}

// Opens, lists, tests and extracts whatever the bytes are; anything but
// success or the engine's exception fails the test.
void Survive(const std::string& path, const std::string& out, const std::vector<std::uint8_t>& bytes,
             const std::string& what) {
  WriteBytes(path, bytes);
  // A new engine for each input, so no state from the previous damaged archive carries over.
  TArchiveEngine e("Archiver");
  e.FileName = path;
  e.BaseDir = out;
  e.Password = "pw";
  e.Threads = 1;
  e.Options.CreateDirs = false;
  e.Options.FlushBuffers = false;
  // Any password question is skipped, and any file failure is ignored, so the run goes through
  // every entry rather than stopping at the first error.
  e.OnPassword = [](TArchiveEngine&, const std::string&, std::string&, bool& skip) { skip = true; };
  e.OnProcessFileFailure = [](TArchiveEngine&, const std::string&, TArcProcessOperation, int, int, const std::string&,
                              TArcAction& action) { action = aaIgnore; };
  try {
    e.OpenArchive(fmShareDenyWrite);
    List(e, 0xFF);
    e.TestFiles();
    e.FileMasks = {"*.*"};
    e.ExtractFiles();
    NullStream sink;
    // Each entry is streamed on its own, so an exception on one entry does not skip the rest.
    for (const auto& item : e.Items()) try {
        e.ExtractToStream(item.name, sink);
      } catch (const EArcException&) {
      }
  } catch (const EArcException&) {
  } catch (const std::exception& x) {
    // Any std::exception other than the engine's own is a failure, and the label says which cut or
    // flip caused it.
    ADD_FAILURE() << what << ": " << x.what();
  }
}

TEST_F(Engine, DamagedArchivesEndInTheEnginesException) {
  WriteFile(src + "/plain.txt", Sample(60));
  WriteFile(src + "/secret.txt", Sample(50, 2));
  Pack({"plain.txt"});
  Pack({"secret.txt"}, [](TArchiveEngine& e) { e.Password = "pw"; });
  const auto good = ReadBytes(arc);
  const std::string bad = tmp / "bad.hkn";

  // Every prefix, from empty to one byte short of the whole.
  for (std::size_t cut = 0; cut < good.size(); ++cut)
    Survive(bad, out, {good.begin(), good.begin() + std::ptrdiff_t(cut)}, "cut at " + std::to_string(cut));
  // Every byte: local headers, names, data headers, blocks, central
  // records and the end record.
  for (std::size_t at = 0; at < good.size(); ++at)
    for (std::uint8_t mask : {0x01, 0xFF}) {
      auto bytes = good;
      bytes[at] ^= mask;
      Survive(bad, out, bytes, "flip at " + std::to_string(at));
    }
  // Nothing was ever written outside the output folder.
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(tmp.path())) top.push_back(entry.path().filename().string());
  // The temporary folder must hold just these entries, so no damaged name led extraction to write
  // outside the output folder.
  EXPECT_THAT(top, UnorderedElementsAre("src", "out", "temp", "test.hkn", "bad.hkn"));
}

}  // namespace
