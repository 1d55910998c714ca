/*
 * Builds each MMC command block the device sends: Make sets opcode, block length and time-out over
 * a zeroed array, and each builder then writes its own fields with Put16/Put32, high byte first.
 * The blocks are returned by value for the device's command methods to send; their lengths are 6,
 * 10 or 12 of the 16 bytes.
 */
#include "disc/MmcCdb.h"

namespace disc::mmc {
namespace {

// Builders that pass no time-out get TimeoutShort, 10 s.
Cdb Make(std::uint8_t opcode, std::uint8_t length, std::uint32_t timeoutMs = TimeoutShort) {
  Cdb cdb;
  cdb.bytes[0] = opcode;
  cdb.length = length;
  cdb.timeoutMs = timeoutMs;
  return cdb;
}

// E.g. 1234h at 7 gives bytes[7] = 12h and bytes[8] = 34h; at must be at most 14.
void Put16(Cdb& cdb, int at, std::uint16_t v) {
  cdb.bytes[at] = static_cast<std::uint8_t>(v >> 8);
  cdb.bytes[at + 1] = static_cast<std::uint8_t>(v);
}

// E.g. 12345h at 2 fills bytes 2-5 with 00 01 23 45.
void Put32(Cdb& cdb, int at, std::uint32_t v) {
  Put16(cdb, at, static_cast<std::uint16_t>(v >> 16));
  Put16(cdb, at + 2, static_cast<std::uint16_t>(v));
}

}  // namespace

Cdb TestUnitReady(std::uint32_t timeoutMs) { return Make(op::TestUnitReady, 6, timeoutMs); }

Cdb RezeroUnit() { return Make(op::RezeroUnit, 6); }

Cdb RequestSense(std::uint8_t allocation) {
  Cdb cdb = Make(op::RequestSense, 6);
  cdb.bytes[4] = allocation;
  return cdb;
}

Cdb FormatUnit() {
  Cdb cdb = Make(op::FormatUnit, 6);
  cdb.bytes[1] = 0x11;
  return cdb;
}

Cdb Inquiry() {
  Cdb cdb = Make(op::Inquiry, 6);
  cdb.bytes[4] = 128;
  return cdb;
}

Cdb StartStopUnit(bool load) {
  // 20 s for the tray to move.
  Cdb cdb = Make(op::StartStopUnit, 6, 20'000);
  cdb.bytes[4] = load ? 3 : 2;
  return cdb;
}

Cdb PreventAllowMediumRemoval(bool prevent) {
  Cdb cdb = Make(op::PreventAllowMediumRemoval, 6);
  cdb.bytes[4] = prevent ? 1 : 0;
  return cdb;
}

Cdb ReadFormatCapacities() {
  Cdb cdb = Make(op::ReadFormatCapacities, 10);
  // Allocation 248 in bytes 7-8, the size of the buffer the device method reads into.
  Put16(cdb, 7, FormatCapacitiesLength);
  return cdb;
}

Cdb ReadCapacity() { return Make(op::ReadCapacity, 10); }

Cdb Read10(std::uint32_t lba, std::uint16_t blocks) {
  // LBA in bytes 2-5, block count in bytes 7-8; Write10 uses the same layout with a 120 s
  // time-out.
  Cdb cdb = Make(op::Read10, 10);
  Put32(cdb, 2, lba);
  Put16(cdb, 7, blocks);
  return cdb;
}

Cdb Write10(std::uint32_t lba, std::uint16_t blocks) {
  Cdb cdb = Make(op::Write10, 10, 120'000);
  Put32(cdb, 2, lba);
  Put16(cdb, 7, blocks);
  return cdb;
}

Cdb SynchronizeCache(bool immediate, std::uint32_t timeoutMs) {
  Cdb cdb = Make(op::SynchronizeCache, 10, timeoutMs);
  cdb.bytes[1] = immediate ? 2 : 0;
  return cdb;
}

Cdb ReadTocPmaAtip(bool msf, std::uint8_t format, std::uint8_t trackOrSession, std::uint8_t allocation) {
  Cdb cdb = Make(op::ReadTocPmaAtip, 10);
  // Byte 1 = 2 asks for MSF addresses; only byte 8 carries the allocation and byte 7 stays 0,
  // hence the 255 limit.
  cdb.bytes[1] = msf ? 2 : 0;
  cdb.bytes[2] = format;
  cdb.bytes[6] = trackOrSession;
  cdb.bytes[8] = allocation;
  return cdb;
}

Cdb GetConfiguration(std::uint8_t rt, std::uint16_t startingFeature, std::uint16_t allocation) {
  Cdb cdb = Make(op::GetConfiguration, 10, 30'000);
  // rt is cut to two bits, so 5 is sent as 1.
  cdb.bytes[1] = rt & 3;
  Put16(cdb, 2, startingFeature);
  Put16(cdb, 7, allocation);
  return cdb;
}

Cdb ReadDiscInformation(std::uint16_t allocation) {
  Cdb cdb = Make(op::ReadDiscInformation, 10);
  Put16(cdb, 7, allocation);
  return cdb;
}

Cdb ReadTrackInformation(std::uint32_t track) {
  Cdb cdb = Make(op::ReadTrackInformation, 10, 60'000);
  cdb.bytes[1] = 1;
  Put32(cdb, 2, track);
  Put16(cdb, 7, TrackInformationLength);
  return cdb;
}

Cdb ReserveTrack(std::uint32_t blocks) {
  Cdb cdb = Make(op::ReserveTrack, 12);
  Put32(cdb, 5, blocks);
  return cdb;
}

Cdb SendOpcInformation() {
  Cdb cdb = Make(op::SendOpcInformation, 10, 150'000);
  cdb.bytes[1] = 1;
  return cdb;
}

Cdb ModeSelect10(std::uint16_t length) {
  Cdb cdb = Make(op::ModeSelect10, 10);
  cdb.bytes[1] = 0x10;
  Put16(cdb, 7, length);
  return cdb;
}

Cdb ModeSense10(std::uint8_t page, bool defaultValues, std::uint16_t allocation) {
  Cdb cdb = Make(op::ModeSense10, 10, 20'000);
  // E.g. page 2Ah with default values gives byte 2 = AAh.
  cdb.bytes[2] = static_cast<std::uint8_t>((page & 0x3F) | (defaultValues ? 0x80 : 0));
  Put16(cdb, 7, allocation);
  return cdb;
}

Cdb CloseTrackSession(bool immediate, std::uint8_t function, std::uint8_t track) {
  // Only the low byte of the track number, in byte 5, is filled.
  Cdb cdb = Make(op::CloseTrackSession, 10, 180'000);
  cdb.bytes[1] = immediate ? 1 : 0;
  cdb.bytes[2] = function;
  cdb.bytes[5] = track;
  return cdb;
}

Cdb ReadBufferCapacity() {
  Cdb cdb = Make(op::ReadBufferCapacity, 10);
  Put16(cdb, 7, BufferCapacityLength);
  return cdb;
}

Cdb Blank(std::uint8_t blankingType, bool immediate) {
  // Time-out 4,800,000 ms, 80 minutes; e.g. blanking type 1 with immediate gives byte 1 = 11h, and
  // a type above 7 loses its high bits.
  Cdb cdb = Make(op::Blank, 12, 4'800'000);
  cdb.bytes[1] = static_cast<std::uint8_t>((blankingType & 7) | (immediate ? 0x10 : 0));
  return cdb;
}

Cdb SetStreaming(std::uint16_t parameterLength) {
  Cdb cdb = Make(op::SetStreaming, 12);
  Put16(cdb, 9, parameterLength);
  return cdb;
}

Cdb SetCdSpeed(std::uint16_t readKBs, std::uint16_t writeKBs) {
  Cdb cdb = Make(op::SetCdSpeed, 12);
  // E.g. read 0 and write 1764 give bytes 2-5 = FF FF 06 E4.
  Put16(cdb, 2, readKBs == 0 ? 0xFFFF : readKBs);
  Put16(cdb, 4, writeKBs == 0 ? 0xFFFF : writeKBs);
  return cdb;
}

Cdb SendDvdStructure(std::uint8_t format, std::uint16_t length) {
  Cdb cdb = Make(op::SendDvdStructure, 12);
  cdb.bytes[7] = format;
  Put16(cdb, 8, length);
  return cdb;
}

}  // namespace disc::mmc
