#pragma once
// The 50-byte header in front of every native entry's blocks: block size,
// totals, CRC, algorithms, and a password check that needs no file data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "archive/ArcTypes.h"

namespace archive {

struct TArcDataHeader {
  static constexpr std::size_t Size = 50;

  std::uint32_t blockSize = 0;
  std::uint32_t packedSize = 0;        // whole data area, header included; low 32 bits
  std::uint32_t uncompressedSize = 0;  // low 32 bits
  std::uint32_t crc32 = 0;
  std::uint32_t blockCount = 0;
  std::uint8_t compressionAlgorithm = caZLIB;
  std::uint8_t compressionMode = 0;
  std::uint16_t cryptoAlgorithm = NoCrypto;
  std::uint32_t passwordCheck = 0;            // CRC-32 of the plain check bytes
  std::array<std::uint8_t, 16> checkBytes{};  // enciphered
  std::array<std::uint8_t, 6> reserved{};

  bool Encrypted() const { return cryptoAlgorithm != NoCrypto; }

  std::array<std::uint8_t, Size> Pack() const;
  static TArcDataHeader Unpack(std::span<const std::uint8_t, Size> bytes);
};

// A header for a new entry, totals still 0. Without a crypto algorithm or
// with an empty password the entry is not encrypted. Throws EArcException 5
// for a mode above 9 and 8 for a cipher the engine cannot run.
TArcDataHeader MakeDataHeader(int mode, TArcCompressionAlgorithm algorithm, std::optional<TArcCryptoAlgorithm> crypto,
                              std::string_view password, std::string_view component = {});

// True when password opens the entry; uses the cipher recorded in the
// header. An unencrypted entry opens with anything.
bool CheckPassword(const TArcDataHeader& header, std::string_view password);

}  // namespace archive
