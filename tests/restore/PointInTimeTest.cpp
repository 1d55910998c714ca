/*
 * Tests the point-in-time restore helpers and the deletion record they read. Archive names parse
 * into a run number, a kind and a time, and typed moments parse into a time. A chain is chosen
 * from those runs for a moment. The archives of that chain are then merged into one snapshot of
 * which archive supplies each file. Each test builds its inputs in memory, so none touches the
 * disk.
 */
#include <gtest/gtest.h>

#include "engine/DeletionRecord.h"
#include "restore/PointInTime.h"

namespace {

using restore::ArchiveContent;
using restore::ParseRunArchiveName;
using restore::RunArchive;

// The cases fix the accepted form: a six-digit run number ("3" is refused), a computer name that
// may itself hold dashes, a valid date and the .HKN extension alone. Volume suffixes such as
// "_002" and ".partial" names are refused.
TEST(PointInTime, RunArchiveNames) {
  struct Case {
    const char* path;
    bool parsed;
    int number = 0;
    bool incremental = false;
  } cases[] = {
      {"/b/BACKUP-FULL-000003-TALLOWICK-13-12-2026-10-49-38.HKN", true, 3, false},
      {"BACKUP-INC-000012-MY-PC-1-2-2027-0-5-9.HKN", true, 12, true},  // a computer name with a dash
      {"/b/BACKUP-INC-000012-PC-1-2-2027-0-5-9_002.HKN", false},       // a volume of a set
      {"/b/BACKUP-FULL-000003-PC-13-12-2026-10-49-38.partial.HKN", false},
      {"/b/BACKUP-FULL-000003-PC-31-13-2026-10-49-38.HKN", false},  // month 13
      {"/b/BACKUP-FULL-3-PC-13-12-2026-10-49-38.HKN", false},
      {"/b/notes.HKN", false},
      {"/b/BACKUP-FULL-000003-PC-13-12-2026-10-49-38.zip", false},
  };
  for (const auto& c : cases) {
    auto run = ParseRunArchiveName(c.path);
    ASSERT_EQ(run.has_value(), c.parsed) << c.path;
    if (!run) continue;
    EXPECT_EQ(run->number, c.number) << c.path;
    EXPECT_EQ(run->incremental, c.incremental) << c.path;
    EXPECT_EQ(run->archive, c.path);
  }
  // "1-2-2027-0-5-9" decodes to 2027-02-01 00:05:09, so the fields read day, month, year, hour,
  // minute, second. The packed time 0*10000 + 5*100 + 9 gives 509.
  auto run = *ParseRunArchiveName("BACKUP-INC-000012-MY-PC-1-2-2027-0-5-9.HKN");
  auto civil = platform::DecodeDateTime(run.when);
  EXPECT_EQ(civil.year * 10000 + civil.month * 100 + civil.day, 20270201);
  EXPECT_EQ(civil.hour * 10000 + civil.minute * 100 + civil.second, 509);
}

TEST(PointInTime, Moments) {
  auto civil = [](const char* text) { return platform::DecodeDateTime(*restore::ParseMoment(text)); };
  EXPECT_EQ(civil("2026-12-13").hour, 23);  // a date alone: the end of the day
  EXPECT_EQ(civil("2026-12-13").second, 59);
  EXPECT_EQ(civil("2026-12-13 08:30").minute, 30);
  EXPECT_EQ(civil("2026-12-13 08:30:15").second, 15);
  // Refused are an impossible date, hour 24, other date orders or separators, a one-digit hour,
  // trailing characters and the empty string.
  for (const char* bad : {"2026-02-30", "2026-12-13 24:00", "13/12/2026", "2026-12-13T08:30", "2026-12-13 8:30",
                          "2026-12-13 08:30:15x", ""})
    EXPECT_FALSE(restore::ParseMoment(bad)) << bad;
}

// Every run falls on 2026-12-13 at 10:<minute>:00, so the minute alone orders them. Its name
// "n<number>" is the text a chain problem cites, as with n4 below.
RunArchive MakeRun(int number, bool incremental, int minute) {
  platform::CivilDateTime c{2026, 12, 13, 10, minute, 0, 0};
  return {number, incremental, platform::EncodeDateTime(c), "n" + std::to_string(number),
          "/a/" + std::to_string(number)};
}

platform::TDateTime At(int minute, int second = 0) {
  return platform::EncodeDateTime({2026, 12, 13, 10, minute, second, 0});
}

// The runs are listed out of order, so the chain must follow time and kind rather than position in
// the vector.
TEST(PointInTime, TheChainIsTheLastFullAtOrBeforeTheMomentAndTheRunsAfterIt) {
  const std::vector<RunArchive> runs = {MakeRun(4, true, 40), MakeRun(1, false, 10), MakeRun(2, true, 20),
                                        MakeRun(3, false, 30)};
  auto numbers = [](const restore::Chain& chain) {
    std::vector<int> n;
    for (const auto& r : chain.runs) n.push_back(r.number);
    return n;
  };
  // With no moment, the newest full run is 3 (10:30), and incremental run 4 (10:40) follows it.
  EXPECT_EQ(numbers(restore::ChooseChain(runs, std::nullopt)), (std::vector<int>{3, 4}));
  // One second before run 3, the last full is run 1; run 2 follows it, and run 4 lies after the
  // moment.
  EXPECT_EQ(numbers(restore::ChooseChain(runs, At(29, 59))), (std::vector<int>{1, 2}));
  // A moment equal to a run's time includes that run, so "at or before" is inclusive.
  EXPECT_EQ(numbers(restore::ChooseChain(runs, At(30))), (std::vector<int>{3}));
  EXPECT_EQ(numbers(restore::ChooseChain(runs, At(10))), (std::vector<int>{1}));
  // At 10:09 no full run exists yet, so only a problem comes back.
  EXPECT_NE(restore::ChooseChain(runs, At(9)).problem, "");
  EXPECT_NE(restore::ChooseChain({MakeRun(2, true, 20)}, std::nullopt).problem.find("no full backup"),
            std::string::npos);

  // An empty archive path makes a needed run a problem that names it. At 10:35 the chain is run 3
  // alone, so the gap does not matter.
  auto missing = runs;
  missing[0].archive.clear();  // run 4's archive is on an FTP server
  EXPECT_NE(restore::ChooseChain(missing, std::nullopt).problem.find("n4 is not in a folder"), std::string::npos);
  EXPECT_EQ(restore::ChooseChain(missing, At(35)).problem, "");  // not needed then
}

// Each name maps to the index of the newest archive holding it. d/a is in 0 and 1, giving 1. d/b
// is deleted in 1 and added again in 2, giving 2. d/c is deleted in 2 and so drops out.
TEST(PointInTime, EachFileFromTheNewestArchiveAndDeletedOnesLeftOut) {
  std::vector<ArchiveContent> chain(3);
  chain[0].names = {"d/a", "d/b", "d/c"};
  chain[0].deleted = std::vector<std::string>{};
  chain[1].names = {"d/a", "d/b2"};  // a edited, b renamed to b2
  chain[1].deleted = std::vector<std::string>{"d/b"};
  chain[2].names = {"d/b"};  // b again, and c deleted
  chain[2].deleted = std::vector<std::string>{"d/c"};
  auto snapshot = restore::FilesAt(chain);
  EXPECT_EQ(snapshot.files, (std::map<std::string, std::size_t>{{"d/a", 1}, {"d/b", 2}, {"d/b2", 1}}));
  EXPECT_TRUE(snapshot.withoutRecord.empty());

  // An archive with no deletion record cannot say what was removed, so d/c stays and index 2 is
  // reported as lacking a record.
  chain[2].deleted.reset();  // an archive of an earlier version
  snapshot = restore::FilesAt(chain);
  EXPECT_EQ(snapshot.files.count("d/c"), 1u);
  EXPECT_EQ(snapshot.withoutRecord, std::vector<std::size_t>{2});
}

// The names include a space, a newline and an empty string, so the encoding must keep separators
// and empties apart. Input cut by two bytes, or foreign text, decodes to nothing.
TEST(DeletionRecord, RoundTripAndDamage) {
  const std::vector<std::string> names = {"home/u/a b.txt", "home/u/line\nbreak", ""};
  const auto bytes = engine::EncodeDeletionRecord(names);
  EXPECT_EQ(engine::DecodeDeletionRecord(bytes), names);
  EXPECT_EQ(engine::DecodeDeletionRecord(engine::EncodeDeletionRecord({})), std::vector<std::string>{});
  EXPECT_FALSE(engine::DecodeDeletionRecord(bytes.substr(0, bytes.size() - 2)));  // cut short
  EXPECT_FALSE(engine::DecodeDeletionRecord("something else"));
}

}  // namespace
