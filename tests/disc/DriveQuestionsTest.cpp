/*
 * Tests the drive queries of the device object against a scripted drive. Capabilities are read
 * from MODE SENSE page 2Ah (default and current values), page 30h and GET CONFIGURATION, and the
 * media type from the profile, ATIP, disc information and readiness. Further tests cover readiness
 * polling, the decoding of buffer capacity, capacity, track and disc information answers, the
 * WriteSpeed setter, and pure helpers that choose a format capacity and find a mode page. Fixtures
 * scan and select in SetUp or in the test. Each test then installs per-opcode answers or refusals
 * and inspects the sent commands with SentWith.
 */
#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "disc/MediaType.h"

namespace disc {
namespace {

using test::DeviceFixture;
// Gives the shared fixture a suite name; these tests call Start and Select themselves.
class DiscQuestions : public DeviceFixture {};
using test::ScriptedDrive;

// A MODE SENSE (10) answer with page 2Ah at offset `at`.
std::vector<std::uint8_t> Page2A(std::size_t at, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                                 std::uint16_t maxRead, std::uint16_t maxWrite, std::uint16_t currentWrite = 0) {
  // Byte 1 is the page length, 1Ch (28). The speeds are big-endian: maximum read at +8, maximum
  // write at +18 and current write at +20.
  std::vector<std::uint8_t> a(at + 30, 0);
  a[at] = 0x2A;
  a[at + 1] = 0x1C;
  a[at + 2] = b2;
  a[at + 3] = b3;
  a[at + 4] = b4;
  a[at + 8] = maxRead >> 8, a[at + 9] = maxRead & 0xFF;
  a[at + 18] = maxWrite >> 8, a[at + 19] = maxWrite & 0xFF;
  a[at + 20] = currentWrite >> 8, a[at + 21] = currentWrite & 0xFF;
  return a;
}

class DiscCapabilities : public DeviceFixture {
 protected:
  void SetUp() override {
    Start();
    Select();
  }
  // Answers MODE SENSE 2Ah with defaults and with current values, refuses page 30h.
  void Pages(std::vector<std::uint8_t> defaults, std::vector<std::uint8_t> current) {
    drive->On(0x5A, [=](const platform::ScsiCommand& c) {
      const std::uint8_t page = c.cdb[2] & 0x3F;
      if (page != 0x2A) return ScriptedDrive::Refusal(5, 0x24, 0);
      const auto& bytes = (c.cdb[2] & 0xC0) == 0x80 ? defaults : current;
      std::fill(c.data.begin(), c.data.end(), 0);
      std::copy_n(bytes.begin(), std::min(bytes.size(), c.data.size()), c.data.begin());
      return platform::ScsiResult{};
    });
  }
};

// The default page is placed at each offset in turn, while the current page stays at 8; capability
// bits and maximum speeds come from the default page.
TEST_F(DiscCapabilities, PageIsFoundAtSixteenSevenOrEight) {
  for (std::size_t at : {16u, 7u, 8u}) {
    Pages(Page2A(at, 0x3F, 0x37, 0x80, 7056, 5540), Page2A(8, 0, 0, 0, 7056, 5540, 4234));
    ASSERT_TRUE(device->ReadCapabilities()) << at;
    EXPECT_EQ(device->Capabilities(), cap::ReadCdR | cap::ReadCdRw | cap::ReadMethod2 | cap::ReadDvdRom |
                                          cap::ReadDvdR | cap::ReadDvdRam | cap::WriteCdR | cap::WriteCdRw |
                                          cap::TestWrite | cap::WriteDvdR | cap::WriteDvdRam | cap::UnderrunProtection)
        << at;
    EXPECT_EQ(device->DeviceMaxReadSpeed, 7056) << at;
    EXPECT_EQ(device->DeviceMaxWriteSpeed, 5540) << at;
    // The current write speed comes only from the current page, since the default page leaves it
    // 0.
    EXPECT_EQ(device->CapabilitiesPage().currentWrite, 4234) << at;
  }
  // Each bit on its own.
  Pages(Page2A(8, 0x01, 0x02, 0, 1, 1), Page2A(8, 0, 0, 0, 1, 1));
  ASSERT_TRUE(device->ReadCapabilities());
  EXPECT_EQ(device->Capabilities(), cap::ReadCdR | cap::WriteCdRw);
}

TEST_F(DiscCapabilities, SpeedsOfZero) {
  // DVD-RAM writing with no maximum write speed: 1; a current write speed
  // of 0 is taken as 1385.
  Pages(Page2A(8, 0, 0x20, 0, 2000, 0), Page2A(8, 0, 0, 0, 1000, 0, 0));
  ASSERT_TRUE(device->ReadCapabilities());
  EXPECT_EQ(device->CapabilitiesPage().currentWrite, 1385);
  EXPECT_EQ(device->CapabilitiesPage().maxWrite, 1385);
  EXPECT_EQ(device->DeviceMaxWriteSpeed, 1385);  // raised to the current page's
  EXPECT_EQ(device->DeviceMaxReadSpeed, 2000);   // kept above the current page's

  // Without the default page the maxima start from 0; without the current
  // page the result is false.
  drive->On(0x5A, [](const platform::ScsiCommand& c) {
    // With the default page refused, the maxima come from the current page: 900 read and 800
    // write.
    if ((c.cdb[2] & 0xC0) == 0x80) return ScriptedDrive::Refusal(5, 0x24, 0);
    auto p = Page2A(8, 0, 0, 0, 900, 800, 700);
    std::copy_n(p.begin(), std::min(p.size(), c.data.size()), c.data.begin());
    return platform::ScsiResult{};
  });
  ASSERT_TRUE(device->ReadCapabilities());
  EXPECT_EQ(device->DeviceMaxReadSpeed, 900);
  EXPECT_EQ(device->DeviceMaxWriteSpeed, 800);
  // With every MODE SENSE refused, the result is false and the capabilities are reset to 0.
  drive->Refuse(0x5A, 5, 0x24, 0);
  EXPECT_FALSE(device->ReadCapabilities());
  EXPECT_EQ(device->Capabilities(), 0u);
}

TEST_F(DiscCapabilities, UnderrunFromPage30AndFeaturesFromGetConfiguration) {
  drive->On(0x5A, [](const platform::ScsiCommand& c) {
    std::fill(c.data.begin(), c.data.end(), 0);
    // Page 30h is reported by putting its code at offset 16, where the search finds it.
    if ((c.cdb[2] & 0x3F) == 0x30) {
      c.data[16] = 0x30;
      return platform::ScsiResult{};
    }
    auto p = Page2A(8, 0, 0, 0, 1, 1);
    std::copy_n(p.begin(), p.size(), c.data.begin());
    return platform::ScsiResult{};
  });
  drive->On(0x46, [](const platform::ScsiCommand& c) {
    // The requested feature is taken from CDB bytes 2–3, and the answer echoes it at data bytes
    // 8–9.
    const std::uint16_t feature = (c.cdb[2] << 8) | c.cdb[3];
    std::fill(c.data.begin(), c.data.end(), 0);
    c.data[8] = feature >> 8;
    c.data[9] = feature & 0xFF;
    if (feature == 0x2A) c.data[12] = 1;    // writes DVD+RW and DVD+R
    if (feature == 0x3B) c.data[12] = 3;    // reads only: the byte must be exactly 1
    if (feature == 0x2F) c.data[9] = 0x2E;  // another feature answered: nothing
    return platform::ScsiResult{};
  });
  ASSERT_TRUE(device->ReadCapabilities());
  EXPECT_EQ(device->Capabilities(), cap::UnderrunProtection | cap::ReadDvdPlusRw | cap::ReadDvdPlusR |
                                        cap::WriteDvdPlusRw | cap::WriteDvdPlusR | cap::ReadDvdPlusRDl);
  const auto sent = drive->SentWith(0x46);
  ASSERT_EQ(sent.size(), 3u);
  // Three features are asked, 2Ah first, with 2 in byte 1 and allocation length 114 in byte 8.
  EXPECT_EQ(sent[0].cdb, (std::vector<std::uint8_t>{0x46, 2, 0, 0x2A, 0, 0, 0, 0, 114, 0}));
}

// Refuses GET CONFIGURATION, READ TOC, READ DISC INFORMATION and TEST UNIT READY with 2/3A/00.
// Each test answers one of them, steering DetectMediaType down the path it checks.
class DiscMediaDetection : public DeviceFixture {
 protected:
  void SetUp() override {
    Start();
    Select();
    drive->Refuse(0x46, 2, 0x3A, 0);
    drive->Refuse(0x43, 2, 0x3A, 0);
    drive->Refuse(0x51, 2, 0x3A, 0);
    drive->Refuse(0x00, 2, 0x3A, 0);
  }
};

TEST_F(DiscMediaDetection, EveryProfileOfTheTable) {
  struct Case {
    std::uint16_t profile;
    int code;
    const char* name;
  };
  // Profile 40h is not in the table and gives code 0, "UNKNOWN".
  const Case cases[] = {{0x08, 1, "CD-ROM"},  {0x09, 2, "CD-R"},     {0x0A, 3, "CD-RW"},     {0x10, 4, "DVD-ROM"},
                        {0x11, 5, "DVD-R"},   {0x12, 6, "DVD-RAM"},  {0x13, 8, "DVD-RW"},    {0x14, 9, "DVD-RW"},
                        {0x1A, 10, "DVD+RW"}, {0x1B, 11, "DVD+R"},   {0x2B, 12, "DVD+R DL"}, {0x20, 13, "DDCD-ROM"},
                        {0x21, 14, "DDCD-R"}, {0x22, 15, "DDCD-RW"}, {0x40, 0, "UNKNOWN"}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> header(8, 0);
    header[6] = c.profile >> 8;
    header[7] = c.profile & 0xFF;
    drive->Answer(0x46, header);
    // The current profile is read from bytes 6–7 of the feature header. Every call also updates
    // the process-wide LastDetectedMediaType.
    EXPECT_EQ(device->DetectMediaType(), c.code) << c.name;
    EXPECT_STREQ(MediaTypeName(c.code), c.name);
    EXPECT_EQ(LastDetectedMediaType(), c.code);
  }
  // Code 7 comes from no profile here, yet it is still named DVD-RW.
  EXPECT_STREQ(MediaTypeName(7), "DVD-RW");
  const auto sent = drive->SentWith(0x46);
  EXPECT_EQ(sent[0].cdb, (std::vector<std::uint8_t>{0x46, 2, 0, 0, 0, 0, 0, 0, 114, 0}));
}

TEST_F(DiscMediaDetection, AtipThenDiscInformationThenReadiness) {
  struct Case {
    std::uint8_t atipByte6;
    int code;
  };
  // ATIP byte 6 values 00h and 40h give CD-ROM, 80h gives CD-R and C0h gives CD-RW.
  for (const Case c : {Case{0x00, 1}, Case{0x40, 1}, Case{0x80, 2}, Case{0xC0, 3}}) {
    std::vector<std::uint8_t> atip(28, 0);
    atip[6] = c.atipByte6;
    drive->Answer(0x43, atip);
    EXPECT_EQ(device->DetectMediaType(), c.code) << int(c.atipByte6);
  }
  const auto toc = drive->SentWith(0x43).back();
  // READ TOC is sent with format 4 in byte 2 and allocation length 26 in byte 8.
  EXPECT_EQ(toc.cdb, (std::vector<std::uint8_t>{0x43, 2, 4, 0, 0, 0, 0, 0, 26, 0}));

  // With ATIP refused, byte 2 of the disc information decides: 10h gives CD-RW and 01h gives CD-R.
  drive->Refuse(0x43, 5, 0x24, 0);
  std::vector<std::uint8_t> info(34, 0);
  info[2] = 0x10;
  drive->Answer(0x51, info);
  EXPECT_EQ(device->DetectMediaType(), media::CdRw);
  info[2] = 0x01;
  drive->Answer(0x51, info);
  EXPECT_EQ(device->DetectMediaType(), media::CdR);

  // With both refused, a ready TEST UNIT READY gives CD-ROM, and a not-ready one with 3A gives
  // Unknown.
  drive->Refuse(0x51, 5, 0x24, 0);
  drive->Accept(0x00);
  EXPECT_EQ(device->DetectMediaType(), media::CdRom);
  drive->Refuse(0x00, 2, 0x3A, 0);
  EXPECT_EQ(device->DetectMediaType(), media::Unknown);
}

TEST_F(DiscQuestions, WaitUntilReadyPollsWhileNotReady) {
  Start();
  Select();
  SetLastDetectedMediaType(media::Unknown);
  int notReady = 3;
  // The first three READ DISC INFORMATION commands are refused with 2/04/01 and the fourth
  // succeeds, so four are sent.
  drive->On(0x51, [&](const platform::ScsiCommand&) {
    return notReady-- > 0 ? ScriptedDrive::Refusal(2, 4, 1) : platform::ScsiResult{};
  });
  drive->Accept(0x00);
  EXPECT_TRUE(device->WaitUntilReady(1000, 10));
  EXPECT_EQ(drive->SentWith(0x51).size(), 4u);

  // A drive that never becomes ready: false once the total is spent.
  drive->Refuse(0x51, 2, 4, 1);
  drive->Refuse(0x00, 2, 4, 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device->WaitUntilReady(100, 10));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  // Ready for READ DISC INFORMATION but not for TEST UNIT READY with
  // another cause: REQUEST SENSE decides.
  drive->Accept(0x51);
  drive->Refuse(0x00, 2, 0x3A, 0);
  std::vector<std::uint8_t> sense(18, 0);
  sense[0] = 0x70;
  drive->Answer(0x03, sense);
  EXPECT_TRUE(device->WaitUntilReady(1000, 10));
  // F0h is 70h with the top bit set; that bit alone turns the answer to not ready.
  sense[0] = 0xF0;  // counts as not ready
  drive->Answer(0x03, sense);
  EXPECT_FALSE(device->WaitUntilReady(50, 10));
}

TEST_F(DiscQuestions, AnswersTheLayerReads) {
  Start();
  Select();
  // Bytes 4–7 give a buffer of 200000h. The free size is FFFFFFFFh but is reported as 200000h, not
  // above the buffer size.
  drive->Answer(0x5C, {0, 10, 0, 0, 0, 0x20, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(device->ReadBufferCapacity());
  EXPECT_EQ(device->DeviceBufferSize, 0x200000u);
  EXPECT_EQ(device->DeviceFreeBufferSize, 0x200000u);
  drive->Refuse(0x5C, 5, 0x20, 0);
  // A refusal returns false and resets the free size to 0.
  EXPECT_FALSE(device->ReadBufferCapacity());
  EXPECT_EQ(device->DeviceFreeBufferSize, 0u);

  // READ CAPACITY bytes 0–3 give last LBA 00057E07h, and bytes 4–7 give block length 800h (2048).
  drive->Answer(0x25, {0, 0x05, 0x7E, 0x07, 0, 0, 8, 0});
  Capacity capacity;
  ASSERT_TRUE(device->ReadCapacity(capacity));
  EXPECT_EQ(capacity.lastLba, 0x57E07u);
  EXPECT_EQ(capacity.blockLength, 2048u);

  std::vector<std::uint8_t> track(40, 0);
  // Each byte holds its own offset, so every field's value shows where it was read: trackStart
  // from 8–11, and so on up to lastRecorded from 28–31.
  for (int i = 8; i < 32; ++i) track[i] = static_cast<std::uint8_t>(i);
  drive->Answer(0x52, track);
  TrackInformation t;
  ASSERT_TRUE(device->ReadTrackInformation(2, t));
  EXPECT_EQ(t.trackStart, 0x08090A0Bu);
  EXPECT_EQ(t.nextWritable, 0x0C0D0E0Fu);
  EXPECT_EQ(t.freeBlocks, 0x10111213u);
  EXPECT_EQ(t.fixedPacketSize, 0x14151617u);
  EXPECT_EQ(t.trackSize, 0x18191A1Bu);
  EXPECT_EQ(t.lastRecorded, 0x1C1D1E1Fu);

  // Byte 2 = 1Dh splits into erasable bit 4 = 1, bits 3–2 = 3 for the last session state, and bits
  // 1–0 = 1 for the disc status. Sessions come from byte 4 and the last track from byte 6.
  drive->Answer(0x51, {0, 32, 0x1D, 1, 3, 4, 5});
  DiscInformation d;
  ASSERT_TRUE(device->ReadDiscInformation(d));
  EXPECT_EQ(d.discStatus, 1);
  EXPECT_EQ(d.lastSessionState, 3);
  EXPECT_TRUE(d.erasable);
  EXPECT_EQ(d.sessions, 3);
  EXPECT_EQ(d.lastTrackInLastSession, 5);
}

TEST(DiscAnswers, FormatCapacitiesDescriptorChoice) {
  // Builds a capacity list: a 4-byte header whose byte 3 is 8 per descriptor, then the block count
  // and the following word of each descriptor, big-endian.
  auto list = [](std::vector<std::pair<std::uint32_t, std::uint32_t>> descriptors) {
    std::vector<std::uint8_t> a(4, 0);
    a[3] = static_cast<std::uint8_t>(descriptors.size() * 8);
    for (auto [blocks, tail] : descriptors)
      for (std::uint32_t v : {blocks, tail})
        for (int s = 24; s >= 0; s -= 8) a.push_back(static_cast<std::uint8_t>(v >> s));
    return a;
  };
  // The current/maximum descriptor when it reads 00 00 08 00.
  EXPECT_EQ(ChooseFormatCapacity(list({{100, 0x800}, {200, 0x800}})), 100u);
  // Else the first formattable one, with 00 00 08 00 or 98 00 00 00.
  EXPECT_EQ(ChooseFormatCapacity(list({{100, 0x02000800}, {200, 0x800}})), 200u);
  EXPECT_EQ(ChooseFormatCapacity(list({{100, 0x02000800}, {200, 0x98000000}})), 200u);
  // Else the second formattable one, with 00 00 08 00 only.
  EXPECT_EQ(ChooseFormatCapacity(list({{100, 0x02000800}, {200, 0x40000010}, {300, 0x800}})), 300u);
  // When no rule picks a descriptor, the first descriptor's count is returned, as here and in the
  // single-descriptor case below.
  EXPECT_EQ(ChooseFormatCapacity(list({{100, 0x02000800}, {200, 0x40000010}, {300, 0x98000000}})), 100u);
  EXPECT_EQ(ChooseFormatCapacity(list({{100, 0x01000800}})), 100u);
}

TEST(DiscAnswers, ModePageLocation) {
  std::vector<std::uint8_t> a(40, 0);
  // An all-zero answer gives offset 8 by default.
  EXPECT_EQ(ModePageOffset(a, 0x2A), 8u);
  a[7] = 0x2A;
  EXPECT_EQ(ModePageOffset(a, 0x2A), 7u);
  a[8] = 0x2A;
  EXPECT_EQ(ModePageOffset(a, 0x2A), 8u);
  // Byte 16 is preferred over 8, and 8 over 7; at 16 the top bit is ignored, so AAh still matches
  // page 2Ah.
  a[16] = 0xAA;  // the saveable bit set
  EXPECT_EQ(ModePageOffset(a, 0x2A), 16u);
}

TEST_F(DiscQuestions, WriteSpeedSendsSetCdSpeedWithTheReadSpeed) {
  Start();
  Select();
  drive->Accept(0xBB);
  device->ReadSpeed = 0;
  device->SetWriteSpeed(2770);
  const auto sent = drive->SentWith(0xBB);
  ASSERT_EQ(sent.size(), 1u);
  // Read speed 0 is sent as FFFFh in bytes 2–3, and 2770 as 0AD2h in bytes 4–5.
  EXPECT_EQ(sent[0].cdb, (std::vector<std::uint8_t>{0xBB, 0, 0xFF, 0xFF, 0x0A, 0xD2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(device->WriteSpeed(), 2770);
}

}  // namespace
}  // namespace disc
