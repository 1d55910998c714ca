// Backups to CD/DVD through the virtual writer, end to end: the disc is
// read back by xorriso and every file restored from it.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>

#include "disc/ToolRun.h"
#include "disc/VirtualWriter.h"
#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
const auto Cli = testing_support::RunCli;
using testing_support::FileTree;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Pattern(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = char((i * 131 + seed + i / 4096) & 0xFF);
  return s;
}

class CliDiscBurn : public ::testing::Test {
 protected:
  testing_support::TempHome home;
  std::string data = home.path() + "/data";
  std::string image = home.WorkingFolder() + "Virtual writer/disc.img";

  void SetUp() override {
    testing_support::WriteTree(data, {{"a.bin", Pattern(300000, 1)}, {"sub/b.txt", "bee"}});
    ASSERT_EQ(Cli({"settings", "set", "Job0", "BackupPath", data}).code, 0);
    ASSERT_EQ(Cli({"settings", "set", "Main", "Backupto", "0"}).code, 0);
  }
  void Blank(const std::string& medium, const std::string& capacity = "") {
    std::vector<std::string> args{"disc", "new-blank", "--medium", medium};
    if (!capacity.empty()) args.insert(args.end(), {"--capacity", capacity});
    auto r = Cli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(Cli({"disc", "select", "vw0"}).code, 0);
  }
  std::string Log() { return testing_support::ReadWhole(home.WorkingFolder() + "catalog/devicelog.log"); }
  std::string Index() { return testing_support::ReadWhole(home.WorkingFolder() + "catalog/catalog.log"); }
  // The files of the disc's session at start, extracted by xorriso.
  std::string Extract(std::uint32_t start, const std::string& to) {
    const auto r =
        iso_test::RunTool({"xorriso", "-abort_on", "NEVER", "-return_with", "WARNING", "32", "-load", "sbsector",
                           std::to_string(start), "-osirrox", "on", "-indev", image, "-extract", "/", to});
    iso_test::RunTool({"chmod", "-R", "u+w", to});
    return r.code == 0 ? std::string() : r.output;
  }
  FileTree Restored(const std::string& archive, const std::string& to) {
    auto r = Cli({"restore", archive, "--to", to});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    return testing_support::ReadTree(to + data);
  }
};

