/*
 * Extracts one ZIP entry, stored or deflated and optionally under the traditional PKWARE cipher,
 * handing the plain bytes to a sink while computing their CRC-32. ReadZipEntry reads the
 * encryption header and finds a password that opens it through Opens and askPassword. It then
 * decrypts and inflates the data chunk by chunk. CheckZipPassword reruns ReadZipEntry with verify
 * on to test a password against the data itself.
 */
#include "archive/ZipCompat.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "archive/Crc32.h"
#include "archive/EArcException.h"

namespace archive {
namespace {

constexpr int BadData = 8;
constexpr std::size_t EncryptionHeaderSize = 12;
constexpr std::size_t ChunkSize = 64 * 1024;

using EncryptionHeader = std::array<std::uint8_t, EncryptionHeaderSize>;

// The traditional PKWARE stream cipher: three keys stirred by every plain byte.
class PkwareKeys {
 public:
  explicit PkwareKeys(std::string_view password) {
    for (char c : password) Update(static_cast<std::uint8_t>(c));
  }

  void Decrypt(std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      std::uint32_t t = (key2_ & 0xFFFF) | 2;
      // The keystream byte comes from key2 alone, and the keys are then stirred by the decrypted
      // byte, so bytes must be decrypted in order.
      data[i] ^= static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
      Update(data[i]);
    }
  }

 private:
  static std::uint32_t CrcStep(std::uint32_t crc, std::uint8_t b) {
    static const z_crc_t* table = get_crc_table();
    return static_cast<std::uint32_t>(table[(crc ^ b) & 0xFF]) ^ (crc >> 8);
  }
  void Update(std::uint8_t b) {
    key0_ = CrcStep(key0_, b);
    key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
    key2_ = CrcStep(key2_, static_cast<std::uint8_t>(key1_ >> 24));
  }

  std::uint32_t key0_ = 0x12345678, key1_ = 0x23456789, key2_ = 0x34567890;
};

// The last header byte repeats the CRC's high byte, or the time's when the
// CRC was not known yet as the header was written (data descriptor).
std::uint8_t CheckByte(const ZipEntryData& entry) {
  // Bit 3 of the flags marks an entry that uses a data descriptor.
  return (entry.flags & 8) != 0 ? static_cast<std::uint8_t>(entry.dosTime >> 8)
                                : static_cast<std::uint8_t>(entry.crc >> 24);
}

bool Opens(const EncryptionHeader& header, const ZipEntryData& entry, std::string_view password, PkwareKeys* keys) {
  PkwareKeys k(password);
  // A copy of the header is decrypted with fresh keys, so every password tried starts from the
  // same bytes; on a match the keys, now past the header, are handed out for the data.
  EncryptionHeader plain = header;
  k.Decrypt(plain.data(), plain.size());
  if (plain.back() != CheckByte(entry)) return false;
  if (keys) *keys = k;
  return true;
}

struct Inflater {
  z_stream stream{};
  Inflater() {
    // Negative window bits select raw deflate, since ZIP entries carry no zlib header.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) throw EArcException(BadData);
  }
  ~Inflater() { inflateEnd(&stream); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

}  // namespace

EntryReadResult ReadZipEntry(ArchiveStream& archive, const ZipEntryData& entry, const ByteWriter& sink,
                             const EntryReadOptions& options) {
  const std::string_view component = options.component;
  // Method 9 has its own error code; any method other than stored (0) or deflated (8) is bad data.
  if (entry.method == 9) throw EArcException(55, component);
  if (entry.method != 0 && entry.method != 8) throw EArcException(BadData, component);

  EntryReadResult result;
  result.password = options.password;
  std::uint64_t remaining = entry.compressedSize;
  PkwareKeys keys{std::string_view{}};
  if (entry.Encrypted()) {
    EncryptionHeader header;
    // compressedSize includes the 12-byte header, so a smaller size is bad data.
    if (remaining < header.size() || !archive.ReadExact(header.data(), header.size()))
      throw EArcException(BadData, component);
    remaining -= header.size();
    // askPassword may change result.password before the next try; declining skips the entry, and
    // the accepted password is returned in the result.
    while (!Opens(header, entry, result.password, &keys)) {
      if (!options.askPassword || !options.askPassword(result.password)) {
        result.status = EntryStatus::Skipped;
        return result;
      }
    }
  }

  Crc32 crc;
  auto emit = [&](const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    sink(data, size);
    crc.Update(data, size);
    result.written += size;
  };

  std::vector<std::uint8_t> in(ChunkSize);
  std::vector<std::uint8_t> out(entry.method == 8 ? ChunkSize : 0);
  std::optional<Inflater> inflater;
  if (entry.method == 8) inflater.emplace();
  bool ended = entry.method == 0;
  // A deflated entry stops once its stream ends, even if compressed bytes remain; a stored entry
  // of 150 KiB is read in chunks of 64, 64 and 22 KiB.
  while (remaining > 0 && !(entry.method == 8 && ended)) {
    // progress is asked before each chunk, and true cancels, keeping what was written so far.
    if (options.progress && options.progress(result.written, entry.uncompressedSize)) {
      result.status = EntryStatus::Cancelled;
      return result;
    }
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(ChunkSize, remaining));
    if (!archive.ReadExact(in.data(), n)) throw EArcException(BadData, component);
    remaining -= n;
    if (entry.Encrypted()) keys.Decrypt(in.data(), n);
    if (entry.method == 0) {
      emit(in.data(), n);
      continue;
    }
    z_stream& z = inflater->stream;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(n);
    // Inflation goes on until the chunk is used up and the last output buffer was not filled,
    // since a full buffer may leave output pending.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      int rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw EArcException(BadData, component);
      emit(out.data(), out.size() - z.avail_out);
      if (rc == Z_STREAM_END) {
        ended = true;
        break;
      }
      // Z_BUF_ERROR with no input left only means the next chunk is needed.
      if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    } while (z.avail_in > 0 || z.avail_out == 0);
  }
  // A deflate stream that never reached its end is cut short.
  if (!ended) throw EArcException(BadData, component);

  result.crc = crc.Value();
  result.intact = result.written == entry.uncompressedSize && result.crc == entry.crc;
  // With verify on, a wrong length or CRC throws instead of returning a result marked not intact.
  if (!result.intact && options.verify) throw EArcException(BadData, component);
  return result;
}

bool CheckZipPassword(ArchiveStream& archive, const ZipEntryData& entry, std::string_view password) {
  if (!entry.Encrypted()) return true;
  // The start is kept so the data check below can read the entry again from its header.
  const std::uint64_t start = archive.Position();
  EncryptionHeader header;
  if (entry.compressedSize < header.size() || !archive.ReadExact(header.data(), header.size())) return false;
  if (!Opens(header, entry, password, nullptr)) return false;
  // The check byte lets one wrong password in 256 through, so the data
  // decides: a stored entry must match its CRC; a deflated one must inflate
  // cleanly, which garbage fails within its first bytes, so a sample will do.
  archive.Seek(start);
  EntryReadOptions options;
  options.password = std::string(password);
  options.verify = true;
  constexpr std::uint64_t DeflateSample = 1024 * 1024;
  // Once 1 MiB has been written, progress cancels; ReadZipEntry then returns without throwing,
  // which counts as a pass.
  if (entry.method == 8)
    options.progress = [](std::uint64_t written, std::uint64_t) { return written >= DeflateSample; };
  try {
    ReadZipEntry(
        archive, entry, [](const std::uint8_t*, std::size_t) {}, options);
    return true;
  } catch (const EArcException&) {
    return false;
  }
}

}  // namespace archive
