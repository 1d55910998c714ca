/*
 * Seals settings text by enciphering it byte by byte with AES in 8-bit feedback mode, then
 * Base64-encoding the result; unsealing runs the same steps in reverse. A fresh Cfb8 is built from
 * the passphrase for each call, so every seal starts from the same register. Equal texts under one
 * passphrase therefore always seal to equal strings. The Base64 layer keeps its three-byte buffer
 * from group to group, and '=' padding becomes '!' after encoding and '=' again before decoding.
 */
#include "settings/SealedText.h"

#include <cryptopp/aes.h>
#include <cryptopp/sha.h>

#include <array>
#include <cstring>

namespace settings {
namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// One seal or unseal: key schedule and feedback register live only here, so
// concurrent calls share nothing.
class Cfb8 {
 public:
  explicit Cfb8(std::string_view passphrase) {
    // A 20-byte SHA-1 digest padded with zeros to a 24-byte key.
    std::array<CryptoPP::byte, 24> key{};
    CryptoPP::SHA1().CalculateDigest(key.data(), reinterpret_cast<const CryptoPP::byte*>(passphrase.data()),
                                     passphrase.size());
    aes_.SetKey(key.data(), key.size());
    std::memset(key.data(), 0, key.size());
    register_.fill(0xFF);
    // The starting register is the AES encryption, done in place, of a block of 0xFF bytes, so it
    // depends only on the passphrase.
    aes_.ProcessBlock(register_.data());
  }
  ~Cfb8() { register_.fill(0); }

  void Encrypt(std::string& data) {
    for (auto& ch : data) {
      // Each byte is XORed with the first byte of the enciphered register, and the resulting
      // ciphertext byte is shifted in, so each output byte depends on every earlier one.
      auto out = static_cast<CryptoPP::byte>(static_cast<CryptoPP::byte>(ch) ^ NextPad());
      Shift(out);
      ch = static_cast<char>(out);
    }
  }
  void Decrypt(std::string& data) {
    for (auto& ch : data) {
      // The ciphertext byte is kept before ch is overwritten, because the register must take
      // ciphertext, exactly as Encrypt feeds it.
      auto in = static_cast<CryptoPP::byte>(ch);
      ch = static_cast<char>(in ^ NextPad());
      Shift(in);
    }
  }

 private:
  CryptoPP::byte NextPad() {
    std::array<CryptoPP::byte, 16> block{};
    aes_.ProcessBlock(register_.data(), block.data());
    return block[0];
  }
  void Shift(CryptoPP::byte b) {
    std::memmove(register_.data(), register_.data() + 1, register_.size() - 1);
    register_.back() = b;
  }

  CryptoPP::AES::Encryption aes_;
  std::array<CryptoPP::byte, 16> register_{};
};

int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  return 63;  // "/" and anything unknown alike
}

}  // namespace

std::string EncodeBase64Carry(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // The work buffer survives from group to group: a short last group leaves
  // the previous group's bytes in the positions it does not overwrite.
  unsigned char buf[3] = {0, 0, 0};
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // For a 4-byte input the second group has n = 1, so buf still holds bytes 1 and 2 of the first
    // group. Its second character takes its low four bits from that old buf[1], and the output is
    // 8 characters ending in two '='.
    size_t n = std::min<size_t>(3, bytes.size() - i);
    for (size_t k = 0; k < n; ++k) buf[k] = static_cast<unsigned char>(bytes[i + k]);
    out += Alphabet[buf[0] >> 2];
    out += Alphabet[((buf[0] & 0x03) << 4) | (buf[1] >> 4)];
    out += n >= 2 ? Alphabet[((buf[1] & 0x0F) << 2) | (buf[2] >> 6)] : '=';
    out += n == 3 ? Alphabet[buf[2] & 0x3F] : '=';
  }
  return out;
}

std::string DecodeBase64Carry(std::string_view text) {
  if (text.size() % 4 != 0) throw EBase64Error();
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    int a = DecodeChar(text[i]), b = DecodeChar(text[i + 1]), c = DecodeChar(text[i + 2]),
        d = DecodeChar(text[i + 3]);
    size_t n = 3;
    // Padding counts only in the last group. '=' decodes as 63, but only into bits that are
    // dropped; eight characters ending in '==' yield 3 + 1 = 4 bytes.
    if (i + 4 == text.size()) {
      if (text[i + 2] == '=') n = 1;
      else if (text[i + 3] == '=') n = 2;
    }
    out += static_cast<char>((a << 2) | (b >> 4));
    if (n >= 2) out += static_cast<char>(((b & 0x0F) << 4) | (c >> 2));
    if (n == 3) out += static_cast<char>(((c & 0x03) << 6) | d);
  }
  return out;
}

std::string SealText(std::string_view passphrase, std::string_view text) {
  // Empty text seals to an empty string without touching the cipher, and UnsealText returns empty
  // for it at its own empty check.
  if (text.empty()) return {};
  std::string data(text);
  Cfb8(passphrase).Encrypt(data);
  std::string sealed = EncodeBase64Carry(data);
  for (auto& ch : sealed)
    if (ch == '=') ch = '!';
  return sealed;
}

std::string UnsealText(std::string_view passphrase, std::string_view sealed) {
  std::string text(sealed);
  for (auto& ch : text)
    if (ch == '!') ch = '=';
  std::string data = DecodeBase64Carry(text);
  if (data.empty()) return {};
  Cfb8(passphrase).Decrypt(data);
  return data;
}

}  // namespace settings
