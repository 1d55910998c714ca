#pragma once
// Entry ciphers: the key is a digest of the password (RIPEMD-128 or
// RIPEMD-256, no salt), and every buffer is enciphered on its own in the
// engine's chaining mode from an all-0xFF register, keeping its length.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "archive/ArcTypes.h"

namespace archive {

class EntryCipher {
 public:
  // Derives the key once; nullptr for an algorithm the engine cannot run.
  static std::unique_ptr<EntryCipher> Create(TArcCryptoAlgorithm algorithm, std::string_view password);
  virtual ~EntryCipher() = default;

  // Each call starts from a fresh register; safe to call from several
  // threads at once on one object.
  virtual void Encipher(std::span<std::uint8_t> buffer) const = 0;
  virtual void Decipher(std::span<std::uint8_t> buffer) const = 0;
};

bool IsSupportedCipher(int algorithm);

}  // namespace archive
