/*
 * Tests that CompressBlock and DecompressBlock round-trip zlib and bzip2 data, with the zlib block
 * matching compress2 byte for byte at the given mode and the bzip2 header carrying the mode. Every
 * decode that fails, or that yields a length other than the one asked for, must surface as an
 * EArcException with native error 8. An algorithm the codec does not handle fails the same way.
 * NativeError from the support header catches the exception and reports its code.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <vector>

#include "ArchiveTestSupport.h"
#include "archive/BlockCodec.h"
#include "archive/EArcException.h"

using namespace archive;
using archive_test::NativeError;

namespace {

// Text-like bytes that compress, with enough noise to make levels differ.
std::vector<std::uint8_t> Sample(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::mt19937 rng(7);
  // The fixed seed keeps the sample the same on every run. Every 97th byte (i = 0, 97, 194...) is
  // raised by one, so 'a' becomes 'b' and ' ' becomes '!', which adds noise.
  for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t("abcdefgh  \n"[rng() % 11] + (i % 97 == 0));
  return v;
}

TEST(BlockCodec, ZlibBlockIsWhatCompress2MakesAtTheMode) {
  const auto input = Sample(200000);
  for (int mode : {1, 5, 9}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    // expected starts at compressBound, the worst case, and is cut to the length compress2
    // reports.
    std::vector<std::uint8_t> block, expected(compressBound(input.size()));
    uLongf length = expected.size();
    ASSERT_EQ(compress2(expected.data(), &length, input.data(), input.size(), mode), Z_OK);
    expected.resize(length);
    CompressBlock(caZLIB, mode, input, block);
    EXPECT_EQ(block, expected) << "mode " << mode;

    std::vector<std::uint8_t> back;
    DecompressBlock(caZLIB, block, input.size(), back);
    EXPECT_EQ(back, input);
  }
}

TEST(BlockCodec, Bzip2BlockCarriesTheModeAsItsBlockSize) {
  const auto input = Sample(50000);
  for (int mode : {1, 9}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    std::vector<std::uint8_t> block, back;
    CompressBlock(caBZIP, mode, input, block);
    ASSERT_GE(block.size(), 4u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 3), "BZh");
    // bzip2's "BZh" magic is followed by the block-size digit, so mode 9 must give '9'.
    EXPECT_EQ(block[3], '0' + mode);
    DecompressBlock(caBZIP, block, input.size(), back);
    EXPECT_EQ(back, input);
  }
}

TEST(BlockCodec, AnythingThatDoesNotDecodeToTheExpectedLengthIsError8) {
  const auto input = Sample(10000);
  for (auto algorithm : {caZLIB, caBZIP}) {
    SCOPED_TRACE(algorithm);
    std::vector<std::uint8_t> block, out;
    CompressBlock(algorithm, 6, input, block);
    auto damaged = block;
    damaged[damaged.size() / 2] ^= 0x55;
    // Dropping the last 3 bytes cuts into the stream's trailer, so the end of the stream is never
    // reached.
    auto cut = std::vector<std::uint8_t>(block.begin(), block.end() - 3);
    EXPECT_EQ(NativeError([&] { DecompressBlock(algorithm, damaged, input.size(), out); }), 8);
    EXPECT_EQ(NativeError([&] { DecompressBlock(algorithm, cut, input.size(), out); }), 8);
    // An intact block still fails if the expected length is off by one in either direction.
    EXPECT_EQ(NativeError([&] { DecompressBlock(algorithm, block, input.size() - 1, out); }), 8);
    EXPECT_EQ(NativeError([&] { DecompressBlock(algorithm, block, input.size() + 1, out); }), 8);
    EXPECT_EQ(NativeError([&] { DecompressBlock(algorithm, {}, input.size(), out); }), 8);
  }
  std::vector<std::uint8_t> out;
  // caPPM is refused by both calls with the same code 8, not with a separate error.
  EXPECT_EQ(NativeError([&] { CompressBlock(caPPM, 5, input, out); }), 8);
  EXPECT_EQ(NativeError([&] { DecompressBlock(caPPM, input, 10, out); }), 8);
}

// A zlib block is good only with its header and Adler-32 intact; bytes
// after the stream were always let through and still are.
TEST(BlockCodec, ZlibBlocksAreJudgedAsZlibJudgedThem) {
  const auto input = Sample(10000);
  std::vector<std::uint8_t> block, out;
  CompressBlock(caZLIB, 6, input, block);
  // 0x78 is the zlib header byte for deflate with a 32 KiB window, which the mutations below rely
  // on.
  ASSERT_EQ(block[0], 0x78);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    bool good;
  };
  const std::vector<Case> cases = {
      {"check sum", [](auto& b) { b.back() ^= 1; }, false},
      {"header", [](auto& b) { b[1] ^= 1; }, false},
      {"preset dictionary asked for", [](auto& b) { b[1] = 0xBB; }, false},  // 0x78BB: its check holds
      {"bytes after the stream", [](auto& b) { b.insert(b.end(), {1, 2, 3}); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto changed = block;
    c.change(changed);
    if (c.good) {
      DecompressBlock(caZLIB, changed, input.size(), out);
      EXPECT_EQ(out, input);
    } else {
      EXPECT_EQ(NativeError([&] { DecompressBlock(caZLIB, changed, input.size(), out); }), 8);
    }
  }
  std::vector<std::uint8_t> empty;
  // An empty input must give a block that decodes to zero bytes, while a non-empty block asked for
  // 0 bytes fails.
  CompressBlock(caZLIB, 1, {}, empty);
  DecompressBlock(caZLIB, empty, 0, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(NativeError([&] { DecompressBlock(caZLIB, block, 0, out); }), 8);
}

}  // namespace