TEST_F(CliDiscBurn, ABackupGoesOnTheDiscAndASecondAddsASessionBothRestore) {
  if (!iso_test::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is not installed (./test installs it)";
  Blank("cd-r");
  auto first = Cli({"backup", "--full"});
  ASSERT_EQ(first.code, 0) << first.out << first.err;
  EXPECT_TRUE(Has(Log(), ">>> BURNCD DONE, Successful!")) << Log();
  EXPECT_TRUE(Has(Log(), ">>> VERIFY SUCCESSFUL"));
  EXPECT_TRUE(Has(Log(), "Backup-1\r\n"));
  // The catalog finds the disc's files again in the disc image.
  EXPECT_TRUE(Has(Index(), ",0," + image + ",BACKUP-FULL-000001-")) << Index();
  // Nothing stays behind in the backup folder.
  EXPECT_FALSE(Has(first.out, "NOT DELIVERED"));

  const FileTree original = testing_support::ReadTree(data);
  testing_support::WriteWhole(data + "/c.txt", "sea");
  auto second = Cli({"backup", "--full", "--no-verify"});
  ASSERT_EQ(second.code, 0) << second.out << second.err;
  const std::string log = Log();
  EXPECT_EQ(log.find(">>> VERIFYING", log.rfind("Backup-2")), std::string::npos) << "--no-verify reads nothing back";
  auto info = Cli({"disc", "info"});
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_TRUE(Has(info.out, "Medium  : CD-R")) << info.out;
  EXPECT_TRUE(Has(info.out, "Sessions : 2")) << info.out;
  EXPECT_TRUE(Has(info.out, "  001           0      0 MB\n")) << info.out;
  const auto line = info.out.find("  002 ");
  ASSERT_NE(line, std::string::npos) << info.out;
  const auto start = std::uint32_t(std::stoul(info.out.substr(line + 5, 12)));

  const std::string out = home.path() + "/disc";
  ASSERT_EQ("", Extract(start, out));
  std::vector<std::string> archives;
  for (const auto& e : fs::directory_iterator(out)) archives.push_back(e.path().string());
  std::sort(archives.begin(), archives.end());
  ASSERT_EQ(archives.size(), 2u) << "the second session shows both archives";
  EXPECT_EQ(original, Restored(archives[0], home.path() + "/r1"));
  FileTree both = original;
  both["c.txt"] = "sea";
  EXPECT_EQ(both, Restored(archives[1], home.path() + "/r2"));

  // Straight from the image, with nothing mounted or extracted: the disc's
  // archives listed, each restored where it lies, and tested.
  std::vector<std::string> names;
  for (const auto& a : archives) names.push_back(fs::path(a).filename().string());
  auto listed = Cli({"disc", "list", image});
  ASSERT_EQ(listed.code, 0) << listed.err;
  for (const auto& name : names) EXPECT_TRUE(Has(listed.out, "  /" + name + "\n")) << listed.out;
  auto inWriter = Cli({"disc", "list"});
  EXPECT_TRUE(Has(inWriter.out, listed.out)) << "the virtual writer's disc is its image\n"
                                             << inWriter.out << inWriter.err;
  auto which = Cli({"restore", image, "--to", home.path() + "/r3"});
  EXPECT_EQ(which.code, 2) << "two archives: one must be named";
  EXPECT_TRUE(Has(which.out, image + "/" + names[1])) << which.out;
  EXPECT_EQ(original, Restored(image + "/" + names[0], home.path() + "/i1"));
  EXPECT_EQ(both, Restored(image + "/" + names[1], home.path() + "/i2"));
  auto tested = Cli({"archive", "test", image + "/" + names[0]});
  EXPECT_EQ(tested.code, 0) << tested.out << tested.err;

  // The catalog finds the disc run's archive inside the image again.
  auto latest = Cli({"restore", "--latest", "--to", home.path() + "/i3"});
  ASSERT_EQ(latest.code, 0) << latest.out << latest.err;
  EXPECT_TRUE(Has(latest.out, image + "/" + names[1])) << latest.out;
  EXPECT_EQ(both, testing_support::ReadTree(home.path() + "/i3" + data));
  // A moved image is said to be gone, with what to do.
  fs::rename(image, image + ".moved");
  auto moved = Cli({"restore", "--latest", "--to", home.path() + "/i4"});
  EXPECT_EQ(moved.code, 1);
  EXPECT_TRUE(Has(moved.err, "was written to the disc " + image + ", which is not there")) << moved.err;
  auto gone = Cli({"archive", "list", image + ".moved/nothing.HKN"});
  EXPECT_EQ(gone.code, 1);
  EXPECT_TRUE(Has(gone.err, "holds no file /nothing.HKN")) << gone.err;
  fs::rename(image + ".moved", image);
}

TEST_F(CliDiscBurn, AFailedDiscDeliveryKeepsTheArchiveWithAWarning) {
  Blank("cd-r");
  const FileTree original = testing_support::ReadTree(data);
  // The writer is there, but its tray is open: the write cannot be made.
  ASSERT_EQ(Cli({"disc", "eject"}).code, 0);
  auto r = Cli({"backup", "--full"});
  EXPECT_NE(r.code, 0);
  EXPECT_TRUE(Has(Log(), ">>> DID NOT BURN, there is no usable disc in the writer")) << Log();
  // Kept in the backup folder under its name, catalogued there, and said.
  std::string folder = Cli({"settings", "get", "Main", "BackupPath"}).out;
  folder.pop_back();
  std::string kept;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".HKN") kept = e.path().string();
  ASSERT_FALSE(kept.empty()) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "NOT DELIVERED, kept at " + kept)) << r.out;
  EXPECT_TRUE(Has(r.out, "WARNING : The archive was not delivered. It is kept at " + kept)) << r.out;
  EXPECT_TRUE(Has(Index(), ",1," + kept.substr(0, kept.rfind('/')) + ",")) << Index();
  EXPECT_EQ(original, Restored(kept, home.path() + "/r"));
}

