/*
 * Tests pin the 50-byte entry data header. They check its packed byte layout and how
 * MakeDataHeader fills block size, mode and the cipher fields from a mode, algorithm and password.
 * They check how CheckPassword verifies a password against the stored check bytes and their CRC,
 * and which native error codes refuse bad modes and ciphers.
 */
#include <gtest/gtest.h>

#include "archive/Crc32.h"
#include "archive/DataHeader.h"
#include "archive/EArcException.h"
#include "archive/EntryCipher.h"

using namespace archive;

namespace {

// Each field gets bytes counting up from 1 in little-endian order, so the byte at every offset i
// must be i + 1. blockSize fills 0–3, blockCount 16–19, the two one-byte fields 20 and 21,
// cryptoAlgorithm 22–23, passwordCheck 24–27, checkBytes 28–43 and reserved 44–49.
TEST(DataHeader, PacksEveryFieldLittleEndianAtItsOffset) {
  TArcDataHeader h;
  h.blockSize = 0x04030201;
  h.packedSize = 0x08070605;
  h.uncompressedSize = 0x0C0B0A09;
  h.crc32 = 0x100F0E0D;
  h.blockCount = 0x14131211;
  h.compressionAlgorithm = 0x15;
  h.compressionMode = 0x16;
  h.cryptoAlgorithm = 0x1817;
  h.passwordCheck = 0x1C1B1A19;
  for (int i = 0; i < 16; ++i) h.checkBytes[i] = std::uint8_t(0x1D + i);
  for (int i = 0; i < 6; ++i) h.reserved[i] = std::uint8_t(0x2D + i);

  auto bytes = h.Pack();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(bytes[i], i + 1) << "offset " << i;
  // Unpacking and packing again must reproduce the same 50 bytes, so no field is lost or moved on
  // the way back.
  EXPECT_EQ(TArcDataHeader::Unpack(bytes).Pack(), bytes);
}

TEST(DataHeader, WithoutPasswordTheCryptoFieldIsAllOnesAndTheCheckEmpty) {
  // With an empty password, both the no-cipher case and a requested AES-128 must write 0xFF at
  // offsets 22 and 23, leave the check fields zero and let any password pass.
  for (auto crypto : {std::optional<TArcCryptoAlgorithm>{}, std::optional{caRijndael_128}}) {
    SCOPED_TRACE(crypto ? "AES-128 with an empty password" : "no cipher");
    auto h = MakeDataHeader(6, caZLIB, crypto, "");
    auto bytes = h.Pack();
    EXPECT_EQ(bytes[22], 0xFF);
    EXPECT_EQ(bytes[23], 0xFF);
    EXPECT_EQ(h.passwordCheck, 0u);
    EXPECT_EQ(h.checkBytes, (std::array<std::uint8_t, 16>{}));
    // Mode 6 must give a block size of 1048576 bytes (1 MiB).
    EXPECT_EQ(h.blockSize, 1048576u);
    EXPECT_EQ(h.compressionMode, 6);
    EXPECT_TRUE(CheckPassword(h, "anything"));
  }
  EXPECT_EQ(MakeDataHeader(2, caBZIP, {}, "").compressionAlgorithm, caBZIP);
}

TEST(DataHeader, CheckBytesAreEncipheredAndTheirCrcStored) {
  for (auto crypto : {caRijndael_128, caRijndael_256, caBlowfish}) {
    SCOPED_TRACE("cipher " + std::to_string(crypto));
    auto h = MakeDataHeader(1, caZLIB, crypto, "pass word");
    EXPECT_EQ(h.cryptoAlgorithm, crypto);
    auto plain = h.checkBytes;
    // Deciphering the stored check bytes with the same cipher and password and taking their CRC
    // must equal passwordCheck. A password differing only in letter case, or an empty one, must
    // then fail CheckPassword.
    EntryCipher::Create(crypto, "pass word")->Decipher(plain);
    EXPECT_EQ(Crc32::Of(plain), h.passwordCheck);
    EXPECT_TRUE(CheckPassword(h, "pass word"));
    EXPECT_FALSE(CheckPassword(h, "pass Word"));
    EXPECT_FALSE(CheckPassword(h, ""));
  }
  // A fresh draw for every entry.
  EXPECT_NE(MakeDataHeader(1, caZLIB, caRijndael_128, "x").checkBytes,
            MakeDataHeader(1, caZLIB, caRijndael_128, "x").checkBytes);
}

TEST(DataHeader, PasswordIsCheckedWithTheRecordedCipher) {
  auto h = MakeDataHeader(1, caZLIB, caBlowfish, "fish");
  auto parsed = TArcDataHeader::Unpack(h.Pack());
  EXPECT_TRUE(CheckPassword(parsed, "fish"));
  parsed.cryptoAlgorithm = caRijndael_128;  // the same bytes read as another cipher fail
  EXPECT_FALSE(CheckPassword(parsed, "fish"));
  parsed.cryptoAlgorithm = caTwofish_128;  // one we cannot run never opens
  EXPECT_FALSE(CheckPassword(parsed, "fish"));
}

TEST(DataHeader, RefusesModeAboveNineAndCiphersItCannotRun) {
  // Returns the native error of the thrown EArcException, or -1 when nothing is thrown, so a call
  // that wrongly succeeds fails the comparison.
  auto native = [](auto&& call) {
    try {
      call();
    } catch (const EArcException& e) {
      return e.NativeError();
    }
    return -1;
  };
  EXPECT_EQ(native([] { MakeDataHeader(10, caZLIB, {}, ""); }), 5);
  EXPECT_EQ(native([] { MakeDataHeader(1, caZLIB, caDES_Single, "pw"); }), 8);
}

}  // namespace
