#include "settings/SealedText.h"

#include <gtest/gtest.h>

#include "settings/Passphrases.h"

using namespace settings;

namespace {

const std::string_view NamePass = ProgramPassphrases.name;
const std::string_view ValuePass = ProgramPassphrases.value;

// Expected texts were made independently: SHA-1 key padded to 24 bytes,
// AES-192 CFB-8 from the enciphered all-0xFF block, then the carrying Base64.
TEST(SealText, MatchesIndependentlyComputedTexts) {
  struct Case {
    std::string_view pass, text, sealed;
  } cases[] = {
      {NamePass, "Main", "2OJEP+!!"},      // a standard encoder would give 2OJEPw==
      {NamePass, "Jobs", "319Bx1!!"},
      {NamePass, "Backupto", "14MYzyhkHdJ!"},
      {NamePass, "0", "pQ!!"},
      {NamePass, "qty", "5L28"},
      {NamePass, "hello world", "/d2IX7Wlt1/W/X3!"},
      {ValuePass, "/d2IX7Wlt1/W/X3!", "lqZU4BFjV9go2LxDB933pt!!"},
      {NamePass, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SealText(c.pass, c.text), c.sealed) << c.text;
    EXPECT_EQ(UnsealText(c.pass, c.sealed), c.text) << c.sealed;
  }
}

TEST(SealText, LengthsFollowTheGroups) {
  for (std::string name : {"1", "12", "123", "1234", "12345", "123456"}) {
    std::string s = SealText(NamePass, name);
    EXPECT_EQ(s.size(), (name.size() + 2) / 3 * 4) << name;
    size_t bangs = name.size() % 3 == 1 ? 2 : name.size() % 3 == 2 ? 1 : 0;
    EXPECT_EQ(s.find('!'), bangs ? s.size() - bangs : std::string::npos) << s;
    EXPECT_EQ(s.find('='), std::string::npos) << s;
  }
}

TEST(Base64Carry, ShortLastGroupReusesThePreviousGroupsBytes) {
  using namespace std::string_literals;
  // One byte left: the second character takes the high nibble of the first
  // group's second byte (0xAB), where a standard encoder puts zero bits.
  EXPECT_EQ(EncodeBase64Carry("\x00\xAB\x00\x00"s), "AKsAAK==");
  // Two bytes left: the third character takes the top bits of the previous third byte.
  EXPECT_EQ(EncodeBase64Carry("\x00\x00\xC0\x00\x00"s), "AADAAAD=");
  // A lone short group has nothing to borrow.
  EXPECT_EQ(EncodeBase64Carry("\xFF"s), "/w==");
  // Decoding ignores the borrowed bits.
  EXPECT_EQ(DecodeBase64Carry("AKsAAK=="), "\x00\xAB\x00\x00"s);
  EXPECT_EQ(DecodeBase64Carry("AADAAAD="), "\x00\x00\xC0\x00\x00"s);
}

TEST(Base64Carry, SixthCharacterOfAFourCharacterNameCarriesTheSecondByte) {
  for (std::string name : {"Main", "Jobs", "Path", "Days", "Type", "User"}) {
    SCOPED_TRACE(name);
    std::string sealed = SealText(NamePass, name);
    ASSERT_EQ(sealed.size(), 8u);
    EXPECT_EQ(sealed.substr(6), "!!");
    std::string raw = DecodeBase64Carry(sealed.substr(0, 4));
    auto secondByte = static_cast<unsigned char>(raw[1]);
    int sixth = std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(sealed[5]);
    EXPECT_EQ(sixth & 0x0F, secondByte >> 4) << name;
  }
}

TEST(UnsealText, RejectsBadLengthsAndToleratesStrangeCharacters) {
  for (std::string bad : {"A", "AB", "ABC", "ABCDE", "2OJEP+!"}) {
    try {
      UnsealText(NamePass, bad);
      ADD_FAILURE() << bad;
    } catch (const EBase64Error& e) {
      EXPECT_STREQ(e.what(), "Base64: Incorrect string format") << bad;
    }
  }
  // Characters outside the alphabet decode like "/" and do not throw.
  EXPECT_EQ(UnsealText(NamePass, "****").size(), 3u);
}

}  // namespace
