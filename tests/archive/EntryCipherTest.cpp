/*
 * Tests EntryCipher, which enciphers and deciphers a byte buffer in place with a key built from a
 * password. Create returns the cipher for an algorithm and password, or null for an algorithm it
 * does not offer. The buffer's length is kept, including a tail shorter than one cipher block.
 * Fixed vectors pin the exact output, and round trips cover many lengths and a wrong password. A
 * further test shares one object between four threads.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "archive/EntryCipher.h"

using namespace archive;

namespace {

// Reads two hex digits at a time. A lone last digit is dropped, because the loop needs i + 1 <
// size.
std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(std::uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Bytes 0, 1, 2 and so on, wrapping after 255 in uint8_t, so 258 bytes end with 0, 1.
std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), std::uint8_t(0));
  return v;
}

// Expected bytes were computed outside this code base: OpenSSL's AES and
// Blowfish in ECB on single blocks, chained by hand (P xor F enciphered, F =
// C xor F, tail xor E(F)), with the published RIPEMD digests of "abc" as keys:
// RIPEMD-128 c14a12199c66e4ba84636b0f69144c77 and RIPEMD-256
// afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65.
TEST(EntryCipher, MatchesIndependentlyComputedChainAndKeys) {
  // A length of 37 gives AES two 16-byte blocks and a 5-byte tail, and gives Blowfish four 8-byte
  // blocks and a 5-byte tail.
  struct Case {
    TArcCryptoAlgorithm algorithm;
    std::size_t length;
    const char* expected;
  } cases[] = {
      {caRijndael_128, 37, "2cc4dee080804816bc00a6be79813d12bbc782f24bc6323855f26f872fe43ba1ce7a1e0401"},
      {caRijndael_256, 37, "0931f72f25d9be8adebe078b637e98e855d11dbd4f71d10af7c4c6c1f85c640eb70cd0171b"},
      {caBlowfish, 37, "ae683491615f873425834dd758772d3d7ca8730f62a3eb449e056ea960581c55723def3a74"},
      {caRijndael_128, 5, "867d0c35bf"},  // shorter than one cipher block: tail only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "algorithm " << c.algorithm << ", " << c.length << " bytes");
    auto cipher = EntryCipher::Create(c.algorithm, "abc");
    ASSERT_NE(cipher, nullptr);
    auto buffer = Counting(c.length);
    cipher->Encipher(buffer);
    EXPECT_EQ(buffer, FromHex(c.expected));
    // The object that just enciphered must restore the bytes, so each call starts the chain
    // afresh.
    cipher->Decipher(buffer);
    EXPECT_EQ(buffer, Counting(c.length));
  }
}

TEST(EntryCipher, EveryLengthRoundTripsAndKeepsItsLength) {
  for (auto algorithm : {caRijndael_128, caRijndael_256, caBlowfish}) {
    auto cipher = EntryCipher::Create(algorithm, "secret");
    // The second password differs only in the case of its last letter. That makes a case-sensitive
    // key a condition of the test.
    auto other = EntryCipher::Create(algorithm, "secreT");
    // Past one bulk chunk of 4,096 bytes too, whole and with a tail.
    for (std::size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 33, 1000, 4096, 4112, 10000, 65536 + 5}) {
      SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << ", " << n << " bytes");
      auto buffer = Counting(n);
      cipher->Encipher(buffer);
      ASSERT_EQ(buffer.size(), n);
      // An empty buffer equals its counterpart, so n == 0 is exempt here and below.
      EXPECT_TRUE(n == 0 || buffer != Counting(n));
      auto wrong = buffer;
      other->Decipher(wrong);
      EXPECT_TRUE(n == 0 || wrong != Counting(n));
      cipher->Decipher(buffer);
      EXPECT_EQ(buffer, Counting(n));
    }
  }
}

TEST(EntryCipher, OnlyTheProgramsThreeCiphersAreAvailable) {
  // Walks every enum value from caRijndael_128 to caSquare as an int. For the unsupported ones,
  // Create must return null as well as IsSupportedCipher being false.
  for (int a = caRijndael_128; a <= caSquare; ++a) {
    bool supported = a == caRijndael_128 || a == caRijndael_256 || a == caBlowfish;
    EXPECT_EQ(IsSupportedCipher(a), supported) << a;
    EXPECT_EQ(EntryCipher::Create(static_cast<TArcCryptoAlgorithm>(a), "pw") != nullptr, supported) << a;
  }
  EXPECT_FALSE(IsSupportedCipher(0xFFFF));
}

TEST(EntryCipher, OneObjectServesManyThreadsAtOnce) {
  for (auto algorithm : {caRijndael_128, caBlowfish}) {
    auto cipher = EntryCipher::Create(algorithm, "shared");
    // 4099 bytes are one 4096-byte chunk plus a 3-byte tail, shorter than either cipher's block.
    auto expected = Counting(4099);
    cipher->Encipher(expected);
    std::vector<int> good(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < 50; ++round) {
          auto buffer = Counting(4099);
          cipher->Encipher(buffer);
          bool same = buffer == expected;
          cipher->Decipher(buffer);
          // Each thread adds only to its own slot of good, so the counters need no lock. A round
          // counts only if both the enciphered bytes and the round trip are right.
          good[t] += same && buffer == Counting(4099);
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good, std::vector<int>(4, 50)) << algorithm;
  }
}

}  // namespace
