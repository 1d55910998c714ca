#include "archive/EntryCipher.h"

#include <cryptopp/aes.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/misc.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/secblock.h>

#include <algorithm>
#include <array>

namespace archive {
namespace {

// Crypto++ fills some static tables (and detects the CPU) the first time a
// key is set; do that once here so that later concurrent calls only read.
void WarmUpCipherTables() {
  static const bool done = [] {
    const std::array<CryptoPP::byte, 32> key{};
    std::array<CryptoPP::byte, 16> block{};
    CryptoPP::AES::Encryption(key.data(), 16).ProcessBlock(block.data());
    CryptoPP::AES::Decryption(key.data(), 32).ProcessBlock(block.data());
    CryptoPP::Blowfish::Encryption(key.data(), 32).ProcessBlock(block.data());
    CryptoPP::Blowfish::Decryption(key.data(), 32).ProcessBlock(block.data());
    return true;
  }();
  (void)done;
}

template <class Hash>
CryptoPP::SecByteBlock DigestOf(std::string_view password, std::size_t maxKeyLength) {
  CryptoPP::SecByteBlock digest(Hash::DIGESTSIZE);
  Hash().CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(password.data()), password.size());
  digest.resize(std::min<std::size_t>(digest.size(), maxKeyLength));
  return digest;
}

// The chaining mode, over any block cipher. The key schedule is built on
// every call: Crypto++ cipher objects keep scratch state even in their const
// methods, so one shared schedule would not be safe across threads.
template <class Cipher>
class ChainedCipher final : public EntryCipher {
  static constexpr std::size_t N = Cipher::BLOCKSIZE;
  using Block = std::array<CryptoPP::byte, N>;

 public:
  explicit ChainedCipher(CryptoPP::SecByteBlock key) : key_(std::move(key)) {}

  void Encipher(std::span<std::uint8_t> buffer) const override {
    typename Cipher::Encryption cipher(key_, key_.size());
    Block feedback;
    feedback.fill(0xFF);
    std::size_t whole = buffer.size() / N * N;
    for (std::size_t i = 0; i < whole; i += N) {
      CryptoPP::byte* piece = buffer.data() + i;
      CryptoPP::xorbuf(piece, feedback.data(), N);
      cipher.ProcessBlock(piece);
      CryptoPP::xorbuf(feedback.data(), piece, N);
    }
    Tail(cipher, feedback, buffer.subspan(whole));
  }

  void Decipher(std::span<std::uint8_t> buffer) const override {
    typename Cipher::Decryption cipher(key_, key_.size());
    Block feedback;
    feedback.fill(0xFF);
    std::size_t whole = buffer.size() / N * N;
    // Each block's feedback comes from the enciphered bytes alone, so the
    // blocks are deciphered many at a time (the cipher's bulk path, several
    // times faster than one block per call) and the feedback applied after.
    constexpr std::size_t Chunk = 256 * N;
    std::array<CryptoPP::byte, Chunk> enciphered;
    for (std::size_t at = 0; at < whole; at += Chunk) {
      const std::size_t n = std::min(Chunk, whole - at);
      CryptoPP::byte* piece = buffer.data() + at;
      std::copy_n(piece, n, enciphered.begin());
      cipher.AdvancedProcessBlocks(piece, nullptr, piece, n, 0);
      for (std::size_t i = 0; i < n; i += N) {
        CryptoPP::xorbuf(piece + i, feedback.data(), N);
        CryptoPP::xorbuf(feedback.data(), enciphered.data() + i, N);
      }
    }
    if (whole < buffer.size()) {
      // The tail is a stream cipher on the forward direction both ways.
      typename Cipher::Encryption forward(key_, key_.size());
      Tail(forward, feedback, buffer.subspan(whole));
    }
  }

 private:
  static void Tail(const CryptoPP::BlockCipher& forward, const Block& feedback, std::span<std::uint8_t> rest) {
    if (rest.empty()) return;
    Block pad;
    forward.ProcessBlock(feedback.data(), pad.data());
    CryptoPP::xorbuf(rest.data(), pad.data(), rest.size());
  }

  CryptoPP::SecByteBlock key_;
};

}  // namespace

std::unique_ptr<EntryCipher> EntryCipher::Create(TArcCryptoAlgorithm algorithm, std::string_view password) {
  if (!IsSupportedCipher(algorithm)) return nullptr;
  WarmUpCipherTables();
  switch (algorithm) {
    case caRijndael_128:
      return std::make_unique<ChainedCipher<CryptoPP::AES>>(
          DigestOf<CryptoPP::RIPEMD128>(password, CryptoPP::AES::MAX_KEYLENGTH));
    case caRijndael_256:
      return std::make_unique<ChainedCipher<CryptoPP::AES>>(
          DigestOf<CryptoPP::RIPEMD256>(password, CryptoPP::AES::MAX_KEYLENGTH));
    case caBlowfish:
      return std::make_unique<ChainedCipher<CryptoPP::Blowfish>>(
          DigestOf<CryptoPP::RIPEMD256>(password, CryptoPP::Blowfish::MAX_KEYLENGTH));
    default:
      return nullptr;
  }
}

bool IsSupportedCipher(int algorithm) {
  return algorithm == caRijndael_128 || algorithm == caRijndael_256 || algorithm == caBlowfish;
}

}  // namespace archive
