#pragma once
// The multi-media commands the disc writer sends: each one's command
// descriptor block (the fields it fills, every other byte 0, multi-byte
// fields big-endian) and its time-out. Building a block touches no drive,
// so each can be checked byte for byte.

#include <array>
#include <cstdint>

namespace disc {

struct Cdb {
  std::array<std::uint8_t, 16> bytes{};
  std::uint8_t length = 0;
  std::uint32_t timeoutMs = 10'000;
};

namespace op {
inline constexpr std::uint8_t TestUnitReady = 0x00;
inline constexpr std::uint8_t RezeroUnit = 0x01;
inline constexpr std::uint8_t RequestSense = 0x03;
inline constexpr std::uint8_t FormatUnit = 0x04;
inline constexpr std::uint8_t Inquiry = 0x12;
inline constexpr std::uint8_t StartStopUnit = 0x1B;
inline constexpr std::uint8_t PreventAllowMediumRemoval = 0x1E;
inline constexpr std::uint8_t ReadFormatCapacities = 0x23;
inline constexpr std::uint8_t ReadCapacity = 0x25;
inline constexpr std::uint8_t Read10 = 0x28;
inline constexpr std::uint8_t Write10 = 0x2A;
inline constexpr std::uint8_t SynchronizeCache = 0x35;
inline constexpr std::uint8_t ReadTocPmaAtip = 0x43;
inline constexpr std::uint8_t GetConfiguration = 0x46;
inline constexpr std::uint8_t ReadDiscInformation = 0x51;
inline constexpr std::uint8_t ReadTrackInformation = 0x52;
inline constexpr std::uint8_t ReserveTrack = 0x53;
inline constexpr std::uint8_t SendOpcInformation = 0x54;
inline constexpr std::uint8_t ModeSelect10 = 0x55;
inline constexpr std::uint8_t ModeSense10 = 0x5A;
inline constexpr std::uint8_t CloseTrackSession = 0x5B;
inline constexpr std::uint8_t ReadBufferCapacity = 0x5C;
inline constexpr std::uint8_t Blank = 0xA1;
inline constexpr std::uint8_t SetStreaming = 0xB6;
inline constexpr std::uint8_t SetCdSpeed = 0xBB;
inline constexpr std::uint8_t SendDvdStructure = 0xBF;
}  // namespace op

namespace mmc {

// Time-outs of the commands whose caller does not give one, in ms.
inline constexpr std::uint32_t TimeoutShort = 10'000;

Cdb TestUnitReady(std::uint32_t timeoutMs);
Cdb RezeroUnit();
Cdb RequestSense(std::uint8_t allocation);
// FmtData with format code 1: a 12-byte format list follows.
Cdb FormatUnit();
Cdb Inquiry();
// load true closes the tray (3), false opens it (2).
Cdb StartStopUnit(bool load);
Cdb PreventAllowMediumRemoval(bool prevent);
inline constexpr std::uint16_t FormatCapacitiesLength = 248;
Cdb ReadFormatCapacities();
Cdb ReadCapacity();
Cdb Read10(std::uint32_t lba, std::uint16_t blocks);
Cdb Write10(std::uint32_t lba, std::uint16_t blocks);
Cdb SynchronizeCache(bool immediate, std::uint32_t timeoutMs);
// allocation at most 255.
Cdb ReadTocPmaAtip(bool msf, std::uint8_t format, std::uint8_t trackOrSession, std::uint8_t allocation);
Cdb GetConfiguration(std::uint8_t rt, std::uint16_t startingFeature, std::uint16_t allocation);
inline constexpr std::uint16_t DiscInformationLength = 56;
Cdb ReadDiscInformation(std::uint16_t allocation = DiscInformationLength);
inline constexpr std::uint16_t TrackInformationLength = 40;
Cdb ReadTrackInformation(std::uint32_t track);
Cdb ReserveTrack(std::uint32_t blocks);
Cdb SendOpcInformation();
Cdb ModeSelect10(std::uint16_t length);
Cdb ModeSense10(std::uint8_t page, bool defaultValues, std::uint16_t allocation);
Cdb CloseTrackSession(bool immediate, std::uint8_t function, std::uint8_t track);
inline constexpr std::uint16_t BufferCapacityLength = 32;
Cdb ReadBufferCapacity();
Cdb Blank(std::uint8_t blankingType, bool immediate);
inline constexpr std::uint16_t PerformanceDescriptorLength = 28;
Cdb SetStreaming(std::uint16_t parameterLength = PerformanceDescriptorLength);
// Speeds in kB/s; 0 asks for the drive's maximum (FFFFh).
Cdb SetCdSpeed(std::uint16_t readKBs, std::uint16_t writeKBs);
Cdb SendDvdStructure(std::uint8_t format, std::uint16_t length);

}  // namespace mmc
}  // namespace disc
