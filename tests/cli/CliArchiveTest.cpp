/*
 * Tests the command-line byte-size parser and formatter directly, then runs the archive commands
 * through RunCli. These cover listing with readable or exact sizes, splitting into volumes of a
 * given size, and taking a password from the command line, a file or TALLOWICK_PASSWORD. Each
 * CliArchive test works in its own TempDir and is judged by exit codes and patterns in the output.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>

#include "cli/ByteSizes.h"
#include "support/CliRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

const auto Cli = testing_support::RunCli;

// Units are decimal (K = 1000) unless followed by i (Ki = 1024); a trailing B is optional and k is
// taken as K. A fraction is kept only if it gives whole bytes: 1.5K is 1500, but 1.0001K would be
// 1000.1 and is refused. 1.5MiB is 1.5 × 1048576 = 1572864. Anything beyond UINT64_MAX is refused,
// such as 2×10^19 from 20000000T.
TEST(ByteSizes, ParsesPlainBytesAndUnitsAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"0", 0},
      {"65536", 65536},
      {"700K", 700'000},
      {"700k", 700'000},
      {"100M", 100'000'000},
      {"100MB", 100'000'000},
      {"4.7G", 4'700'000'000},
      {"1.5K", 1500},
      {"2T", 2'000'000'000'000},
      {"1Ki", 1024},
      {"1.5MiB", 1'572'864},
      {"18446744073709551615", UINT64_MAX},
      {"512B", 512},
      {"", std::nullopt},
      {"M", std::nullopt},
      {".", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},  // half a byte
      {"1.0001K", std::nullopt},
      {"12Q", std::nullopt},
      {"10 M", std::nullopt},
      {"10MM", std::nullopt},
      {"1,5M", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"20000000T", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::ParseSize(c.text), c.bytes) << '"' << c.text << '"';
}

// Values are rounded to one decimal. 999,949 is 999.949 KB and shows 999.9 KB, while 999,999 would
// round to 1000.0 KB and so moves up to 1.0 MB. UINT64_MAX is about 18.4 × 10^18.
TEST(ByteSizes, ShowsOneDecimalInTheLargestUnitBelowTheFigure) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 B"},
               {999, "999 B"},
               {1000, "1.0 KB"},
               {1'234'567, "1.2 MB"},
               {999'949, "999.9 KB"},
               {999'999, "1.0 MB"},
               {4'700'000'000, "4.7 GB"},
               {UINT64_MAX, "18.4 EB"}};
  for (const auto& c : cases) EXPECT_EQ(cli::ReadableSize(c.bytes), c.text) << c.bytes;
}

class CliArchive : public ::testing::Test {
 protected:
  testing_support::TempHome home;
  testing_support::TempDir dir;
};

TEST_F(CliArchive, ListHasHeadersAndReadableSizesOrExactBytes) {
  testing_support::WriteTree(dir / "in", {{"big", std::string(1'234'567, 'a')}, {"small", "hello"}});
  const std::string archive = dir / "a.zip";
  // Level 0 stores the files, so each packed size stays close to its size.
  ASSERT_EQ(Cli({"archive", "create", archive, dir / "in", "--level", "0"}).code, 0);

  auto readable = Cli({"archive", "list", archive});
  ASSERT_EQ(readable.code, 0) << readable.err;
  EXPECT_TRUE(std::regex_search(readable.out, std::regex("^ +Size +Packed Modified +Name\n"))) << readable.out;
  EXPECT_TRUE(std::regex_search(readable.out, std::regex("\n +1\\.2 MB +1\\.2 MB [0-9/]+ [0-9:]+ +\\S*/in/big\n")))
      << readable.out;
  EXPECT_TRUE(std::regex_search(readable.out, std::regex("\n +5 B +\\d+ B .*/in/small\n"))) << readable.out;
  EXPECT_TRUE(std::regex_search(readable.out, std::regex("\n +1\\.2 MB +1\\.2 MB 2 files, \\d+ entries\n$")))
      << readable.out;

  auto exact = Cli({"archive", "list", archive, "--bytes"});
  ASSERT_EQ(exact.code, 0);
  EXPECT_TRUE(std::regex_search(exact.out, std::regex("^ +Size +Packed Modified +Name\n"))) << exact.out;
  EXPECT_TRUE(std::regex_search(exact.out, std::regex("\n +1234567 +\\d{7} .*/in/big\n"))) << exact.out;
  // The exact total is 1234567 + 5 = 1234572 bytes.
  EXPECT_TRUE(std::regex_search(exact.out, std::regex("\n +1234572 +\\d{7} 2 files, \\d+ entries\n$"))) << exact.out;
}

