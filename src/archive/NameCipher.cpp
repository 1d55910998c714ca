#include "archive/NameCipher.h"

#include <memory>
#include <span>

#include "archive/EArcException.h"
#include "archive/EntryCipher.h"

namespace archive {
namespace {

// The name key is built at run time so that it never stands in the binary
// as text: the nine digits of 100,000,000 + (NameKeySeed mod 900,000,000),
// which for this seed is "997074503". Changing the seed makes every
// enciphered name of an existing archive unreadable.
constexpr std::uint32_t NameKeySeed = 0x6B1D2E47;

const EntryCipher& NameCipherInstance() {
  // One cipher for the whole program: the key is fixed and EntryCipher is
  // safe to share between threads.
  static const std::unique_ptr<EntryCipher> cipher = EntryCipher::Create(caRijndael_256, NameKey());
  if (!cipher) throw EArcException(0);
  return *cipher;
}

std::span<std::uint8_t> Bytes(std::string& text) { return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()}; }

}  // namespace

std::string NameKey() { return std::to_string(100000000u + NameKeySeed % 900000000u); }

bool NameIsEnciphered(ArcMode mode, std::uint16_t versionNeeded, std::uint16_t flags) {
  return (mode == ArcMode::Native || versionNeeded == VersionNative) && (flags & FlagEncrypted) != 0;
}

void EncipherName(std::string& name) { NameCipherInstance().Encipher(Bytes(name)); }

void DecipherName(std::string& name) { NameCipherInstance().Decipher(Bytes(name)); }

}  // namespace archive
