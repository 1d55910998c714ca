#pragma once
// The sealing of names and values in the settings file: AES in 8-bit cipher
// feedback under a key derived from a passphrase, then a Base64 whose short
// last group reuses the previous group's bytes, with "!" for padding. The
// exact bits matter: names are found by their sealed text.

#include <stdexcept>
#include <string>
#include <string_view>

namespace settings {

class EBase64Error : public std::runtime_error {
 public:
  EBase64Error() : std::runtime_error("Base64: Incorrect string format") {}
};

std::string SealText(std::string_view passphrase, std::string_view text);
// Throws EBase64Error when the sealed text is not a whole number of groups.
std::string UnsealText(std::string_view passphrase, std::string_view sealed);

// The Base64 layer alone, exposed for tests.
std::string EncodeBase64Carry(std::string_view bytes);
std::string DecodeBase64Carry(std::string_view text);

}  // namespace settings
