/*
 * Writes and reads an entry's data area block by block through a BlockPipeline. The caller fills a
 * job from Next() and hands it over with Submit(); the work lambda codes the block and the deliver
 * lambda appends it and joins its CRC; Finish() drains what is left. Writing reserves the header,
 * streams the blocks, then seeks back to store the totals. Reading checks the password, and checks
 * every count and length against the header before any buffer is sized.
 */
#include "archive/DataArea.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "archive/BlockCodec.h"
#include "archive/BlockPipeline.h"
#include "archive/CompressionSettings.h"
#include "archive/Crc32.h"
#include "archive/EArcException.h"
#include "archive/EntryCipher.h"

namespace archive {
namespace {

// Native code for damaged or unusable data, also used here for codecs and ciphers the engine
// cannot run.
constexpr int BadData = 8;
// Far above any block size we write (1.5 MiB at most); a header claiming
// more is damaged, and trusting it would only cost memory.
constexpr std::uint64_t MaxBlockSize = 16u << 20;

// Mode 0 stores blocks raw whatever the algorithm byte says. For example, mode 0 passes with any
// algorithm byte, mode 3 passes only with caZLIB or caBZIP, and mode 10 never passes.
bool CanDecodeBlocks(int mode, int algorithm) {
  return mode == 0 || (mode <= 9 && (algorithm == caZLIB || algorithm == caBZIP));
}

// Null for an unencrypted header; a cipher id that EntryCipher cannot build becomes EArcException
// 8 here, so a null cipher is never used later.
std::unique_ptr<EntryCipher> CipherFor(const TArcDataHeader& header, std::string_view password,
                                       std::string_view component) {
  if (!header.Encrypted()) return nullptr;
  auto cipher = EntryCipher::Create(static_cast<TArcCryptoAlgorithm>(header.cryptoAlgorithm), password);
  if (!cipher) throw EArcException(BadData, component);
  return cipher;
}

void WriteHeader(ArchiveStream& archive, const TArcDataHeader& header) {
  auto bytes = header.Pack();
  archive.Write(bytes.data(), bytes.size());
}

// Loops because the reader may return fewer bytes than asked. A 0 return ends it early, and the
// caller compares the count with what it wanted.
std::size_t ReadFully(const ByteReader& source, std::uint8_t* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t n = source(buffer + done, size - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

}  // namespace

DataAreaWriteResult WriteDataArea(ArchiveStream& archive, TArcDataHeader header, std::uint64_t sourceLength,
                                  const ByteReader& source, const DataAreaWriteOptions& options) {
  const std::string_view component = options.component;
  const int mode = header.compressionMode;
  const auto algorithm = static_cast<TArcCompressionAlgorithm>(header.compressionAlgorithm);
  if (mode > 9) throw EArcException(5, component);
  if (!CanDecodeBlocks(mode, algorithm)) throw EArcException(BadData, component);
  // Built before anything is written, so an unusable cipher throws while the archive is still
  // untouched.
  const auto cipher = CipherFor(header, options.password, component);
  if (header.blockSize == 0) header.blockSize = BlockSizeForMode(mode, component);
  const std::uint64_t blockSize = header.blockSize;

  // The first header copy has zero totals and only reserves Size bytes at start; it is overwritten
  // once the totals are known.
  header.packedSize = header.uncompressedSize = header.crc32 = header.blockCount = 0;
  const std::uint64_t start = archive.Position();
  WriteHeader(archive, header);

  DataAreaWriteResult result;
  result.packedSize = TArcDataHeader::Size;
  auto work = [&](BlockJob& job) {
    job.crc = Crc32::Of(job.input);
    if (mode != 0) {
      CompressBlock(algorithm, mode, job.input, job.output, component);
    } else {
      // Stored mode: the bytes read become the output by swapping buffers, without a copy.
      std::swap(job.input, job.output);
    }
    // Enciphers after compressing, the reverse of the read path's order.
    if (cipher) cipher->Encipher(job.output);
  };
  auto deliver = [&](BlockJob& job) {
    std::uint8_t length[4];
    // The stored (compressed, enciphered) length, written as 4 bytes, lowest first.
    for (int i = 0; i < 4; ++i) length[i] = static_cast<std::uint8_t>(job.output.size() >> (8 * i));
    archive.Write(length, sizeof length);
    archive.Write(job.output.data(), job.output.size());
    result.packedSize += sizeof length + job.output.size();
    // The first block's CRC is joined to a running 0 and comes back unchanged; later ones are
    // chained on. The plain length is used, not the stored one.
    result.crc = Crc32::Combine(result.crc, job.crc, job.expectedLength);
    result.uncompressedSize += job.expectedLength;
    ++result.blockCount;
  };

  {
    // Rounded up: 2500 bytes in 1000-byte blocks make 3 blocks. An empty source gives 0, and the
    // loop below never runs.
    const std::uint64_t blocks = (sourceLength + blockSize - 1) / blockSize;
    BlockPipeline pipeline(BlockPipeline::WorkersFor(options.threads, blocks), work, deliver);
    std::uint64_t done = 0;
    while (done < sourceLength) {
      // A true return from progress cancels before the next block is read.
      if (options.progress && options.progress(done, sourceLength)) {
        result.status = EntryStatus::Cancelled;
        break;
      }
      // Every block is full except perhaps the last: 2500 bytes give 1000, 1000, then 500.
      const auto n = static_cast<std::size_t>(std::min(blockSize, sourceLength - done));
      BlockJob& job = pipeline.Next();
      job.input.resize(n);
      job.expectedLength = n;
      // A source that ends early leaves this job unsubmitted and stops the entry with ShortRead.
      if (ReadFully(source, job.input.data(), n) != n) {
        result.status = EntryStatus::ShortRead;
        break;
      }
      pipeline.Submit();
      done += n;
    }
    // A failed entry is cut off by the caller; blocks still in flight are dropped.
    if (result.status != EntryStatus::Ok) return result;
    pipeline.Finish();
  }

  // The header keeps the low 32 bits; the directory carries the full sizes.
  header.packedSize = static_cast<std::uint32_t>(result.packedSize);
  header.uncompressedSize = static_cast<std::uint32_t>(result.uncompressedSize);
  header.crc32 = result.crc;
  header.blockCount = result.blockCount;
  const std::uint64_t end = archive.Position();
  // Needs a seekable archive: the header is rewritten in place, and the position is restored to
  // the end of the last block.
  archive.Seek(start);
  WriteHeader(archive, header);
  archive.Seek(end);
  return result;
}

TArcDataHeader ReadDataHeader(ArchiveStream& archive, std::string_view component) {
  std::array<std::uint8_t, TArcDataHeader::Size> bytes;
  if (!archive.ReadExact(bytes.data(), bytes.size())) throw EArcException(BadData, component);
  return TArcDataHeader::Unpack(bytes);
}

std::uint64_t UncompressedSizeFromHeader(const TArcDataHeader& header) {
  if (header.blockCount == 0 || header.blockSize == 0) return header.uncompressedSize;
  // The first n-1 blocks are full and the last holds 1..blockSize bytes, so the true size lies in
  // [lowest, highest], a span narrower than 2^32.
  const std::uint64_t lowest = std::uint64_t(header.blockCount - 1) * header.blockSize + 1;
  const std::uint64_t highest = std::uint64_t(header.blockCount) * header.blockSize;
  // Takes the high bits of lowest and the stored low bits, adding 2^32 if the result falls below
  // lowest. With 3000 blocks of 1572864 bytes, lowest is 4717019137 and highest is 4718592000.
  // Stored low bits of 423032704 give 4294967296 | 423032704 = 4718000000, inside the range. A
  // result above highest means the header disagrees with itself, so the raw field is returned.
  std::uint64_t size = (lowest & ~0xFFFFFFFFull) | header.uncompressedSize;
  if (size < lowest) size += 1ull << 32;
  return size <= highest ? size : header.uncompressedSize;
}

EntryReadResult ReadDataArea(ArchiveStream& archive, const ByteWriter& sink, const DataAreaReadOptions& options) {
  const std::string_view component = options.component;
  const TArcDataHeader header = ReadDataHeader(archive, component);
  EntryReadResult result;
  result.password = options.password;

  if (header.Encrypted()) {
    if (!IsSupportedCipher(header.cryptoAlgorithm)) throw EArcException(BadData, component);
    // Repeats until the password fits. askPassword may change result.password in place, and it
    // returns false to give up, which skips the entry before any byte reaches sink.
    while (!CheckPassword(header, result.password)) {
      if (!options.askPassword || !options.askPassword(result.password)) {
        result.status = EntryStatus::Skipped;
        return result;
      }
    }
  }
  const auto cipher = CipherFor(header, result.password, component);
  const int mode = header.compressionMode;
  // Checked as the byte it is: a value outside the enumeration must never be
  // cast to it.
  if (!CanDecodeBlocks(mode, header.compressionAlgorithm)) throw EArcException(BadData, component);
  const auto algorithm = static_cast<TArcCompressionAlgorithm>(header.compressionAlgorithm);
  const std::uint64_t blockSize = header.blockSize;
  // A nonzero count needs a nonzero block size no larger than MaxBlockSize; this bounds every
  // buffer sized below.
  if (header.blockCount > 0 && (blockSize == 0 || blockSize > MaxBlockSize)) throw EArcException(BadData, component);
  const std::uint64_t total = options.uncompressedSize.value_or(UncompressedSizeFromHeader(header));
  const std::uint32_t expectedCrc = options.crc.value_or(header.crc32);

  auto work = [&](BlockJob& job) {
    if (cipher) cipher->Decipher(job.input);
    if (mode != 0) {
      DecompressBlock(algorithm, job.input, job.expectedLength, job.output, component);
    } else {
      // A stored block must hold exactly its plain length.
      if (job.input.size() != job.expectedLength) throw EArcException(BadData, component);
      std::swap(job.input, job.output);
    }
    job.crc = Crc32::Of(job.output);
  };
  auto deliver = [&](BlockJob& job) {
    sink(job.output.data(), job.output.size());
    result.crc = Crc32::Combine(result.crc, job.crc, job.output.size());
    result.written += job.output.size();
  };

  {
    BlockPipeline pipeline(BlockPipeline::WorkersFor(options.threads, header.blockCount), work, deliver);
    std::uint64_t done = 0;
    for (std::uint32_t i = 0; i < header.blockCount; ++i) {
      if (options.progress && options.progress(done, total)) {
        result.status = EntryStatus::Cancelled;
        return result;
      }
      // Every block but the last is whole and the last is not empty; when the
      // count and the sizes disagree no block length can be trusted.
      const bool last = i + 1 == header.blockCount;
      // Guarded so that done past total gives 0 instead of wrapping around.
      const std::uint64_t remaining = done < total ? total - done : 0;
      // With total 2500 and block size 1000, three blocks pass with 2500, 1500 and then 500
      // remaining on the last. A count of 2 fails at its last block with 1500 left. A count of 4
      // fails at the third block, where 500 left is not a full block.
      if (remaining == 0 || (last ? remaining > blockSize : remaining <= blockSize))
        throw EArcException(BadData, component);
      const std::uint64_t expected = last ? remaining : blockSize;

      std::uint8_t lengthBytes[4];
      if (!archive.ReadExact(lengthBytes, sizeof lengthBytes)) throw EArcException(BadData, component);
      std::uint32_t length = 0;
      for (int k = 0; k < 4; ++k) length |= std::uint32_t(lengthBytes[k]) << (8 * k);
      // Bounds the stored length by what a block of expected plain bytes may grow to, before the
      // buffer is resized to it.
      if (length > MaxStoredBlockLength(expected)) throw EArcException(BadData, component);

      BlockJob& job = pipeline.Next();
      job.input.resize(length);
      job.expectedLength = expected;
      if (!archive.ReadExact(job.input.data(), length)) throw EArcException(BadData, component);
      pipeline.Submit();
      done += expected;
    }
    pipeline.Finish();
  }

  // Both the written length and the joined CRC must match. Without verify, a mismatch only clears
  // intact.
  result.intact = result.written == total && result.crc == expectedCrc;
  if (!result.intact && options.verify) throw EArcException(BadData, component);
  return result;
}

}  // namespace archive
