/*
 * Checks the archive library's ZIP reading against archives made by Info-ZIP zip. Zip() builds a
 * one-file archive with a shell command and parses its local header into a ZipEntryData plus the
 * data's offset. Read() and Opens() then seek a MemoryStream to that offset and call ReadZipEntry
 * or CheckZipPassword. Tests edit the parsed copy to make broken or altered entries.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "archive/Crc32.h"
#include "archive/EArcException.h"
#include "archive/ZipCompat.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace archive;
using archive_test::NativeError;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One single-entry archive made by Info-ZIP zip, with its local header read
// just far enough to find the entry's data.
struct ZipFile {
  Bytes bytes;
  ZipEntryData entry;
  // Where Read() and Opens() seek before reading.
  std::size_t dataOffset = 0;
};

class ZipCompat : public testing::Test {
 protected:
  // An ASSERT in SetUp ends each test before any zip command runs when the tool is missing.
  void SetUp() override { ASSERT_EQ(access("/usr/bin/zip", X_OK), 0) << "Info-ZIP zip is needed (Debian package zip)"; }

  ZipFile Zip(const Bytes& content, const std::string& options, const std::string& touch = "") {
    const std::string file = dir_ / "f.bin", archive = dir_ / "a.zip";
    // zip adds to an existing archive, so the last call's archive is removed to keep a single
    // entry.
    std::remove(archive.c_str());
    testing_support::WriteBytes(file, content);
    std::string command = "cd '" + dir_.path() + "' && ";
    if (!touch.empty()) command += "touch -d '" + touch + "' f.bin && ";
    command += "zip -q -X " + options + " a.zip f.bin";
    // EXPECT is used because gtest's ASSERT needs a void function; a failed command is recorded
    // and parsing goes on.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;

    ZipFile z;
    z.bytes = testing_support::ReadBytes(archive);
    const Bytes& b = z.bytes;
    auto u16 = [&](std::size_t at) { return std::uint16_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at) | std::uint32_t(u16(at + 2)) << 16); };
    EXPECT_GE(b.size(), 30u);
    EXPECT_EQ(u32(0), 0x04034B50u);
    z.entry.flags = u16(6);
    z.entry.method = u16(8);
    z.entry.dosTime = u16(10);
    z.entry.crc = u32(14);
    z.entry.compressedSize = u32(18);
    z.entry.uncompressedSize = u32(22);
    // The fixed header is 30 bytes, followed by the name and the extra field, whose lengths sit at
    // 26 and 28. For the 5-byte name f.bin and no extra field, data starts at 35.
    z.dataOffset = 30 + std::size_t(u16(26)) + u16(28);
    return z;
  }

  // Each chunk ReadZipEntry delivers is appended to out when out is given, so tests can compare
  // the whole content.
  static EntryReadResult Read(const ZipFile& z, const EntryReadOptions& options, Bytes* out = nullptr) {
    MemoryStream archive(z.bytes);
    archive.Seek(z.dataOffset);
    return ReadZipEntry(
        archive, z.entry,
        [&](const std::uint8_t* p, std::size_t n) {
          if (out) out->insert(out->end(), p, p + n);
        },
        options);
  }

  static bool Opens(const ZipFile& z, const std::string& password) {
    MemoryStream archive(z.bytes);
    archive.Seek(z.dataOffset);
    return CheckZipPassword(archive, z.entry, password);
  }

  testing_support::TempDir dir_;
};

// The 20-byte line repeats, with every 1013th byte raised by one to break the period: byte 0 is
// 'u', and byte 1013 (line index 13) is 'x' instead of 'w'.
Bytes Text(std::size_t n) {
  Bytes v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = std::uint8_t("the quick brown fox\n"[i % 20] + (i % 1013 == 0));
  return v;
}

// Method 0 is stored and 8 deflated; the empty file with no options must come out stored.
TEST_F(ZipCompat, ReadsStoredDeflatedAndEncryptedEntries) {
  struct Case {
    std::string options, password;
    std::size_t size;
    std::uint16_t method;
  } cases[] = {
      {"-0", "", 5000, 0},
      {"-9", "", 300000, 8},
      {"-P secret", "secret", 300000, 8},
      {"-0 -P secret", "secret", 777, 0},
      {"", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options + ", " + std::to_string(c.size) + " bytes");
    const Bytes data = Text(c.size);
    auto z = Zip(data, c.options);
    ASSERT_EQ(z.entry.method, c.method);
    ASSERT_EQ(z.entry.Encrypted(), !c.password.empty());
    EntryReadOptions options;
    options.password = c.password;
    Bytes out;
    auto r = Read(z, options, &out);
    EXPECT_EQ(r.status, EntryStatus::Ok);
    EXPECT_TRUE(r.intact);
    EXPECT_EQ(r.crc, Crc32::Of(data));
    EXPECT_TRUE(out == data);
  }
}

// The first password differs only in case. askPassword must be called once, and its password used
// and reported. A false return skips the entry with nothing written.
TEST_F(ZipCompat, WrongPasswordAsksUntilRightOrSkipped) {
  const Bytes data = Text(20000);
  auto z = Zip(data, "-P secret");
  ASSERT_TRUE(z.entry.flags & 8);  // zip sets the data-descriptor bit on encrypted entries
  EXPECT_TRUE(Opens(z, "secret"));
  const std::string wrong = "Secret";
  ASSERT_FALSE(Opens(z, wrong));

  int asked = 0;
  EntryReadOptions options;
  options.password = wrong;
  options.askPassword = [&](std::string& password) {
    ++asked;
    password = "secret";
    return true;
  };
  Bytes out;
  auto r = Read(z, options, &out);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(r.password, "secret");
  EXPECT_TRUE(out == data);

  options.askPassword = [](std::string&) { return false; };
  out.clear();
  EXPECT_EQ(Read(z, options, &out).status, EntryStatus::Skipped);
  EXPECT_TRUE(out.empty());
}

// The header's check byte lets about one wrong password in 256 through;
// among two thousand some always do, and the data must turn them away.
TEST_F(ZipCompat, WrongPasswordsThatPassTheCheckByteAreStillRefused) {
  for (const std::string options : {"-0 -P secret", "-6 -P secret"}) {
    SCOPED_TRACE(options);
    auto z = Zip(Text(5000), options);
    ASSERT_TRUE(Opens(z, "secret"));
    int accepted = 0;
    for (int i = 0; i < 2000; ++i) accepted += Opens(z, "wrong" + std::to_string(i));
    EXPECT_EQ(accepted, 0);
  }
}

TEST_F(ZipCompat, CheckByteComesFromTheCrcWhenThereIsNoDataDescriptor) {
  // zip puts the time's high byte last in the encryption header (bit 3 is
  // set). Content whose CRC has the same high byte lets the same header stand
  // for an entry without bit 3, where the CRC's byte is the one compared.
  const std::uint8_t timeHigh = (10 << 3) | (20 >> 3);  // 10:20:30 local time
  // Changes the first two bytes until the CRC's top byte equals timeHigh exactly when same is
  // true. About one value in 256 matches, and content that is already right is kept.
  auto withCrcHigh = [&](bool same) {
    Bytes content = Text(3000);
    for (unsigned i = 0; i < 65536 && ((Crc32::Of(content) >> 24) == timeHigh) != same; ++i) {
      content[0] = std::uint8_t(i);
      content[1] = std::uint8_t(i >> 8);
    }
    return content;
  };
  const Bytes matching = withCrcHigh(true), other = withCrcHigh(false);
  ASSERT_EQ(Crc32::Of(matching) >> 24, timeHigh);

  for (const Bytes* content : {&matching, &other}) {
    SCOPED_TRACE(content == &matching ? "the CRC's high byte is the time's" : "the CRC's high byte is not the time's");
    auto z = Zip(*content, "-P secret", "2021-06-15 10:20:30");
    ASSERT_EQ(z.entry.dosTime >> 8, timeHigh);
    ASSERT_TRUE(Opens(z, "secret"));
    // Without bit 3 the reader compares the CRC's high byte, so only the matching content still
    // opens.
    z.entry.flags &= ~8;
    EXPECT_EQ(Opens(z, "secret"), content == &matching);
  }
}

// Method 9 must throw an error naming Deflate64. Each other break of the good archive must give
// native error 8. With verify off, a wrong CRC still delivers the data, marked not intact.
TEST_F(ZipCompat, UnsupportedMethodsAndDamageFail) {
  const Bytes data = Text(100000);
  const auto good = Zip(data, "-6");
  ASSERT_EQ(good.entry.method, 8);
  EntryReadOptions options;
  options.component = "Archiver";

  auto deflate64 = good;
  deflate64.entry.method = 9;
  try {
    Read(deflate64, options);
    ADD_FAILURE() << "method 9 accepted";
  } catch (const EArcException& e) {
    EXPECT_STREQ(e.what(), "Deflate64 compression method is not supported - Native error: 00055");
  }

  auto unknown = good;
  unknown.entry.method = 12;
  auto damaged = good;
  damaged.bytes[damaged.dataOffset + 10] ^= 0xFF;
  auto truncated = good;
  truncated.bytes.resize(good.dataOffset + good.entry.compressedSize / 2);
  auto cutStream = good;  // a deflate stream that stops before its end
  // The bytes stay whole but the entry claims half of them, so the deflate stream ends early.
  cutStream.entry.compressedSize /= 2;
  auto wrongCrc = good;
  wrongCrc.entry.crc ^= 1;
  const struct {
    const char* name;
    const ZipFile* zip;
  } broken[] = {{"unknown method", &unknown},
                {"damaged data", &damaged},
                {"truncated", &truncated},
                {"deflate stream cut short", &cutStream},
                {"wrong CRC", &wrongCrc}};
  for (const auto& b : broken) EXPECT_EQ(NativeError([&] { Read(*b.zip, options); }), 8) << b.name;

  options.verify = false;
  Bytes out;
  auto r = Read(wrongCrc, options, &out);
  EXPECT_FALSE(r.intact);
  EXPECT_TRUE(out == data);
}

}  // namespace