TEST_F(CliDiscBurn, EraseTrayAndInformation) {
  // A written CD-RW is erased quickly; the disc is blank again.
  Blank("cd-rw");
  ASSERT_EQ(Cli({"backup", "--full"}).code, 0);
  EXPECT_TRUE(Has(Cli({"disc", "info"}).out, "Sessions : 1"));
  auto quick = Cli({"disc", "erase", "--yes"});
  ASSERT_EQ(quick.code, 0) << quick.out << quick.err;
  EXPECT_TRUE(Has(quick.out, "CD/DVD Formatting Successful")) << quick.out;
  EXPECT_TRUE(Has(Log(), ">>> STARTING ERASE PROCESS ON CD-RW AT ")) << Log();
  EXPECT_TRUE(Has(Cli({"disc", "drives"}).out, "medium: CD-RW, blank"));

  // Full erase of a DVD+RW.
  // Small: a full erase writes zeros over the whole disc.
  Blank("dvd+rw", "4096");
  auto full = Cli({"disc", "erase", "--full", "--yes"});
  ASSERT_EQ(full.code, 0) << full.out << full.err;
  EXPECT_TRUE(Has(Log(), ">>> STARTING ERASE PROCESS ON DVD+RW AT ")) << Log();

  // A CD-R cannot be erased; without --yes the answer (No here) is asked for.
  Blank("cd-r");
  auto refused = Cli({"disc", "erase", "--yes"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_TRUE(Has(refused.err, "Disc is not Erasable")) << refused.err;
  Blank("cd-rw");

  // The tray through the drive.
  ASSERT_EQ(Cli({"disc", "eject"}).code, 0);
  EXPECT_TRUE(Has(Cli({"disc", "drives"}).out, "medium: no disc"));
  ASSERT_EQ(Cli({"disc", "close-tray"}).code, 0);
  EXPECT_TRUE(Has(Cli({"disc", "drives"}).out, "medium: CD-RW, blank"));

  // No drive selected: said so.
  ASSERT_EQ(Cli({"settings", "set", "Main", "Drive", ""}).code, 0);
  auto none = Cli({"disc", "info"});
  EXPECT_EQ(none.code, 1);
  EXPECT_TRUE(Has(none.err, "no CD/DVD writer is selected")) << none.err;
}

}  // namespace

namespace {

std::string Noise(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = char(x);
  }
  return s;
}

struct TerminalRun {
  int code = -1;
  std::string screen;
};

// Runs the program on a terminal of its own; each question it asks there
// (up to its "[o=OK, ...] ") is answered with the keys answer() gives.
TerminalRun OnTerminal(const std::vector<std::string>& args,
                       const std::function<std::string(const std::string&)>& answer) {
  std::vector<std::string> all{TALLOWICK_CLI};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  TerminalRun run;
  if (pid < 0) return run;
  std::size_t answered = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{terminal, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // the program has ended and closed the terminal
    run.screen.append(buffer, std::size_t(n));
    // A question ends with its keys, "[o=OK, c=Cancel] "; the progress
    // line's "[ 50%] " is no question.
    static const std::regex keys(R"(\[[A-Za-z]=[^\]\n]*\] )");
    std::smatch m;
    while (std::regex_search(run.screen.cbegin() + std::ptrdiff_t(answered), run.screen.cend(), m, keys)) {
      const std::size_t end = answered + std::size_t(m.position(0) + m.length(0));
      // The question's own line: what came before it was printed, not asked.
      const std::size_t newline = run.screen.rfind('\n', end);
      const std::size_t begin = newline == std::string::npos ? answered : std::max(answered, newline + 1);
      const std::string question = run.screen.substr(begin, end - begin);
      answered = end;
      const std::string typed = answer(question);
      if (write(terminal, typed.data(), typed.size()) < 0) break;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(terminal);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A backup larger than one disc: the question answered on the command
// line, one volume per disc with the tray opened and closed between them,
// the virtual writer keeping each written disc as its own image.
TEST_F(CliDiscBurn, ABackupLargerThanADiscTakesOneDiscPerVolume) {
  if (!iso_test::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is not installed (./test installs it)";
  testing_support::WriteWhole(data + "/noise.bin", Noise(12 << 20, 5));
  const FileTree original = testing_support::ReadTree(data);
  // 10 MB discs, as small as a volume's session header still fits.
  Blank("cd-r", "5000");
  const std::string folder = home.WorkingFolder() + "Virtual writer/";

  auto declined = Cli({"backup", "--full", "--no"});
  ASSERT_EQ(declined.code, 0) << declined.out << declined.err;
  EXPECT_TRUE(Has(Cli({"disc", "drives"}).out, "medium: CD-R, blank")) << "No writes no disc";
  EXPECT_FALSE(fs::exists(folder + "disc-1.img"));
  EXPECT_TRUE(Has(Index(), ",0,,BACKUP-FULL-000001-")) << "the run is catalogued, on no disc\n" << Index();

  auto spanned = Cli({"backup", "--full", "--yes"});
  ASSERT_EQ(spanned.code, 0) << spanned.out << spanned.err;
  EXPECT_TRUE(Has(Log(), ">>> BURNCD DONE, Successful!")) << Log();
  // The summary counts every volume's bytes, the last one under the archive's own name.
  EXPECT_TRUE(Has(spanned.out, " MB out, ")) << spanned.out;
  // Two discs: the first volume's kept beside the writer, the last in it.
  ASSERT_TRUE(fs::exists(folder + "disc-1.img"));
  EXPECT_FALSE(fs::exists(folder + "disc-2.img")) << "the smallest number of discs";
  const auto first = Cli({"disc", "list", folder + "disc-1.img"});
  const auto last = Cli({"disc", "list", image});
  EXPECT_TRUE(Has(first.out, "_001.HKN\n")) << first.out;
  EXPECT_TRUE(Has(last.out, "BACKUP-FULL-000002-")) << last.out;
  EXPECT_FALSE(Has(last.out, "_001.HKN")) << last.out;
  for (const std::string& disc : {folder + "disc-1.img", image}) {
    const auto r = iso_test::RunTool(
        {"xorriso", "-abort_on", "NEVER", "-return_with", "WARNING", "32", "-indev", disc, "-find", "/", "-type", "f"});
    EXPECT_EQ(0, r.code) << disc << ":\n" << r.output;
  }

  // Restored disc by disc: with --yes no one is there to change discs.
  std::string name = last.out.substr(last.out.find("/BACKUP-FULL-000002-") + 1);
  name.resize(name.find('\n'));
  auto alone = Cli({"restore", image + "/" + name, "--to", home.path() + "/r", "--yes"});
  // What lay on the last disc comes back; what needs the first is named.
  EXPECT_EQ(alone.code, 3) << alone.out << alone.err;
  EXPECT_TRUE(Has(alone.out, "noise.bin (Cannot open archive file.")) << alone.out;
  EXPECT_TRUE(Has(alone.out, "Please insert the first disk")) << alone.out << alone.err;
  EXPECT_TRUE(Has(alone.out, "No one is there to change discs")) << alone.out;
  // The kept first disc back in the writer, then the last one: the disc
  // now in the writer is read anew each time.
  ASSERT_EQ(Cli({"disc", "load", "--kept", "1"}).code, 0);
  EXPECT_TRUE(Has(Cli({"disc", "list"}).out, "_001.HKN")) << "disc 1 is in the writer";
  ASSERT_EQ(Cli({"disc", "load", "--kept", "1"}).code, 0);
  EXPECT_TRUE(Has(Cli({"disc", "list"}).out, "/" + name)) << "the last disc is back";

  // On a terminal: each disc asked for is put into the writer, then OK.
  disc::VirtualWriter writer(folder);
  std::vector<std::string> asked;
  const auto run = OnTerminal({"restore", image + "/" + name, "--to", home.path() + "/t"}, [&](const std::string& q) {
    // The progress line may share the question's line.
    const std::size_t at = std::min(q.find("Please"), q.rfind(" ["));
    asked.push_back(q.substr(at, q.rfind(" [") - at));
    if (Has(q, "Please insert")) {
      EXPECT_TRUE(writer.LoadKeptDisc(1));
    }
    return std::string("o\n");
  });
  EXPECT_EQ(run.code, 0) << run.screen;
  EXPECT_EQ(asked, (std::vector<std::string>{"Please insert the first disk", "Please insert the last disk"}))
      << run.screen;
  EXPECT_EQ(original, testing_support::ReadTree(home.path() + "/t" + data));
}

}  // namespace
