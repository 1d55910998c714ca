// Extraction end to end: round trips through every cipher and level, the
// overwrite rules and questions, passwords, and names that must not escape
// the folder they are extracted to.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>

#include "EngineTestSupport.h"
#include "archive/ByteOrder.h"
#include "archive/CentralRecord.h"
#include "archive/DataHeader.h"
#include "archive/LocalHeader.h"
#include "archive/Stream.h"
#include "support/SmallDisk.h"

using namespace engine_test;
using ::testing::HasSubstr;

namespace {

// Linear search by exact, case-sensitive name; throwing lets a missing entry fail the test with
// its name in the message.
const TDirItem& ItemNamed(const TArchiveEngine& e, const std::string& name) {
  for (const auto& item : e.Items())
    if (item.name == name) return item;
  throw std::runtime_error("no entry " + name);
}

// The text's bytes without a terminator, so the stream length equals content.size() as passed to
// AddFromStream.
std::shared_ptr<ArchiveStream> StreamOf(const std::string& text) {
  return std::make_shared<MemoryStream>(std::vector<std::uint8_t>(text.begin(), text.end()));
}

class Extract : public EngineTest {
 protected:
  // An archive of the given names and contents, made from streams.
  void PackStreams(const std::vector<std::pair<std::string, std::string>>& entries) {
    auto e = Make();
    e->OpenArchive();
    for (const auto& [name, content] : entries) e->AddFromStream(name, StreamOf(content), 0, 0x20, content.size(), 0);
    e->CloseArchive();
  }
};

struct TreeFile {
  std::string name;
  std::string content;
  bool readOnly = false;
};

TEST_F(Extract, RoundTripsATreeThroughEveryCipherAndLevel) {
  // The set covers an empty file, the exact block boundary and one byte past it, non-ASCII names,
  // a read-only file, a dot file, nested folders and a dot folder.
  const std::vector<TreeFile> files = {
      {"empty.txt", ""},
      {"block.bin", Sample(524'288)},  // exactly one block at mode 1
      {"block+1.bin", Sample(524'289, 2)},
      {"Ünïcödé ñame €.txt", "not ASCII"},
      {"readonly.txt", "locked", true},
      {".hidden", "dot file"},
      {"sub/deeper/file.txt", Sample(3000, 3)},
      {".hiddendir/inner.txt", "inside"},
  };
  struct Cipher {
    std::string password;
    TArcCryptoAlgorithm algorithm;
  };
  // The empty password with AES-128 is the unencrypted case; the check below expects IsEncrypted
  // to be false exactly when the password is empty.
  const std::vector<Cipher> ciphers = {
      {"", caRijndael_128}, {"pässword", caRijndael_128}, {"pässword", caRijndael_256}, {"pässword", caBlowfish}};
  for (const auto& f : files) {
    WriteFile(src + "/" + f.name, f.content);
    // Mode 0444 makes the file read-only; after extraction OwnerCannotWrite must still hold, and
    // its entry must carry attribute bit 0x01.
    if (f.readOnly) chmod((src + "/" + f.name).c_str(), 0444);
  }
  // An empty folder has no file to carry it, so it must be stored as its own entry "emptydir/" and
  // be recreated.
  fs::create_directories(src + "/emptydir");

  for (const Cipher& cipher : ciphers) {
    for (TArcCompressionLevel level : {clNone, clFastest, clNormal, clMax}) {
      SCOPED_TRACE("cipher " + std::to_string(cipher.algorithm) + " password \"" + cipher.password + "\" level " +
                   std::to_string(level));
      // Each cipher and level combination starts without an archive or output, so files left over
      // from the previous combination cannot make a check pass.
      fs::remove(arc);
      fs::remove_all(out);
      fs::create_directories(out);
      Pack({"*.*"}, [&](TArchiveEngine& e) {
        e.Password = cipher.password;
        e.CryptoAlgorithm = cipher.algorithm;
        e.SetCompressionLevel(level);
      });
      Unpack([&](TArchiveEngine& e) { e.Password = cipher.password; });
      EXPECT_TRUE(failures.empty());

      for (const auto& f : files) {
        const std::string path = out + "/" + f.name;
        EXPECT_EQ(ReadWhole(path), f.content) << f.name;
        // Every extracted file must get back the modification time it was packed with.
        EXPECT_EQ(MTime(path), Stamp) << f.name;
        EXPECT_EQ(OwnerCannotWrite(path), f.readOnly) << f.name;
      }
      EXPECT_TRUE(fs::is_directory(out + "/emptydir"));

      auto e = Make();
      e->OpenArchive(fmShareDenyWrite);
      const auto bytes = ReadBytes(arc);
      for (const auto& f : files) {
        const TDirItem& item = ItemNamed(*e, f.name);
        EXPECT_EQ(item.IsEncrypted(), !cipher.password.empty()) << f.name;
        // clNone must store the data unchanged; every other level must use zlib.
        EXPECT_EQ(item.method, level == clNone ? method::NativeStored : method::NativeZlib) << f.name;
      }
      // Only the two low attribute bits are compared: 0x02 for the dot file and 0x01 for the
      // read-only one.
      EXPECT_EQ(ItemNamed(*e, ".hidden").externalAttributes & 0x03, 0x02u);
      EXPECT_EQ(ItemNamed(*e, "readonly.txt").externalAttributes & 0x03, 0x01u);
      EXPECT_EQ(ItemNamed(*e, "emptydir/").flags, 0x0002);
      // With 524288-byte blocks, a file of 524288 bytes must be one block and one of 524289 bytes
      // two.
      if (level == clFastest) {
        // 512 KiB blocks: the exact block is one block, one byte more is two.
        for (auto [name, blocks] : {std::pair{"block.bin", 1u}, std::pair{"block+1.bin", 2u}}) {
          std::uint64_t at = DataAreaOffset(bytes, ItemNamed(*e, name));
          // Reads blockCount at offset 16 of the entry's data header, the offset DataHeaderTest
          // fixes.
          EXPECT_EQ(le::Get32(bytes.data() + at + 16), blocks) << name;
        }
      }
    }
  }
}

TEST_F(Extract, StoredNamesWithAndWithoutTheLeadingSlash) {
  WriteFile(src + "/abs.txt", "absolute");
  // spFullPathWithDrive keeps the leading "/", while spFullPath drops it, so the same file is
  // stored under two names.
  Pack({"abs.txt"}, [](TArchiveEngine& e) { e.Options.StorePath = spFullPathWithDrive; });
  Pack({"abs.txt"}, [](TArchiveEngine& e) { e.Options.StorePath = spFullPath; });
  {
    auto e = Make();
    e->OpenArchive(fmShareDenyWrite);
    EXPECT_THAT(List(*e), ::testing::ElementsAre(src + "/abs.txt", src.substr(1) + "/abs.txt"));
  }
  // Removing the source makes it visible whether extraction writes the absolute name back to its
  // own place.
  fs::remove(src + "/abs.txt");
  Unpack();
  EXPECT_TRUE(failures.empty());
  // The name with "/" goes back to its own place; the other under BaseDir.
  EXPECT_EQ(ReadWhole(src + "/abs.txt"), "absolute");
  EXPECT_EQ(ReadWhole(out + src + "/abs.txt"), "absolute");
}

TEST_F(Extract, OverwriteModesCompareDosDateTimes) {
  struct Case {
    TArcOverwriteMode mode;
    int targetAge;  // seconds the existing file is older than the entry
    bool overwritten;
  };
  // A positive age means the file on disk is older than the entry. With equal times, age 0,
  // neither omIfNewer nor omIfOlder replaces. Ten-second offsets stay apart after the two-second
  // rounding of DOS times.
  const Case cases[] = {
      {omAlways, -10, true}, {omAlways, 0, true},    {omNever, 10, false},    {omNever, -10, false},
      {omIfNewer, 10, true}, {omIfNewer, 0, false},  {omIfNewer, -10, false}, {omIfOlder, -10, true},
      {omIfOlder, 0, false}, {omIfOlder, 10, false},
  };
  WriteFile(src + "/f.txt", "from archive");
  Pack();
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " age " + std::to_string(c.targetAge));
    // Each case rewrites the target with its own time, so one case's result does not carry into
    // the next.
    WriteFile(out + "/f.txt", "on disk", Stamp - c.targetAge);
    Unpack([&](TArchiveEngine& e) { e.Options.OverwriteMode = c.mode; });
    EXPECT_EQ(ReadWhole(out + "/f.txt"), c.overwritten ? "from archive" : "on disk");
  }
  EXPECT_TRUE(failures.empty());
}

TEST_F(Extract, BuiltInOverwriteQuestionWithNoToAllAndYesToAll) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(src + "/" + name, std::string("new ") + name);
  Pack();
  auto question = [&](const char* name) { return "Overwrite file \"" + out + "/" + name + "\" with \"" + name + "\""; };
  // Each run restores the three "old" targets, scripts the port's answers in order, and returns
  // every question the port recorded, so unasked files show as missing entries.
  auto run = [&](std::initializer_list<platform::Answer> answers, TArcOverwriteMode& modeAfter) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(out + "/" + name, "old");
    platform::ScriptedPort port;
    for (auto a : answers) port.QueueAnswer(a);
    auto e = Make(&port);
    e->BaseDir = out;
    e->Options.OverwriteMode = omPrompt;
    e->OpenArchive(fmShareDenyWrite);
    e->FileMasks = {"*.*"};
    e->ExtractFiles();
    modeAfter = e->Options.OverwriteMode;
    std::vector<std::string> asked;
    for (const auto& r : port.Records()) asked.push_back(r.kind + ": " + r.text);
    return asked;
  };

  // Yes replaces a.txt, and NoToAll at b.txt keeps b.txt and c.txt. c.txt is never asked about,
  // and the mode left on the engine is omNever.
  TArcOverwriteMode mode;
  EXPECT_THAT(run({platform::Answer::Yes, platform::Answer::NoToAll}, mode),
              ::testing::ElementsAre("ask: " + question("a.txt"), "ask: " + question("b.txt")));
  EXPECT_EQ(ReadWhole(out + "/a.txt"), "new a.txt");
  EXPECT_EQ(ReadWhole(out + "/b.txt"), "old");
  EXPECT_EQ(ReadWhole(out + "/c.txt"), "old");
  EXPECT_EQ(mode, omNever);

  // No keeps a.txt, and YesToAll replaces b.txt and then c.txt without a third question, leaving
  // the mode at omAlways.
  EXPECT_THAT(run({platform::Answer::No, platform::Answer::YesToAll}, mode),
              ::testing::ElementsAre("ask: " + question("a.txt"), "ask: " + question("b.txt")));
  EXPECT_EQ(ReadWhole(out + "/a.txt"), "old");
  EXPECT_EQ(ReadWhole(out + "/b.txt"), "new b.txt");
  EXPECT_EQ(ReadWhole(out + "/c.txt"), "new c.txt");
  EXPECT_EQ(mode, omAlways);
}

TEST_F(Extract, ConfirmOverwriteHandlerMayChooseAnotherTarget) {
  WriteFile(src + "/a.txt", "new");
  Pack();
  WriteFile(out + "/a.txt", "old");
  Unpack([&](TArchiveEngine& e) {
    e.Options.OverwriteMode = omPrompt;
    // The handler gets the entry name and the proposed target path; rewriting dest and confirming
    // sends the data there and leaves the existing a.txt as it was.
    e.OnConfirmOverwrite = [&](TArchiveEngine&, const std::string& source, std::string& dest, bool& confirm) {
      EXPECT_EQ(source, "a.txt");
      EXPECT_EQ(dest, out + "/a.txt");
      dest = out + "/a (restored).txt";
      confirm = true;
    };
  });
  EXPECT_EQ(ReadWhole(out + "/a.txt"), "old");
  EXPECT_EQ(ReadWhole(out + "/a (restored).txt"), "new");
}

TEST_F(Extract, ReadOnlyTargets) {
  WriteFile(src + "/a.txt", "new a");
  WriteFile(src + "/b.txt", "new b");
  // Mode 0751 is recorded in b.txt's entry, so the final stat can tell restored permissions from
  // those of the file that was replaced.
  chmod((src + "/b.txt").c_str(), 0751);
  Pack();

  // ReplaceReadOnly off: left alone, without a question or a failure.
  WriteFile(out + "/a.txt", "old a");
  chmod((out + "/a.txt").c_str(), 0444);
  // The port would answer Yes, so an empty record list shows that the read-only target was skipped
  // without asking, not refused by an answer.
  platform::ScriptedPort port(platform::Answer::Yes);
  {
    auto e = Make(&port);
    e->BaseDir = out;
    RecordFailures(*e);
    e->Options.ReplaceReadOnly = false;
    e->Options.OverwriteMode = omPrompt;
    e->OpenArchive(fmShareDenyWrite);
    e->FileMasks = {"*.*"};
    e->ExtractFiles();
  }
  EXPECT_EQ(ReadWhole(out + "/a.txt"), "old a");
  EXPECT_EQ(ReadWhole(out + "/b.txt"), "new b");
  EXPECT_TRUE(port.Records().empty());
  EXPECT_TRUE(failures.empty());

  // Replaced, it takes the entry's attributes: no longer read-only, and
  // the permissions it had when archived, whatever the file replaced had.
  chmod((out + "/b.txt").c_str(), 04700);
  // With the fixture's default options, the read-only a.txt is replaced this time.
  Unpack();
  EXPECT_EQ(ReadWhole(out + "/a.txt"), "new a");
  EXPECT_FALSE(OwnerCannotWrite(out + "/a.txt"));
  struct stat st {};
  ASSERT_EQ(stat((out + "/b.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
}

TEST_F(Extract, WithoutCreateDirsEveryFileLandsInBaseDir) {
  // A name no test run could have left in the root folder.
  const std::string probe = "tallowick-probe-" + std::to_string(getpid()) + ".txt";
  WriteFile(src + "/top.txt", "top");
  WriteFile(src + "/sub/deeper/deep.txt", "deep");
  fs::create_directories(src + "/emptydir");
  Pack();
  {
    auto e = Make();
    e->OpenArchive();
    // An absolute name outside both src and out; with CreateDirs off it must land in BaseDir under
    // its last part only.
    e->AddFromStream("/nowhere/" + probe, StreamOf("absolute"), 0, 0x20, 8, 0);
  }
  Unpack([](TArchiveEngine& e) { e.Options.CreateDirs = false; });
  // The file is removed before the result is asserted, so a failing run does not leave it in the
  // root folder.
  const bool leaked = Exists("/" + probe);
  unlink(("/" + probe).c_str());
  EXPECT_FALSE(leaked);
  EXPECT_TRUE(failures.empty());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
  // Only files appear, flattened to their last names; no subfolder is made, not even emptydir.
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("top.txt", "deep.txt", probe));
}

TEST_F(Extract, PasswordFromTheHandlerServesTheRestOfTheRun) {
  WriteFile(src + "/a.txt", "secret a");
  WriteFile(src + "/b.txt", "secret b");
  Pack({"*.*"}, [](TArchiveEngine& e) { e.Password = "right"; });

  std::vector<std::string> asked;
  Unpack([&](TArchiveEngine& e) {
    e.Password = "wrong";
    // The handler is asked only for the first entry; the password it returns replaces the wrong
    // one for b.txt too.
    e.OnPassword = [&](TArchiveEngine&, const std::string& name, std::string& password, bool&) {
      asked.push_back(name);
      password = "right";
    };
  });
  EXPECT_THAT(asked, ::testing::ElementsAre("a.txt"));
  EXPECT_EQ(ReadWhole(out + "/a.txt"), "secret a");
  EXPECT_EQ(ReadWhole(out + "/b.txt"), "secret b");
  EXPECT_TRUE(failures.empty());
}

TEST_F(Extract, SkippedPasswordWritesNothingAndReportsNothing) {
  WriteFile(src + "/a.txt", "secret a");
  Pack({"*.*"}, [](TArchiveEngine& e) { e.Password = "right"; });
  WriteFile(out + "/a.txt", "kept");

  int asked = 0;
  Unpack([&](TArchiveEngine& e) {
    // Setting skip leaves the existing a.txt untouched and reports no failure.
    e.OnPassword = [&](TArchiveEngine&, const std::string&, std::string&, bool& skip) {
      ++asked;
      skip = true;
    };
  });
  // A handler that hands back the password that just failed has nothing new
  // to try: the file is skipped rather than asked about for ever.
  Unpack([&](TArchiveEngine& e) {
    e.Password = "wrong";
    // The handler leaves the failed "wrong" in place; it is called once and the file is then
    // skipped, so asked totals 2 over both runs.
    e.OnPassword = [&](TArchiveEngine&, const std::string&, std::string&, bool&) { ++asked; };
  });
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(ReadWhole(out + "/a.txt"), "kept");
  EXPECT_TRUE(failures.empty());
  // No temporary file may be left behind in the output folder by either skipped extraction.
  EXPECT_THAT(TempFilesIn(out), ::testing::IsEmpty());
}

TEST_F(Extract, WithoutAHandlerThePortAsksForThePassword) {
  WriteFile(src + "/dir/a.txt", "secret a");
  Pack({"*.*"}, [](TArchiveEngine& e) { e.Password = "right"; });

  platform::ScriptedPort port;
  // The first queued password fails and the port is asked again; the second succeeds, so two
  // prompts are recorded.
  port.QueuePassword("still wrong");
  port.QueuePassword("right");
  {
    auto e = Make(&port);
    e->BaseDir = out;
    e->OpenArchive(fmShareDenyWrite);
    e->FileMasks = {"*.*"};
    e->ExtractFiles();
  }
  EXPECT_EQ(ReadWhole(out + "/dir/a.txt"), "secret a");
  auto records = port.Records();
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) {
    EXPECT_EQ(r.kind, "password");
    EXPECT_EQ(r.title, "Password for \"dir/a.txt\"");
    EXPECT_EQ(r.text, "Enter password: ");
  }

  // Cancelling the input box skips the file.
  fs::remove_all(out + "/dir");
  // With no password queued, the port answers as a cancelled input box after one prompt, and the
  // file is not written.
  platform::ScriptedPort cancelling;
  auto e = Make(&cancelling);
  e->BaseDir = out;
  e->OpenArchive(fmShareDenyWrite);
  e->FileMasks = {"*.*"};
  e->ExtractFiles();
  EXPECT_EQ(cancelling.Records().size(), 1u);
  EXPECT_FALSE(Exists(out + "/dir/a.txt"));
}

TEST_F(Extract, IsFilePasswordValidUsesTheEntrysOwnCipher) {
  WriteFile(src + "/secret.txt", "s");
  WriteFile(src + "/plain.txt", "p");
  Pack({"secret.txt"}, [](TArchiveEngine& e) {
    e.Password = "pw";
    e.CryptoAlgorithm = caBlowfish;
  });
  Pack({"plain.txt"});
  auto e = Make();
  // The engine's own cipher differs from the Blowfish that the entry was written with, so success
  // with "pw" shows that the entry's recorded cipher is used.
  e->CryptoAlgorithm = caRijndael_128;
  e->OpenArchive(fmShareDenyWrite);
  EXPECT_TRUE(e->IsFilePasswordValid("secret.txt", "pw"));
  EXPECT_FALSE(e->IsFilePasswordValid("secret.txt", "PW"));
  EXPECT_FALSE(e->IsFilePasswordValid("secret.txt", ""));
  // An unencrypted entry accepts any password.
  EXPECT_TRUE(e->IsFilePasswordValid("plain.txt", "anything"));
  try {
    e->IsFilePasswordValid("missing.txt", "pw");
    ADD_FAILURE() << "no exception";
  } catch (const EArcException& x) {
    // An unknown name throws instead of returning false, with native error 11.
    EXPECT_STREQ(x.what(), "Archiver: File \"missing.txt\" not found - Native error: 00011");
  }
}

TEST_F(Extract, NamesWithParentStepsNeverLeaveBaseDir) {
  // Five names must be refused: three with "/" parent steps, one with a backslash, and a bare
  // "..". Only ok.txt may be written.
  PackStreams({{"../evil1", "x"},
               {"a/../../evil2", "x"},
               {"sub/../../../evil3", "x"},
               {"..\\evil4", "x"},
               {"ok.txt", "fine"},
               {"..", "x"}});
  Unpack();
  EXPECT_EQ(ReadWhole(out + "/ok.txt"), "fine");
  for (const char* name : {"evil1", "evil2", "evil3", "evil4"}) {
    // Both the temporary folder and its parent are checked, since three steps up from out can
    // reach past tmp.
    EXPECT_FALSE(Exists(tmp / name)) << name;
    EXPECT_FALSE(Exists(tmp.path() + "/../" + name)) << name;
  }
  ASSERT_EQ(failures.size(), 5u);
  for (const auto& f : failures) {
    EXPECT_EQ(f.operation, poExtract);
    EXPECT_THAT(f.message, HasSubstr("outside")) << f.fileName;
  }
  // Failures come in archive order, so the first added name is reported first.
  EXPECT_EQ(failures[0].fileName, "../evil1");
}

TEST_F(Extract, LinksPlantedInTheTargetTreeAreNotFollowed) {
  PackStreams({{"sub/file.txt", "through the link"}, {"victim.txt", "replaced"}, {"top.txt", "top"}});
  const std::string elsewhere = tmp / "elsewhere";
  fs::create_directories(elsewhere);
  WriteFile(elsewhere + "/victim.txt", "untouched");
  // A folder link at out/sub points outside, and a file link replaces victim.txt; extraction must
  // follow neither.
  fs::create_directory_symlink(elsewhere, out + "/sub");
  fs::create_symlink(elsewhere + "/victim.txt", out + "/victim.txt");

  Unpack();
  EXPECT_FALSE(Exists(elsewhere + "/file.txt"));
  EXPECT_EQ(ReadWhole(elsewhere + "/victim.txt"), "untouched");
  // The link itself is replaced by the file, never written through.
  EXPECT_FALSE(fs::is_symlink(out + "/victim.txt"));
  EXPECT_EQ(ReadWhole(out + "/victim.txt"), "replaced");
  EXPECT_EQ(ReadWhole(out + "/top.txt"), "top");
  // Only the entry under the linked folder fails, with native error 20; the file link is replaced
  // rather than written through.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].fileName, "sub/file.txt");
  EXPECT_EQ(failures[0].nativeError, 20);
}

TEST_F(Extract, FailedDecodeReportsAndKeepsTheExistingFile) {
  WriteFile(src + "/packed.txt", Sample(5000));
  WriteFile(src + "/stored.txt", Sample(5000, 9));
  Pack({"packed.txt"});
  Pack({"stored.txt"}, [](TArchiveEngine& e) { e.SetCompressionLevel(clNone); });
  // Both the zlib entry and the stored entry get damaged data, so both decode paths must report
  // native error 8.
  DamageEveryEntrysData();
  WriteFile(out + "/packed.txt", "old packed");
  WriteFile(out + "/stored.txt", "old stored");
  Unpack();
  ASSERT_EQ(failures.size(), 2u);
  for (const auto& f : failures) {
    EXPECT_EQ(f.nativeError, 8);
    EXPECT_EQ(f.message, "Invalid size or check sum of file or unsupported compression format");
  }
  EXPECT_EQ(failures[0].fileName, "packed.txt");
  // A failed decode must not replace the existing file, and its temporary output must be removed.
  EXPECT_EQ(ReadWhole(out + "/packed.txt"), "old packed");
  EXPECT_EQ(ReadWhole(out + "/stored.txt"), "old stored");
  EXPECT_THAT(TempFilesIn(out), ::testing::IsEmpty());

  // Testing finds the same two; asked for, the stored one's damaged output stays.
  failures.clear();
  {
    auto e = Make();
    RecordFailures(*e);
    e->OpenArchive(fmShareDenyWrite);
    // TestFiles counts entries that pass, here none, and reports the same two failures through the
    // handler.
    EXPECT_EQ(e->TestFiles(), 0u);
    EXPECT_EQ(failures.size(), 2u);
  }
  failures.clear();
  // With ExtractCorruptedFiles, the stored entry's damaged 5000 bytes are kept, while the zlib
  // entry still fails, leaving one failure.
  Unpack([](TArchiveEngine& e) { e.ExtractCorruptedFiles = true; });
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(ReadWhole(out + "/stored.txt").size(), 5000u);
}

TEST_F(Extract, MasksAndProgressOfARun) {
  WriteFile(src + "/a.txt", "a");
  WriteFile(src + "/b.log", "b");
  WriteFile(src + "/sub/c.txt", "c");
  Pack();
  std::vector<std::string> events;
  Unpack([&](TArchiveEngine& e) {
    // The exclusion mask drops sub/c.txt before any question, and the confirm handler refuses
    // b.log, so only a.txt produces progress.
    e.ExclusionMasks = {"sub/*"};
    e.OnFileProgress = [&](TArchiveEngine&, const std::string& name, double progress, TArcProcessOperation op,
                           TArcProgressPhase phase, bool&) {
      // ppProcess steps are left out, so only each file's start and end, and the run's own, are
      // compared.
      if (phase != ppProcess) events.push_back(name + " " + std::to_string(int(progress)) + " " + std::to_string(op));
    };
    e.OnOverallProgress = [&](TArchiveEngine&, double progress, TArcProcessOperation, TArcProgressPhase phase, bool&) {
      if (phase != ppProcess) events.push_back("overall " + std::to_string(int(progress)));
    };
    e.OnConfirmProcessFile = [](TArchiveEngine&, const std::string& name, TArcProcessOperation, bool& confirm) {
      confirm = name != "b.log";
    };
  });
  EXPECT_THAT(events, ::testing::ElementsAre("overall 0", "a.txt 0 4", "a.txt 100 4", "overall 100"));
  EXPECT_TRUE(Exists(out + "/a.txt"));
  EXPECT_FALSE(Exists(out + "/b.log"));
  EXPECT_FALSE(Exists(out + "/sub"));
}

TEST_F(Extract, CancelStopsTheRunAndLeavesNoPartialFile) {
  // Three 524288-byte blocks give progress between blocks, where the handler cancels.
  WriteFile(src + "/big.bin", Sample(3 * 524'288));
  WriteFile(src + "/next.txt", "next");
  Pack();
  WriteFile(out + "/big.bin", "old");
  Unpack([](TArchiveEngine& e) {
    // Cancelling at the first progress above zero stops the whole run, so next.txt is never
    // reached and big.bin keeps its old content.
    e.OnFileProgress = [](TArchiveEngine&, const std::string&, double progress, TArcProcessOperation,
                          TArcProgressPhase phase, bool& cancel) { cancel = phase == ppProcess && progress > 0; };
  });
  EXPECT_EQ(ReadWhole(out + "/big.bin"), "old");
  EXPECT_FALSE(Exists(out + "/next.txt"));
  EXPECT_THAT(TempFilesIn(out), ::testing::IsEmpty());
}

TEST_F(Extract, ExtractToStream) {
  WriteFile(src + "/a.txt", Sample(2000));
  Pack({"*.*"}, [](TArchiveEngine& e) { e.Password = "pw"; });
  auto e = Make();
  // The engine's password deciphers the entry into the sink; a name not in the archive throws
  // EArcException.
  e->Password = "pw";
  e->OpenArchive(fmShareDenyWrite);
  MemoryStream sink;
  e->ExtractToStream("a.txt", sink);
  EXPECT_EQ(std::string(sink.Data().begin(), sink.Data().end()), Sample(2000));
  EXPECT_THROW(e->ExtractToStream("b.txt", sink), EArcException);
}

}  // namespace

// On this system names differing only in letter case are different files:
// both are archived, replaced and given back, each under its own name.
TEST_F(Extract, NamesDifferingOnlyInCaseAreTwoEntries) {
  // Two pairs whose names differ only in case must stay four separate entries, each of which
  // passes TestFiles.
  WriteFile(src + "/A.txt", "upper");
  WriteFile(src + "/a.txt", "lower");
  WriteFile(src + "/Index.html", "Index");
  WriteFile(src + "/index.html", "index");
  Pack();
  {
    auto e = Make();
    e->OpenArchive(fmShareDenyWrite);
    EXPECT_EQ(e->FileCount(), 4u);
    EXPECT_EQ(e->TestFiles(), 4u);
  }
  // Adding again replaces each by its exact name, never its twin.
  WriteFile(src + "/a.txt", "lower, changed");
  // Packing a.txt again must replace only that exact name and leave A.txt as it was.
  Pack({"a.txt"});
  Unpack();
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(ReadWhole(out + "/A.txt"), "upper");
  EXPECT_EQ(ReadWhole(out + "/a.txt"), "lower, changed");
  EXPECT_EQ(ReadWhole(out + "/Index.html"), "Index");
  EXPECT_EQ(ReadWhole(out + "/index.html"), "index");
}

// A flipped bit in a directory record must not give a file under a garbage
// name, or another entry's data, as if all were well.
TEST_F(Extract, ARecordThatDisagreesWithItsLocalHeaderIsDamaged) {
  // Three small entries written in order, so the central records follow three.txt's data in the
  // same order.
  PackStreams({{"one.txt", "first"}, {"two.txt", "second"}, {"three.txt", "third"}});
  const auto intact = ReadBytes(arc);
  std::size_t directory = 0;
  {
    auto e = Make();
    e->OpenArchive(fmShareDenyWrite);
    const TDirItem& last = ItemNamed(*e, "three.txt");
    // The central directory starts right after the last entry's data, at its data offset plus
    // compressed size.
    directory = std::size_t(DataAreaOffset(intact, last) + last.compressedSize);
  }
  // The central records follow the last entry's data, in entry order.
  auto central = [&](int n) {
    std::size_t at = directory;
    for (int i = 0; i < n; ++i)
      at += TArcCentralRecord::Size + le::Get16(&intact[at + 28]) + le::Get16(&intact[at + 30]) +
            le::Get16(&intact[at + 32]);
    return at;
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  } cases[] = {
      {"encryption flag of one.txt", [&](auto& b) { b[central(0) + 8] ^= 0x01; }},
      {"offset of two.txt moved to one.txt",
       [&](auto& b) { le::Put32(&b[central(1) + 42], le::Get32(&intact[central(0) + 42])); }},
      {"directory bit of three.txt", [&](auto& b) { b[central(2) + 38] ^= 0x10; }},
  };
  for (const auto& c : cases) {
    auto bytes = intact;
    c.damage(bytes);
    WriteBytes(arc, bytes);
    fs::remove_all(out);
    fs::create_directories(out);
    failures.clear();
    auto e = Unpack();
    // Exactly one entry must fail, and the other two must be counted as done, so the run is not
    // Complete.
    EXPECT_EQ(failures.size(), 1u) << c.what;
    EXPECT_EQ(e->LastRun().failed.size(), 1u) << c.what;
    EXPECT_EQ(e->LastRun().done, 2u) << c.what;
    EXPECT_FALSE(e->LastRun().Complete()) << c.what;
    // Whatever came out is right where it came out.
    for (const auto& entry : fs::directory_iterator(out)) {
      const std::string name = entry.path().filename().string();
      const std::string got = ReadWhole(entry.path().string());
      EXPECT_TRUE((name == "one.txt" && got == "first") || (name == "two.txt" && got == "second") ||
                  (name == "three.txt" && got == "third"))
          << c.what << ": " << name;
    }
  }
}

// A disk that fills stops the extraction at once, said once, with the
// system's own words, and nothing half written is left.
TEST_F(Extract, AFullDiskStopsTheRunOnce) {
  // Mounting needs root, so the test is skipped without it.
  if (!testing_support::CanMountSmallDisk()) GTEST_SKIP() << "mounting a small file system needs root";
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 20; ++i)
    entries.push_back({std::string("f").append(std::to_string(i)).append(".bin"), Sample(40'000, unsigned(i))});
  PackStreams(entries);
  // The mount and extraction run in a child, so the mount stays in its namespace, and _exit
  // reports the result without running the parent's test teardown.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!testing_support::MountSmallDisk(out, "128k")) _exit(2);
    auto e = Unpack();
    const auto& run = e->LastRun();
    // No failure is reported through the handler; the run lists one failure plus every entry not
    // reached, so the stop is counted once.
    const bool once = failures.empty() && run.failed.size() == 1 + run.notReached;
    // The reason for the stop must contain the system's own text for a full disk.
    const bool said = run.stoppedBy.find("No space left on device") != std::string::npos;
    // At least one file got out, and every entry is either done or listed as failed.
    const bool counted = run.done >= 1 && run.done + run.failed.size() == 20 && run.notReached > 0;
    _exit(once && said && counted && TempFilesIn(out).empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // Exit status 2 means the mount failed in the child, which is treated as an environment without
  // mount namespaces.
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {

// Every question, progress step and failure of an extraction, in order; the
// filter's questions are counted apart, since reading ahead may ask them
// earlier.
struct RunEvents {
  // Progress ends, password questions and failures in the order they happened.
  std::vector<std::string> events;
  // How often each name was asked about, kept apart because read-ahead may change when these
  // questions come.
  std::map<std::string, int> confirmed;
};

}  // namespace

TEST_F(Extract, EveryCoreMeetsTheSameQuestionsAndFailuresAsOneThread) {
  // Small plain files, a run under a password the engine does not have yet,
  // one entry too large to be decoded ahead, and one damaged entry.
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.txt", i);
    WriteFile(src + "/" + name, Sample(500 + 97 * i, unsigned(i)));
  }
  // f20.txt is rewritten at 3 MiB, so one entry is too large to be decoded ahead.
  WriteFile(src + "/f20.txt", Sample(3 * 1024 * 1024, 7));
  Pack({"f0*.txt", "f2*.txt", "f3*.txt"});
  // The f1 group is added under a password, so the first of them, f10.txt, triggers a password
  // question during extraction.
  Pack({"f1*.txt"}, [](TArchiveEngine& e) { e.Password = "one"; });
  {
    auto e = Make();
    e->OpenArchive(fmShareDenyWrite);
    auto bytes = ReadBytes(arc);
    // Flips one byte a little past f27's 50-byte data header, so that entry fails to decode with
    // native error 8.
    bytes[DataAreaOffset(bytes, ItemNamed(*e, "f27.txt")) + TArcDataHeader::Size + 4 + 20] ^= 0x55;
    e->CloseArchive();
    WriteBytes(arc, bytes);
  }

  auto run = [&](unsigned threads, const std::string& to) {
    RunEvents r;
    failures.clear();
    // Each run extracts into its own folder through the fixture's out, so the two results can be
    // compared file by file.
    out = to;
    fs::create_directories(out);
    auto e = Unpack([&](TArchiveEngine& e) {
      e.Threads = threads;
      e.OnFileProgress = [&](TArchiveEngine&, const std::string& name, double progress, TArcProcessOperation,
                             TArcProgressPhase phase, bool&) {
        if (phase != ppProcess) r.events.push_back(name + " " + std::to_string(int(progress)));
      };
      e.OnPassword = [&](TArchiveEngine&, const std::string& name, std::string& password, bool&) {
        r.events.push_back("password? " + name);
        password = "one";
      };
      e.OnConfirmProcessFile = [&](TArchiveEngine&, const std::string& name, TArcProcessOperation, bool& confirm) {
        ++r.confirmed[name];
        confirm = name != "f05.txt";
      };
    });
    // Failures are appended after the run's events, and then the done count.
    for (const auto& f : failures) r.events.push_back("failed " + f.fileName + " " + std::to_string(f.nativeError));
    r.events.push_back("done " + std::to_string(e->LastRun().done));
    return r;
  };
  // Threads 1 is the sequential reference; Threads 0 is the run on every core, and both must
  // produce the same events and confirmations.
  const RunEvents one = run(1, tmp / "one");
  const RunEvents all = run(0, tmp / "all");
  EXPECT_EQ(all.events, one.events);
  EXPECT_EQ(all.confirmed, one.confirmed);
  // No file may be confirmed more than once, even when reading ahead.
  for (const auto& [name, count] : all.confirmed) EXPECT_EQ(count, 1) << name;
  EXPECT_THAT(one.events, ::testing::Contains("password? f10.txt"));
  EXPECT_THAT(one.events, ::testing::Contains("failed f27.txt 8"));
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.txt", i);
    // Only the refused f05.txt and the damaged f27.txt may be missing; every other file must match
    // its source.
    const bool expected = i != 5 && i != 27;
    ASSERT_EQ(Exists(tmp.path() + "/all/" + name), expected) << name;
    if (expected) {
      EXPECT_EQ(ReadWhole(tmp.path() + "/all/" + name), ReadWhole(src + "/" + name)) << name;
    }
  }
  EXPECT_THAT(TempFilesIn(tmp / "all"), ::testing::IsEmpty());
}
