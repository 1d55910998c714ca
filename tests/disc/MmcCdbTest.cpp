/*
 * Checks the command blocks that the mmc builders return: each case calls one builder with sample
 * arguments, then compares the bytes in use and the timeout with fixed values. Multi-byte fields
 * in the cases are big-endian, so a wrong byte order or a field at the wrong offset shows up as a
 * mismatch at one position.
 */
#include <gtest/gtest.h>

#include <vector>

#include "disc/MmcCdb.h"

namespace disc {
namespace {

// Only the first length bytes are compared, so a 6-byte command is checked as 6 values whatever
// the storage behind it holds. The values are widened to int so that a failure prints numbers
// rather than characters.
std::vector<int> Bytes(const Cdb& cdb) { return {cdb.bytes.begin(), cdb.bytes.begin() + cdb.length}; }

TEST(DiscCdb, EveryCommandOfTheCatalogueByteForByte) {
  struct Case {
    const char* name;
    Cdb cdb;
    std::vector<int> bytes;
    std::uint32_t timeout;
  };
  // Worked examples from the table: Read10(0x01020304, 0x0506) puts the address in bytes 2 to 5
  // and the count in bytes 7 and 8. ModeSense10 with the defaults flag adds 0x80 to the page, so
  // 0x2A becomes 0xAA, and a length of 511 splits into 0x01, 0xFF. Blank(1, true) sets 0x10 on top
  // of the type, giving 0x11.
  const Case cases[] = {
      {"TEST UNIT READY", mmc::TestUnitReady(5000), {0, 0, 0, 0, 0, 0}, 5000},
      {"REZERO UNIT", mmc::RezeroUnit(), {1, 0, 0, 0, 0, 0}, 10000},
      {"REQUEST SENSE", mmc::RequestSense(40), {3, 0, 0, 0, 40, 0}, 10000},
      {"FORMAT UNIT", mmc::FormatUnit(), {4, 0x11, 0, 0, 0, 0}, 10000},
      {"INQUIRY", mmc::Inquiry(), {0x12, 0, 0, 0, 128, 0}, 10000},
      {"START STOP UNIT eject", mmc::StartStopUnit(false), {0x1B, 0, 0, 0, 2, 0}, 20000},
      {"START STOP UNIT load", mmc::StartStopUnit(true), {0x1B, 0, 0, 0, 3, 0}, 20000},
      {"PREVENT", mmc::PreventAllowMediumRemoval(true), {0x1E, 0, 0, 0, 1, 0}, 10000},
      {"ALLOW", mmc::PreventAllowMediumRemoval(false), {0x1E, 0, 0, 0, 0, 0}, 10000},
      {"READ FORMAT CAPACITIES", mmc::ReadFormatCapacities(), {0x23, 0, 0, 0, 0, 0, 0, 0, 248, 0}, 10000},
      {"READ CAPACITY", mmc::ReadCapacity(), {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10000},
      {"READ (10)", mmc::Read10(0x01020304, 0x0506), {0x28, 0, 1, 2, 3, 4, 0, 5, 6, 0}, 10000},
      {"WRITE (10)", mmc::Write10(0x00A1B2C3, 32), {0x2A, 0, 0, 0xA1, 0xB2, 0xC3, 0, 0, 32, 0}, 120000},
      {"SYNCHRONIZE CACHE", mmc::SynchronizeCache(false, 120000), {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 120000},
      {"SYNCHRONIZE CACHE immediate", mmc::SynchronizeCache(true, 1800000), {0x35, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 1800000},
      {"READ TOC ATIP", mmc::ReadTocPmaAtip(true, 4, 0, 26), {0x43, 2, 4, 0, 0, 0, 0, 0, 26, 0}, 10000},
      {"READ TOC session", mmc::ReadTocPmaAtip(false, 1, 3, 255), {0x43, 0, 1, 0, 0, 0, 3, 0, 255, 0}, 10000},
      {"GET CONFIGURATION", mmc::GetConfiguration(2, 0x2F, 114), {0x46, 2, 0, 0x2F, 0, 0, 0, 0, 114, 0}, 30000},
      {"READ DISC INFORMATION", mmc::ReadDiscInformation(), {0x51, 0, 0, 0, 0, 0, 0, 0, 56, 0}, 10000},
      {"READ TRACK INFORMATION", mmc::ReadTrackInformation(0x102), {0x52, 1, 0, 0, 1, 2, 0, 0, 40, 0}, 60000},
      {"RESERVE TRACK", mmc::ReserveTrack(0x00012340), {0x53, 0, 0, 0, 0, 0, 1, 0x23, 0x40, 0, 0, 0}, 10000},
      {"SEND OPC INFORMATION", mmc::SendOpcInformation(), {0x54, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 150000},
      {"MODE SELECT (10)", mmc::ModeSelect10(60), {0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, 10000},
      {"MODE SENSE (10) defaults", mmc::ModeSense10(0x2A, true, 255), {0x5A, 0, 0xAA, 0, 0, 0, 0, 0, 255, 0}, 20000},
      {"MODE SENSE (10) current", mmc::ModeSense10(0x05, false, 511), {0x5A, 0, 0x05, 0, 0, 0, 0, 1, 0xFF, 0}, 20000},
      {"CLOSE TRACK/SESSION", mmc::CloseTrackSession(true, 1, 7), {0x5B, 1, 1, 0, 0, 7, 0, 0, 0, 0}, 180000},
      {"CLOSE SESSION", mmc::CloseTrackSession(false, 2, 255), {0x5B, 0, 2, 0, 0, 255, 0, 0, 0, 0}, 180000},
      {"READ BUFFER CAPACITY", mmc::ReadBufferCapacity(), {0x5C, 0, 0, 0, 0, 0, 0, 0, 32, 0}, 10000},
      {"BLANK quick", mmc::Blank(1, true), {0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4800000},
      {"BLANK full", mmc::Blank(0, false), {0xA1, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 4800000},
      {"SET STREAMING", mmc::SetStreaming(), {0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28, 0}, 10000},
      {"SET CD SPEED", mmc::SetCdSpeed(1385, 5540), {0xBB, 0, 0x05, 0x69, 0x15, 0xA4, 0, 0, 0, 0, 0, 0}, 10000},
      {"SEND DVD STRUCTURE", mmc::SendDvdStructure(0x0F, 22), {0xBF, 0, 0, 0, 0, 0, 0, 0x0F, 0, 22, 0, 0}, 10000},
  };
  // EXPECT does not stop the loop, so every case is checked even after a mismatch, and the name
  // tells which case failed.
  for (const auto& c : cases) {
    EXPECT_EQ(Bytes(c.cdb), c.bytes) << c.name;
    // The timeout belongs to the builder's result as well: writes, closes, OPC and blanking carry
    // longer ones than the common 10000 ms.
    EXPECT_EQ(c.cdb.timeoutMs, c.timeout) << c.name;
  }
}

// A zero speed is never sent as zero: each zero field becomes 0xFFFF, read and write
// independently. So 7056 with 0 gives 0x1B90 then 0xFFFF, 0 with 2 gives 0xFFFF then 0x0002, and
// 1385 with 5540 from the table gives 0x0569 and 0x15A4.
TEST(DiscCdb, SetCdSpeedSendsZeroAsTheDrivesMaximum) {
  EXPECT_EQ(Bytes(mmc::SetCdSpeed(0, 0)), (std::vector<int>{0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(mmc::SetCdSpeed(7056, 0)), (std::vector<int>{0xBB, 0, 0x1B, 0x90, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(mmc::SetCdSpeed(0, 2)), (std::vector<int>{0xBB, 0, 0xFF, 0xFF, 0, 2, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace disc
