/*
 * Tests the data area: a 50-byte header followed by blocks, each a 4-byte little-endian length and
 * then its stored bytes. WriteDataArea produces it from a ByteReader, and ReadDataArea hands the
 * bytes back to a sink. Helpers write sample data under an Entry's mode, codec, cipher and
 * password, read it back while collecting the sink output, and split the stored bytes into blocks.
 * The tests cover header fields, block boundaries by mode, password prompting, damage ending in
 * native error 8, output that does not change with the thread count, bounded read-ahead, progress
 * and cancellation, and entries of 4 GiB and more.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "ArchiveTestSupport.h"
#include "archive/BlockCodec.h"
#include "archive/Crc32.h"
#include "archive/DataArea.h"
#include "archive/EArcException.h"
#include "archive/EntryCipher.h"

using namespace archive;
using archive_test::NativeError;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Compressible, but not trivially so.
Bytes Sample(std::size_t n, unsigned seed = 1) {
  // Bytes step up every 7 positions in a cycle of 50 values, with 0 to 3 added at random. A given
  // seed always gives the same bytes.
  Bytes v(n);
  std::mt19937 rng(seed);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t((i / 7) % 50 + (rng() % 4));
  return v;
}

ByteReader ReaderOf(const Bytes& data) {
  // The position lives in a shared_ptr, so copies of the returned reader keep one common place
  // across calls. The data is captured by reference and must outlive the reader.
  auto pos = std::make_shared<std::size_t>(0);
  return [&data, pos](std::uint8_t* buffer, std::size_t size) {
    // Near the end the reader returns fewer bytes than asked for, and then 0 on later calls.
    std::size_t n = std::min(size, data.size() - *pos);
    std::copy_n(data.begin() + std::ptrdiff_t(*pos), n, buffer);
    *pos += n;
    return n;
  };
}

struct Entry {
  // The defaults are mode 1, zlib and no cipher, with an empty password.
  int mode = 1;
  TArcCompressionAlgorithm algorithm = caZLIB;
  std::optional<TArcCryptoAlgorithm> crypto;
  std::string password;
};

struct Written {
  MemoryStream archive;
  DataAreaWriteResult result;
};

Written Write(const Bytes& data, const Entry& e, unsigned threads = 0) {
  Written w;
  DataAreaWriteOptions options;
  options.password = e.password;
  options.threads = threads;
  // The header carries mode, algorithm, cipher and password. WriteDataArea then fills in the
  // sizes, CRC and block count and writes into a fresh stream from position 0.
  auto header = MakeDataHeader(e.mode, e.algorithm, e.crypto, e.password);
  w.result = WriteDataArea(w.archive, header, data.size(), ReaderOf(data), options);
  return w;
}

struct Read {
  EntryReadResult result;
  Bytes data;
  int sinkCalls = 0;
};

Read ReadBack(MemoryStream& archive, DataAreaReadOptions options = {}) {
  Read r;
  // Seeking to 0 first lets one archive be read back several times.
  archive.Seek(0);
  r.result = ReadDataArea(
      archive,
      [&](const std::uint8_t* p, std::size_t n) {
        r.data.insert(r.data.end(), p, p + n);
        ++r.sinkCalls;
      },
      options);
  return r;
}

TArcDataHeader HeaderOf(MemoryStream& archive) {
  // The header is the first 50 bytes of the stream.
  return TArcDataHeader::Unpack(std::span<const std::uint8_t, 50>(archive.Data().data(), 50));
}

// The stored blocks as they lie after the header.
std::vector<Bytes> BlocksOf(MemoryStream& archive) {
  std::vector<Bytes> blocks;
  const auto& d = archive.Data();
  std::size_t pos = TArcDataHeader::Size;
  // Each pass reads one 4-byte length and then that many block bytes. The loop stops once fewer
  // than 4 bytes are left.
  while (pos + 4 <= d.size()) {
    std::uint32_t n = d[pos] | d[pos + 1] << 8 | d[pos + 2] << 16 | std::uint32_t(d[pos + 3]) << 24;
    pos += 4;
    blocks.emplace_back(d.begin() + std::ptrdiff_t(pos), d.begin() + std::ptrdiff_t(pos + n));
    pos += n;
  }
  // A stream whose lengths do not end exactly at its last byte fails here.
  EXPECT_EQ(pos, d.size()) << "block lengths do not add up";
  return blocks;
}

TEST(DataArea, RoundTripsAndFillsTheHeaderForEveryCodecAndCipher) {
  struct Case {
    Entry entry;
    std::size_t size;
    std::uint32_t blocks;
  } cases[] = {
      {{1, caZLIB, {}, ""}, 0, 0},
      {{1, caZLIB, caRijndael_128, "pw"}, 0, 0},
      {{0, caZLIB, caRijndael_128, "pw"}, 5, 1},
      {{1, caZLIB, caRijndael_256, "pw"}, 524288, 1},
      {{1, caZLIB, {}, ""}, 524289, 2},
      {{9, caBZIP, caBlowfish, "pw"}, 200000, 1},
      {{6, caZLIB, caRijndael_128, "pw"}, 3 * 1048576 + 17, 4},
      {{0, caZLIB, {}, ""}, 2 * 1048576, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.entry.mode << ", crypto " << (c.entry.crypto ? *c.entry.crypto : -1)
                                    << ", " << c.size << " bytes");
    const Bytes data = Sample(c.size);
    auto w = Write(data, c.entry);
    ASSERT_EQ(w.result.status, EntryStatus::Ok);
    EXPECT_EQ(w.result.blockCount, c.blocks);
    // packedSize counts the 50-byte header as well, so it equals the whole stream.
    EXPECT_EQ(w.result.packedSize, w.archive.Size());
    EXPECT_EQ(w.archive.Position(), w.archive.Size());
    EXPECT_EQ(w.result.crc, Crc32::Of(data));

    auto h = HeaderOf(w.archive);
    EXPECT_EQ(h.packedSize, w.archive.Size());
    EXPECT_EQ(h.uncompressedSize, c.size);
    EXPECT_EQ(h.crc32, Crc32::Of(data));
    EXPECT_EQ(h.blockCount, c.blocks);
    EXPECT_EQ(h.compressionMode, c.entry.mode);
    EXPECT_EQ(h.compressionAlgorithm, c.entry.algorithm);
    EXPECT_EQ(h.Encrypted(), c.entry.crypto.has_value());
    // An unencrypted header accepts the empty password.
    EXPECT_TRUE(CheckPassword(h, c.entry.password));
    EXPECT_EQ(BlocksOf(w.archive).size(), c.blocks);

    DataAreaReadOptions options;
    options.password = c.entry.password;
    auto r = ReadBack(w.archive, options);
    EXPECT_EQ(r.result.status, EntryStatus::Ok);
    EXPECT_TRUE(r.result.intact);
    EXPECT_EQ(r.data, data);
  }
}

TEST(DataArea, EmptyFileIsTheHeaderAlone) {
  auto w = Write({}, {1, caZLIB, {}, ""});
  EXPECT_EQ(w.archive.Size(), 50u);
  auto h = HeaderOf(w.archive);
  EXPECT_EQ(h.packedSize, 50u);
  EXPECT_EQ(h.blockCount, 0u);
  // The header holds no blocks, and the CRC of nothing is 0.
  EXPECT_EQ(h.crc32, 0u);
  EXPECT_EQ(h.cryptoAlgorithm, NoCrypto);

  // Encrypted, it still asks for and checks the password.
  auto e = Write({}, {1, caZLIB, caRijndael_256, "right"});
  EXPECT_EQ(e.archive.Size(), 50u);
  EXPECT_TRUE(CheckPassword(HeaderOf(e.archive), "right"));
  EXPECT_FALSE(CheckPassword(HeaderOf(e.archive), "wrong"));
  DataAreaReadOptions options;
  options.password = "wrong";
  // With a wrong password and no askPassword callback, the entry is skipped.
  EXPECT_EQ(ReadBack(e.archive, options).result.status, EntryStatus::Skipped);
}

TEST(DataArea, BlockBoundariesFollowTheModesBlockSize) {
  const Bytes data = Sample(524289);
  auto w = Write(data, {1, caZLIB, {}, ""});
  auto blocks = BlocksOf(w.archive);
  ASSERT_EQ(blocks.size(), 2u);
  Bytes first, second;
  // Mode 1 cuts 524289 bytes into a full 524288-byte block and a 1-byte block holding the last
  // source byte.
  DecompressBlock(caZLIB, blocks[0], 524288, first);
  DecompressBlock(caZLIB, blocks[1], 1, second);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), data.begin()));
  EXPECT_EQ(second, Bytes{data.back()});
}

TEST(DataArea, StoredBlocksAreTheSourceBytesEncipheredPieceByPiece) {
  const Bytes data = Sample(1048576 + 5);
  auto w = Write(data, {0, caZLIB, caRijndael_128, "pw"});
  auto blocks = BlocksOf(w.archive);
  ASSERT_EQ(blocks.size(), 2u);
  // Mode 0 stores blocks without compressing them, so 1 MiB + 5 bytes leave a last block of 5
  // bytes.
  ASSERT_EQ(blocks[1].size(), 5u);  // shorter than an AES block, and kept so

  auto cipher = EntryCipher::Create(caRijndael_128, "pw");
  Bytes first(data.begin(), data.begin() + 1048576), last(data.end() - 5, data.end());
  // One cipher made from the password enciphers the two pieces in turn, and the result must match
  // the stored blocks byte for byte.
  cipher->Encipher(first);
  cipher->Encipher(last);
  EXPECT_EQ(blocks[0], first);
  EXPECT_EQ(blocks[1], last);

  auto plain = Write(data, {0, caZLIB, {}, ""});
  // Without a cipher, a stored block is the source bytes themselves.
  EXPECT_EQ(BlocksOf(plain.archive)[1], Bytes(data.end() - 5, data.end()));
}

TEST(DataArea, WrongPasswordAsksUntilRightOrSkipped) {
  // Written under Blowfish; nothing on the reading side names the cipher.
  const Bytes data = Sample(70000);
  auto w = Write(data, {1, caZLIB, caBlowfish, "fish"});

  std::vector<std::string> asked;
  DataAreaReadOptions options;
  options.password = "rijndael?";
  // The callback sees the password that just failed and may replace it. Returning true asks for
  // another try, so here the third password, "fish", succeeds.
  options.askPassword = [&](std::string& password) {
    asked.push_back(password);
    password = asked.size() == 1 ? "still wrong" : "fish";
    return true;
  };
  auto r = ReadBack(w.archive, options);
  EXPECT_EQ(asked, (std::vector<std::string>{"rijndael?", "still wrong"}));
  EXPECT_EQ(r.result.status, EntryStatus::Ok);
  // The result reports the password that worked.
  EXPECT_EQ(r.result.password, "fish");
  EXPECT_EQ(r.data, data);

  // Returning false gives up: the entry is skipped before any byte reaches the sink.
  options.askPassword = [](std::string&) { return false; };
  auto skipped = ReadBack(w.archive, options);
  EXPECT_EQ(skipped.result.status, EntryStatus::Skipped);
  EXPECT_EQ(skipped.sinkCalls, 0);

  options.askPassword = nullptr;
  EXPECT_EQ(ReadBack(w.archive, options).result.status, EntryStatus::Skipped);
}

TEST(DataArea, DamageIsError8NeverACrash) {
  // Mode 1 cuts 3 × 524288 + 1000 bytes into 4 blocks, so the block count is set to 5 for one too
  // many and to 3 for one too few.
  const Bytes data = Sample(3 * 524288 + 1000);
  const auto good = Write(data, {1, caZLIB, caRijndael_128, "pw"}).archive.Data();
  const auto blocks = [&] {
    MemoryStream m(good);
    return BlocksOf(m);
  }();
  // firstData is the first stored byte, which follows the 50-byte header and a 4-byte length.
  // lastLength is the position of the last block's length field.
  const std::size_t firstData = 50 + 4, lastLength = good.size() - blocks.back().size() - 4;

  auto set32 = [](Bytes& d, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = std::uint8_t(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"flipped byte in a block", [&](Bytes& d) { d[firstData + 100] ^= 1; }},
      {"cut inside the header", [](Bytes& d) { d.resize(30); }},
      {"cut inside a length", [&](Bytes& d) { d.resize(lastLength + 2); }},
      {"cut inside the last block", [](Bytes& d) { d.resize(d.size() - 1); }},
      {"huge length", [&](Bytes& d) { set32(d, 50, 0xFFFFFFFF); }},
      {"one block more than there is", [&](Bytes& d) { set32(d, 16, 5); }},
      {"one block less", [&](Bytes& d) { set32(d, 16, 3); }},
      {"absurd block size", [&](Bytes& d) { set32(d, 0, 0x7FFFFFFF); }},
      {"zero block size", [&](Bytes& d) { set32(d, 0, 0); }},
      {"mode says stored", [](Bytes& d) { d[21] = 0; }},
      {"mode above 9", [](Bytes& d) { d[21] = 12; }},
      {"PPM blocks", [](Bytes& d) { d[20] = 2; }},
      {"cipher we cannot run", [](Bytes& d) { d[22] = 3; }},
      {"wrong CRC", [&](Bytes& d) { set32(d, 12, 0x12345678); }},
      {"wrong size", [&](Bytes& d) { set32(d, 8, std::uint32_t(data.size() - 1)); }},
  };
  DataAreaReadOptions options;
  options.password = "pw";
  // Each kind of damage is read once with 1 thread and once with 3, and every read must end in
  // native error 8.
  for (unsigned threads : {1u, 3u}) {
    options.threads = threads;
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << ", threads " << threads);
      MemoryStream damaged(good);
      c.damage(damaged.Data());
      EXPECT_EQ(NativeError([&] { ReadBack(damaged, options); }), 8);
    }
  }
}

TEST(DataArea, SizeOrCrcMismatchIsReportedWhenNotVerifying) {
  const Bytes data = Sample(600000);
  auto w = Write(data, {1, caZLIB, {}, ""});
  DataAreaReadOptions options;
  // options.crc is the CRC the reader is told to expect, here off by one bit.
  options.crc = Crc32::Of(data) ^ 1;  // what a damaged directory would say
  EXPECT_EQ(NativeError([&] { ReadBack(w.archive, options); }), 8);

  // With verify turned off, the mismatch is only reported as intact == false, and the data still
  // reaches the sink.
  options.verify = false;
  auto r = ReadBack(w.archive, options);
  EXPECT_EQ(r.result.status, EntryStatus::Ok);
  EXPECT_FALSE(r.result.intact);
  EXPECT_EQ(r.data, data);

  options = {};
  // A size one byte larger than the source also fails with error 8.
  options.uncompressedSize = data.size() + 1;
  EXPECT_EQ(NativeError([&] { ReadBack(w.archive, options); }), 8);
}

TEST(DataArea, ParallelOutputIsByteIdenticalToOneThread) {
  // Under mode 1, 9 × 524288 + 333 bytes make 10 blocks.
  const Bytes data = Sample(9 * 524288 + 333, 5);
  const auto header = MakeDataHeader(1, caZLIB, caRijndael_256, "pw");
  auto write = [&](unsigned threads) {
    MemoryStream archive;
    DataAreaWriteOptions options;
    options.password = "pw";
    options.threads = threads;
    EXPECT_EQ(WriteDataArea(archive, header, data.size(), ReaderOf(data), options).status, EntryStatus::Ok);
    return archive;
  };
  auto one = write(1);
  auto four = write(4);
  EXPECT_EQ(BlocksOf(one).size(), 10u);
  // Writing with 4 threads must give the very same bytes as writing with 1 thread.
  EXPECT_TRUE(one.Data() == four.Data());

  for (unsigned threads : {1u, 4u}) {
    DataAreaReadOptions options;
    options.password = "pw";
    options.threads = threads;
    EXPECT_TRUE(ReadBack(four, options).data == data) << threads;
  }
}

TEST(DataArea, ReadAheadStaysWithinAFewBlocksPerWorker) {
  // A stream that notes, at each block written, how far the source is ahead.
  struct Watch : MemoryStream {
    const std::uint64_t* sourceRead = nullptr;
    std::uint64_t blocksWritten = 0, worstLead = 0;
    void Write(const void* p, std::size_t n) override {
      MemoryStream::Write(p, n);
      if (n == 4) {
        worstLead = std::max(worstLead, *sourceRead / 1048576 - blocksWritten);
        ++blocksWritten;
      }
    }
  };
  const std::uint64_t length = 16 * 1048576;
  std::uint64_t sourceRead = 0;
  Watch archive;
  archive.sourceRead = &sourceRead;
  ByteReader source = [&](std::uint8_t* p, std::size_t n) {
    std::memset(p, 7, n);
    sourceRead += n;
    return n;
  };
  DataAreaWriteOptions options;
  options.threads = 3;
  auto header = MakeDataHeader(0, caZLIB, {}, "");
  ASSERT_EQ(WriteDataArea(archive, header, length, source, options).status, EntryStatus::Ok);
  EXPECT_EQ(archive.blocksWritten, 16u);
  // With 3 threads, the source must never run more than 6 blocks ahead of the output.
  EXPECT_LE(archive.worstLead, 2u * 3u);
}

TEST(DataArea, ProgressBeforeEachBlockCancelsAndShortSourcesFail) {
  const Bytes data = Sample(3 * 524288);
  std::vector<std::uint64_t> seen;
  DataAreaWriteOptions options;
  // Progress is called before each block with the bytes done so far. Returning false lets the work
  // go on.
  options.progress = [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, data.size());
    seen.push_back(done);
    return false;
  };
  MemoryStream archive;
  auto header = MakeDataHeader(1, caZLIB, {}, "");
  ASSERT_EQ(WriteDataArea(archive, header, data.size(), ReaderOf(data), options).status, EntryStatus::Ok);
  // Three blocks of 524288 bytes give the calls 0, 524288 and 1048576.
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 524288, 1048576}));

  seen.clear();
  DataAreaReadOptions readOptions;
  readOptions.progress = [&](std::uint64_t done, std::uint64_t) {
    seen.push_back(done);
    // Returning true cancels. The second call, at 524288, does so, and the reader reports
    // Cancelled.
    return done > 0;
  };
  EXPECT_EQ(ReadBack(archive, readOptions).result.status, EntryStatus::Cancelled);
  EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 524288}));

  options.progress = [](std::uint64_t done, std::uint64_t) { return done > 0; };
  MemoryStream cancelled;
  EXPECT_EQ(WriteDataArea(cancelled, header, data.size(), ReaderOf(data), options).status, EntryStatus::Cancelled);

  const Bytes shorter(data.begin(), data.end() - 10);
  MemoryStream cut;
  // A source 10 bytes shorter than the declared size ends in ShortRead.
  EXPECT_EQ(WriteDataArea(cut, header, data.size(), ReaderOf(shorter), {}).status, EntryStatus::ShortRead);
}

// Keeps only the header of what is written: a 4 GiB entry without 4 GiB of memory.
struct DiscardingStream : ArchiveStream {
  // Only a write of exactly 50 bytes at position 0 is kept; it is taken as the header.
  std::array<std::uint8_t, 50> header{};
  // Position and size are tracked without keeping any data.
  std::uint64_t position = 0, size = 0;
  std::size_t Read(void*, std::size_t) override { return 0; }
  void Write(const void* p, std::size_t n) override {
    if (position == 0 && n == header.size()) std::memcpy(header.data(), p, n);
    position += n;
    size = std::max(size, position);
  }
  void Seek(std::uint64_t p) override { position = p; }
  std::uint64_t Position() const override { return position; }
  std::uint64_t Size() const override { return size; }
  void Truncate(std::uint64_t) override {}
  void Flush() override {}
};

// Plays back the stored-mode data area of an all-zero source, made up as it is read.
struct ZeroAreaStream : DiscardingStream {
  // total is the source length and blockSize the header's block size. Read builds the stored-mode
  // layout from them: the header, then per block a 4-byte length and that many zeros.
  std::uint64_t total = 0, blockSize = 0;
  std::size_t Read(void* buffer, std::size_t n) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < n) {
      // The first 50 positions replay the saved header.
      if (position < header.size()) {
        out[done++] = header[position++];
        continue;
      }
      // After the header, each record is 4 length bytes plus blockSize data bytes. For example,
      // with 1 MiB blocks, offset 1048580 is block 1 with within 0, its first length byte.
      const std::uint64_t offset = position - header.size(), record = 4 + blockSize;
      const std::uint64_t block = offset / record, within = offset % record;
      // A block that would start at or past total means the area has ended, so Read returns what
      // it has.
      if (block * blockSize >= total) break;
      // Each block is full except the last. For 4 GiB + 5 bytes of source, the last block holds 5.
      const std::uint64_t length = std::min(blockSize, total - block * blockSize);
      if (within < 4) {
        // The length is given out one byte at a time, low byte first.
        out[done++] = std::uint8_t(length >> (8 * within));
        ++position;
        continue;
      }
      // Past the last block's data, nothing more is produced.
      if (within - 4 >= length) break;
      // Zeros are filled in runs, up to the end of the current block or of the request.
      const auto run = std::size_t(std::min<std::uint64_t>(n - done, length - (within - 4)));
      std::memset(out + done, 0, run);
      done += run;
      position += run;
    }
    return done;
  }
};

TEST(DataArea, SourcesOf4GiBAndMoreKeepFullCountsAndLow32BitsInTheHeader) {
  const std::uint64_t length = (1ull << 32) + 5;
  DiscardingStream out;
  auto zeros = [](std::uint8_t* p, std::size_t n) {
    std::memset(p, 0, n);
    return n;
  };
  auto w = WriteDataArea(out, MakeDataHeader(0, caZLIB, {}, ""), length, zeros);
  ASSERT_EQ(w.status, EntryStatus::Ok);
  EXPECT_EQ(w.uncompressedSize, length);
  // Mode 0 uses 1 MiB blocks, so 4 GiB + 5 bytes make 4096 full blocks and one 5-byte block: 4097
  // in all.
  EXPECT_EQ(w.blockCount, 4097u);
  // The packed size is 50 header bytes, plus the source, plus a 4-byte length for each of the 4097
  // blocks.
  EXPECT_EQ(w.packedSize, 50 + length + 4 * 4097);
  EXPECT_EQ(out.size, w.packedSize);
  auto h = TArcDataHeader::Unpack(out.header);
  // The header's size fields keep only their low 32 bits: 4 GiB + 5 leaves 5.
  EXPECT_EQ(h.uncompressedSize, 5u);
  EXPECT_EQ(h.packedSize, std::uint32_t(w.packedSize));
  EXPECT_EQ(h.crc32, w.crc);

  ZeroAreaStream in;
  in.header = out.header;
  in.total = length;
  in.blockSize = h.blockSize;
  std::uint64_t written = 0;
  DataAreaReadOptions options;
  // The header alone holds 5 here, so the reader is given the full length.
  options.uncompressedSize = length;  // the directory's Zip64 value
  auto r = ReadDataArea(
      in, [&](const std::uint8_t*, std::size_t n) { written += n; }, options);
  EXPECT_TRUE(r.intact);
  EXPECT_EQ(written, length);
  EXPECT_EQ(r.crc, w.crc);
}

TEST(DataArea, HeaderSizeBeyond4GiBIsRecoveredFromTheBlockCount) {
  TArcDataHeader h;
  h.blockSize = 1048576;
  h.blockCount = 4097;  // 4 GiB + up to 1 MiB
  h.uncompressedSize = 5;
  // 4097 blocks of 1 MiB hold more than 4 GiB, so the stored 5 is read as 4 GiB + 5.
  EXPECT_EQ(UncompressedSizeFromHeader(h), (1ull << 32) + 5);
  h.blockCount = 3;
  h.uncompressedSize = 2 * 1048576 + 9;
  // 2 MiB + 9 already fits within 3 blocks of 1 MiB, so it is kept.
  EXPECT_EQ(UncompressedSizeFromHeader(h), 2 * 1048576 + 9u);
  h.uncompressedSize = 9;  // cannot be: left as it is, and reading fails on it
  EXPECT_EQ(UncompressedSizeFromHeader(h), 9u);
}

}  // namespace