TEST_F(CliArchive, VolumeSizesTakeUnits) {
  std::string noise(300'000, '\0');
  std::mt19937 gen(3);
  // Pseudo-random bytes from a fixed seed, which compression cannot shrink.
  for (auto& c : noise) c = char(gen());
  testing_support::WriteWhole(dir / "noise.bin", noise);

  auto r = Cli({"archive", "create", dir / "set.zip", dir / "noise.bin", "--volume-size", "100K"});
  ASSERT_EQ(r.code, 0) << r.err;
  // 300 kB that do not compress need at least three volumes of 100 kB.
  std::size_t volumes = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    if (e.path().filename() == "noise.bin") continue;
    ++volumes;
    // Every file in the folder but the input is a volume, and 100K parses as 100,000 bytes.
    EXPECT_LE(std::filesystem::file_size(e.path()), 100'000u) << e.path();
  }
  EXPECT_GE(volumes, 3u);
  EXPECT_EQ(Cli({"archive", "test", dir / "set.zip"}).code, 0);

  for (const char* bad : {"12Q", "1.5", "10K"}) {  // 10K is below the smallest volume
    auto refused = Cli({"archive", "create", dir / "other.zip", dir / "noise.bin", "--volume-size", bad});
    EXPECT_EQ(refused.code, 2) << bad;
  }
  // The refusal names the text it could not parse, and no refused run leaves other.zip behind.
  EXPECT_NE(Cli({"archive", "create", dir / "other.zip", dir / "noise.bin", "--volume-size", "12Q"})
                .err.find("not a size: 12Q"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "other.zip"));
}

TEST_F(CliArchive, PasswordsFromAFileOrTheEnvironment) {
  testing_support::WriteWhole(dir / "in/a.txt", "alpha");
  // The file's trailing newline is not part of the password, since the case using this file exits
  // 0.
  testing_support::WriteWhole(dir / "pw", "s3cret\n");
  const std::string archive = dir / "p.zip";
  ASSERT_EQ(Cli({"archive", "create", archive, dir / "in", "--cipher", "aes256", "--password-file", dir / "pw"}).code,
            0);
  struct Case {
    std::vector<std::string> options;
    std::optional<std::string> environment;
    int code;
  } cases[] = {
      {{}, std::nullopt, 1},  // refused: no password and no terminal to ask on
      {{"--password-file", dir / "pw"}, std::nullopt, 0},
      {{}, "s3cret", 0},
      {{}, "", 1},  // set but empty: no password
      {{"--password", "nope"}, "s3cret", 3},
      {{"--password", "s3cret", "--password-file", dir / "pw"}, std::nullopt, 2},
      {{"--ask-password", "--password-file", dir / "pw"}, std::nullopt, 2},
  };
  // Exit codes in the cases are 0 for tested fine, 1 for no usable password, 2 for options that
  // cannot go together, and 3 where the given password is wrong. A command-line password wins over
  // the environment.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << n++);
    // Holds this case's TALLOWICK_PASSWORD for the loop iteration only; nullopt and the empty
    // string are different cases.
    testing_support::ScopedEnv env("TALLOWICK_PASSWORD", c.environment);
    std::vector<std::string> args{"archive", "test", archive};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(Cli(args).code, c.code);
  }
  // Refused before anything is written, saying how to give the password.
  auto refused = Cli({"archive", "extract", archive, "--to", dir / "out"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("no password was given and there is no terminal"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  // The environment gives create its password too.
  testing_support::ScopedEnv env("TALLOWICK_PASSWORD", "other");
  ASSERT_EQ(Cli({"archive", "create", dir / "q.zip", dir / "in", "--cipher", "blowfish"}).code, 0);
  EXPECT_EQ(Cli({"archive", "test", dir / "q.zip"}).code, 0);
  EXPECT_EQ(Cli({"archive", "test", dir / "q.zip", "--password", "s3cret"}).code, 3);
}

}  // namespace
