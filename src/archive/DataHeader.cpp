/*
 * Packs the 50-byte data header to bytes and back, builds headers for new entries and checks
 * passwords against them. For an encrypted entry, 16 fresh bytes are enciphered under the entry's
 * cipher and the CRC-32 of the plain bytes is stored. CheckPassword deciphers those bytes with the
 * offered password and compares CRCs, so no file data has to be read.
 */
#include "archive/DataHeader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>

#include "archive/CompressionSettings.h"
#include "archive/Crc32.h"
#include "archive/EArcException.h"
#include "archive/EntryCipher.h"

namespace archive {
namespace {

// Little-endian, lowest byte first, for widths of 1 to 4 bytes.
void Put(std::uint8_t* p, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t Get(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint32_t(p[i]) << (8 * i);
  return value;
}

// Reseeded for every entry; the counter keeps two entries made within one
// clock tick apart.
std::array<std::uint8_t, 16> FreshCheckBytes() {
  // Shared by all threads; fetch_add gives each call its own count.
  static std::atomic<std::uint64_t> counter{0};
  auto ticks = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  std::uint64_t seed = ticks ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  // minstd_rand draws lie below 2^31 - 1; each byte is the low 8 bits of one.
  std::minstd_rand generator(static_cast<std::uint32_t>(seed ^ (seed >> 32)));
  std::array<std::uint8_t, 16> bytes;
  for (auto& b : bytes) b = static_cast<std::uint8_t>(generator() & 0xFF);
  return bytes;
}

}  // namespace

// Offsets: blockSize, packedSize, uncompressedSize, crc32 and blockCount at 0..19, algorithm at
// 20, mode at 21, cipher at 22..23, check CRC at 24..27, check bytes at 28..43, reserved at
// 44..49.
std::array<std::uint8_t, TArcDataHeader::Size> TArcDataHeader::Pack() const {
  std::array<std::uint8_t, Size> out{};
  Put(&out[0], blockSize, 4);
  Put(&out[4], packedSize, 4);
  Put(&out[8], uncompressedSize, 4);
  Put(&out[12], crc32, 4);
  Put(&out[16], blockCount, 4);
  out[20] = compressionAlgorithm;
  out[21] = compressionMode;
  Put(&out[22], cryptoAlgorithm, 2);
  Put(&out[24], passwordCheck, 4);
  std::copy(checkBytes.begin(), checkBytes.end(), &out[28]);
  std::copy(reserved.begin(), reserved.end(), &out[44]);
  return out;
}

// Mirror of Pack. Fields are taken as they stand, with no checks on the mode or cipher values;
// readers check those later.
TArcDataHeader TArcDataHeader::Unpack(std::span<const std::uint8_t, Size> in) {
  TArcDataHeader h;
  h.blockSize = Get(&in[0], 4);
  h.packedSize = Get(&in[4], 4);
  h.uncompressedSize = Get(&in[8], 4);
  h.crc32 = Get(&in[12], 4);
  h.blockCount = Get(&in[16], 4);
  h.compressionAlgorithm = in[20];
  h.compressionMode = in[21];
  h.cryptoAlgorithm = static_cast<std::uint16_t>(Get(&in[22], 2));
  h.passwordCheck = Get(&in[24], 4);
  std::copy_n(&in[28], h.checkBytes.size(), h.checkBytes.begin());
  std::copy_n(&in[44], h.reserved.size(), h.reserved.begin());
  return h;
}

TArcDataHeader MakeDataHeader(int mode, TArcCompressionAlgorithm algorithm, std::optional<TArcCryptoAlgorithm> crypto,
                              std::string_view password, std::string_view component) {
  TArcDataHeader h;
  h.blockSize = BlockSizeForMode(mode, component);
  h.compressionAlgorithm = static_cast<std::uint8_t>(algorithm);
  h.compressionMode = static_cast<std::uint8_t>(mode);
  // An empty password leaves passwordCheck, checkBytes and cryptoAlgorithm at their unencrypted
  // defaults, even when a cipher was asked for.
  if (!crypto || password.empty()) return h;

  auto cipher = EntryCipher::Create(*crypto, password);
  if (!cipher) throw EArcException(8, component);
  auto plain = FreshCheckBytes();
  // The CRC is taken of the plain bytes, before they are enciphered in place.
  h.passwordCheck = Crc32::Of(plain);
  h.checkBytes = plain;
  cipher->Encipher(h.checkBytes);
  h.cryptoAlgorithm = static_cast<std::uint16_t>(*crypto);
  return h;
}

bool CheckPassword(const TArcDataHeader& header, std::string_view password) {
  if (!header.Encrypted()) return true;
  if (!IsSupportedCipher(header.cryptoAlgorithm)) return false;
  auto cipher = EntryCipher::Create(static_cast<TArcCryptoAlgorithm>(header.cryptoAlgorithm), password);
  auto bytes = header.checkBytes;
  // A wrong password yields different plain bytes, so their CRC normally misses the stored one.
  cipher->Decipher(bytes);
  return Crc32::Of(bytes) == header.passwordCheck;
}

}  // namespace archive
