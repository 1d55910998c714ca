/*
 * Tests how SetWriteParameters builds the Write Parameters mode page. A scripted drive answers
 * MODE SENSE (0x5A) for the capabilities page 0x2A and the current page 0x05, and accepts MODE
 * SELECT (0x55). StartDrive must run before Sent. Each Sent call clears the record, makes one
 * SetWriteParameters call, checks the MODE SELECT framing, and returns the page's first 16 bytes.
 */
#include <gtest/gtest.h>

#include "DeviceFixture.h"
#include "disc/MediaType.h"

namespace disc {
namespace {

using test::DeviceFixture;
using test::InquiryOf;
using test::ScriptedDrive;

// A drive that can test-write and is underrun-protected, whose current
// Write Parameters page is track-at-once with a pause of 150.
class DiscWriteParameters : public DeviceFixture {
 protected:
  void StartDrive(const char* product = "PRODUCT         ") {
    // The reply is an 8-byte header plus 52 page bytes. The page code is the low six bits of CDB
    // byte 2, since the top two select current or saved values.
    drive->On(0x5A, [](const platform::ScsiCommand& c) {
      std::fill(c.data.begin(), c.data.end(), 0);
      std::vector<std::uint8_t> a(8 + 52, 0);
      if ((c.cdb[2] & 0x3F) == 0x2A) {
        // In page 0x2A, byte 3 bit 2 is Test Write and byte 4 bit 7 is underrun protection,
        // matching the fixture's description.
        a[8] = 0x2A, a[9] = 0x1C, a[8 + 3] = 0x04, a[8 + 4] = 0x80;
      } else if ((c.cdb[2] & 0x3F) == 0x05) {
        // The page starts 0x85 (page 5 with the PS bit) with length 0x32. Write type 1
        // (track-at-once) sits in byte 2, and 0x96 (150) is the pause in byte 15.
        const std::uint8_t page[] = {0x85, 0x32, 0x01, 0x04, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x96};
        std::copy(std::begin(page), std::end(page), a.begin() + 8);
      } else {
        // Any other page is refused with sense key 5, ASC 0x24.
        return ScriptedDrive::Refusal(5, 0x24, 0);
      }
      // The reply is cut to the allocation length the command gave.
      std::copy_n(a.begin(), std::min(a.size(), c.data.size()), c.data.begin());
      return platform::ScsiResult{};
    });
    drive->Accept(0x55);
    Start(InquiryOf(5, "VENDOR  ", product, "1.00"));
    Select();
  }
  // The page sent by one SetWriteParameters: its first 16 bytes; the rest
  // of the 60-byte list is checked to be zeros.
  std::vector<int> Sent(bool testWrite, bool underrun, int medium, bool finalize) {
    drive->ClearSent();
    EXPECT_TRUE(device->SetWriteParameters(testWrite, underrun, medium, finalize));
    const auto sent = drive->SentWith(0x55);
    if (sent.size() != 1) {
      ADD_FAILURE() << "MODE SELECT sent " << sent.size() << " times";
      return {};
    }
    const auto& list = sent[0].dataOut;
    // Byte 1 0x10 is the PF bit; byte 8 is the 60-byte parameter list length.
    EXPECT_EQ(sent[0].cdb, (std::vector<std::uint8_t>{0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}));
    EXPECT_EQ(list.size(), 60u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(list[i], 0) << "header byte " << i;
    for (std::size_t i = 8 + 16; i < list.size(); ++i) EXPECT_EQ(list[i], 0) << "page byte " << i - 8;
    return {list.begin() + 8, list.begin() + 24};
  }
};

TEST_F(DiscWriteParameters, EveryMediumByteForByte) {
  StartDrive();
  struct Case {
    const char* name;
    int medium;
    bool testWrite, finalize;
    std::vector<int> page;
  };
  // Across cases, 0x40 in byte 2 is BUFE and 0x10 is test write. Byte 3's 0xC0 multisession bits
  // are dropped for CD-R when finalised or test-writing. Byte 0 is 5 because the PS bit is cleared
  // before sending.
  const Case cases[] = {
      {"CD-R", media::CdR, false, false, {5, 0x32, 0x41, 0xC4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x96}},
      {"CD-R finalised", media::CdR, false, true, {5, 0x32, 0x41, 0x04, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x96}},
      {"CD-R test", media::CdR, true, false, {5, 0x32, 0x51, 0x04, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x96}},
      {"CD-RW", media::CdRw, false, false, {5, 0x32, 0x41, 0xC4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x96}},
      {"CD-ROM", media::CdRom, false, false, {5, 0x32, 0x41, 0xC4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x96}},
      {"DVD-R", media::DvdR, false, false, {5, 0x32, 0x60, 0xE5, 8, 16, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0x96}},
      {"DVD-R finalised", media::DvdR, false, true, {5, 0x32, 0x60, 0xE5, 8, 16, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0x96}},
      {"DVD-RW restricted",
       media::DvdRwRestricted,
       false,
       false,
       {5, 0x32, 0x20, 0xC5, 8, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x96}},
      {"DVD-RW sequential",
       media::DvdRwSequential,
       true,
       true,
       {5, 0x32, 0x20, 0xC5, 8, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x96}},
      {"DVD+RW", media::DvdPlusRw, false, false, {5, 0x32, 0x62, 0x04, 8, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x96}},
      {"DVD+R", media::DvdPlusR, false, false, {5, 0x32, 0x62, 0xC4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0x96}},
      {"DVD+R DL", media::DvdPlusRDl, false, false, {5, 0x32, 0x62, 0x04, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x96}},
      {"DVD+R DL finalised",
       media::DvdPlusRDl,
       false,
       true,
       {5, 0x32, 0x62, 0xC4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x96}},
  };
  // Every table row asks for underrun protection; the check after it covers the off case.
  for (const auto& c : cases) EXPECT_EQ(Sent(c.testWrite, true, c.medium, c.finalize), c.page) << c.name;
  // Without underrun protection the BUFE bit stays off.
  EXPECT_EQ(Sent(false, false, media::CdR, false),
            (std::vector<int>{5, 0x32, 0x01, 0xC4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x96}));
}

TEST_F(DiscWriteParameters, DvdRamSendsNothing) {
  StartDrive();
  // For DVD-RAM the call succeeds without reading or sending any mode page.
  EXPECT_TRUE(device->SetWriteParameters(false, true, media::DvdRam, false));
  EXPECT_TRUE(drive->SentWith(0x55).empty());
  EXPECT_TRUE(drive->SentWith(0x5A).empty());
}

TEST_F(DiscWriteParameters, LsVQuirkAddsItsBit) {
  // This product string turns on the quirk, which adds 0x20 to byte 2 (0x41 becomes 0x61).
  StartDrive("CRX175E         ");
  EXPECT_EQ(Sent(false, true, media::CdR, false),
            (std::vector<int>{5, 0x32, 0x61, 0xC4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x96}));
}

TEST_F(DiscWriteParameters, TheResultIsTheModeSelects) {
  StartDrive();
  // The drive refuses MODE SELECT with sense 5/0x26/0; the call fails and LastError gives that
  // sense as text.
  drive->Refuse(0x55, 5, 0x26, 0);
  EXPECT_FALSE(device->SetWriteParameters(false, true, media::CdR, false));
  EXPECT_EQ(device->LastError(), "ILLEGAL REQUEST (INVALID FIELD IN PARAMETER LIST)");
}

}  // namespace
}  // namespace disc
