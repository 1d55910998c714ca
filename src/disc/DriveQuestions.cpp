// The questions every upper part asks of the drive: what it can do and how
// fast, which medium is in it, whether it is ready, and the speeds to use.

#include <chrono>
#include <thread>
#include <vector>

#include "disc/MediaType.h"
#include "disc/ScsiDevice.h"

namespace disc {

namespace {

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// GET CONFIGURATION answers are read for one feature (RT 2) at a time.
constexpr std::size_t ConfigurationLength = 114;

}  // namespace

bool TSCSIDevice::ReadCapabilities() {
  // Capability bits and speeds are cleared first, so a failed read leaves nothing from an earlier
  // drive or disc.
  capabilities_ = 0;
  page2ABuf_ = false;
  DeviceMaxReadSpeed = DeviceMaxWriteSpeed = 0;

  std::vector<std::uint8_t> answer(255);
  // The page 2A read with the flag set fills the capability bits from bytes 2–4 through the table
  // below. Byte 4 bit 0x80 sets both the underrun bit and page2ABuf_.
  const bool defaultsRead = ModeSense10(0x2A, true, answer);
  if (defaultsRead) {
    const std::size_t at = ModePageOffset(answer, 0x2A);
    std::span<const std::uint8_t> page(answer.data() + at, answer.size() - at);
    struct Bit {
      int byte, mask;
      std::uint32_t capability;
    };
    constexpr Bit bits[] = {
        {2, 0x01, cap::ReadCdR},    {2, 0x02, cap::ReadCdRw},    {2, 0x04, cap::ReadMethod2},
        {2, 0x08, cap::ReadDvdRom}, {2, 0x10, cap::ReadDvdR},    {2, 0x20, cap::ReadDvdRam},
        {3, 0x01, cap::WriteCdR},   {3, 0x02, cap::WriteCdRw},   {3, 0x04, cap::TestWrite},
        {3, 0x10, cap::WriteDvdR},  {3, 0x20, cap::WriteDvdRam}, {4, 0x80, cap::UnderrunProtection}};
    for (const auto& b : bits)
      if (page[b.byte] & b.mask) capabilities_ |= b.capability;
    page2ABuf_ = (page[4] & 0x80) != 0;
    DeviceMaxWriteSpeed = Be16(page, 18);
    // A drive that writes DVD-RAM but reports a write speed of 0 gets 1 instead.
    if (DeviceMaxWriteSpeed == 0 && Can(cap::WriteDvdRam)) DeviceMaxWriteSpeed = 1;
    DeviceMaxReadSpeed = Be16(page, 8);
  }
  std::vector<std::uint8_t> page30(255);
  // Page 30 counts as underrun protection when its code 0x30 appears at byte 16, 8 or 7; the drive
  // quirk grants the same bit.
  if (ModeSense10(0x30, false, page30) && (page30[16] == 0x30 || page30[8] == 0x30 || page30[7] == 0x30))
    capabilities_ |= cap::UnderrunProtection;
  if (quirks_.underrunProtected) capabilities_ |= cap::UnderrunProtection;

  struct Feature {
    std::uint16_t code;
    std::uint32_t reads, writes;
  };
  constexpr Feature features[] = {
      {0x2A, cap::ReadDvdPlusRw | cap::ReadDvdPlusR, cap::WriteDvdPlusRw | cap::WriteDvdPlusR},
      {0x3B, cap::ReadDvdPlusRDl, cap::WriteDvdPlusRDl},
      {0x2F, cap::ReadDvdR, cap::WriteDvdR}};
  for (const auto& f : features) {
    std::vector<std::uint8_t> config(ConfigurationLength);
    // Each feature is asked alone and counts only when bytes 8–9 carry the code asked for. Read
    // bits follow from the feature's presence, and write bits only when byte 12 is 1.
    if (!GetConfiguration(2, f.code, config) || Be16(config, 8) != f.code) continue;
    capabilities_ |= f.reads;
    if (config[12] == 1) capabilities_ |= f.writes;
  }

  if (!defaultsRead) DeviceMaxReadSpeed = DeviceMaxWriteSpeed = 0;
  std::vector<std::uint8_t> current(128);
  // A failure here returns false, but the capability bits already found stay set and page2A_ keeps
  // its earlier values.
  if (!ModeSense10(0x2A, false, current)) return false;
  const std::size_t at = ModePageOffset(current, 0x2A);
  std::span<const std::uint8_t> page(current.data() + at, current.size() - at);
  page2A_.maxRead = Be16(page, 8);
  page2A_.currentRead = Be16(page, 14);
  page2A_.maxWrite = Be16(page, 18);
  page2A_.currentWrite = Be16(page, 20);
  // A drive that reports no write speed writes at DVD 1x.
  if (page2A_.maxWrite == 0) page2A_.maxWrite = 1385;
  if (page2A_.currentWrite == 0) page2A_.currentWrite = 1385;
  // The two reads of page 2A are merged by keeping the larger maximum.
  DeviceMaxReadSpeed = std::max(DeviceMaxReadSpeed, page2A_.maxRead);
  DeviceMaxWriteSpeed = std::max(DeviceMaxWriteSpeed, page2A_.maxWrite);
  return true;
}

int TSCSIDevice::DetectMediaType() {
  // The current profile, the ATIP, the disc information and plain readiness are tried in that
  // order, and the first that yields a type wins. Unknown is stored when none does.
  int code = media::Unknown;
  std::vector<std::uint8_t> config(ConfigurationLength);
  if (GetConfiguration(2, 0, config)) code = MediaTypeFromProfile(Be16(config, 6));
  if (code == media::Unknown) {
    std::vector<std::uint8_t> atip(26);
    if (ReadTocPmaAtip(true, 4, 0, atip)) {
      // In ATIP byte 6, bit 0x80 clear means CD-ROM; when it is set, bit 0x40 picks CD-RW over
      // CD-R.
      if (!(atip[6] & 0x80))
        code = media::CdRom;
      else
        code = (atip[6] & 0x40) ? media::CdRw : media::CdR;
    }
  }
  if (code == media::Unknown) {
    DiscInformation info;
    if (ReadDiscInformation(info)) code = info.erasable ? media::CdRw : media::CdR;
  }
  // A ready drive whose disc gave no other answer is taken as holding a CD-ROM.
  if (code == media::Unknown && TestUnitReady(5000)) code = media::CdRom;
  SetLastDetectedMediaType(code);
  return code;
}

bool TSCSIDevice::WaitUntilReady(int totalMs, int pollMs) {
  int left = totalMs;
  // Every wait counts against the total; false once it is spent.
  auto wait = [&](int ms) {
    // The sleep happens before it is deducted, so the total can be overrun by up to one poll.
    Sleep(ms);
    left -= ms;
    return left > 0;
  };
  constexpr std::uint8_t NotReady = 0x04;
  if (quirks_.slowReady || ProcessSlowReady()) {
    do {
      if (!wait(1500)) return false;
      TestUnitReady(5000);
    } while (LastAsc() == NotReady);
  }
  const bool dvdRam = LastDetectedMediaType() == media::DvdRam;
  // Except on DVD-RAM, READ DISC INFORMATION is polled while the drive is not ready, and a passing
  // readiness test then ends the wait.
  if (!dvdRam) {
    DiscInformation info;
    ReadDiscInformation(info);
    while (LastAsc() == NotReady) {
      if (!wait(pollMs)) return false;
      ReadDiscInformation(info);
    }
    if (TestUnitReady(5000)) return true;
  }
  TestUnitReady(5000);
  while (LastAsc() == NotReady) {
    if (!wait(pollMs)) return false;
    TestUnitReady(5000);
  }
  for (;;) {
    std::array<std::uint8_t, 40> sense{};
    const bool answered = RequestSense(sense);
    // Byte 12 is the additional sense code in fixed-format sense data. A zero code with a first
    // byte other than F0h ends the wait as ready.
    if (answered && sense[0] != 0xF0 && sense[12] == 0) return true;
    if (!wait(pollMs)) return false;
  }
}

bool TSCSIDevice::SetSpeeds(std::uint16_t readKBs, std::uint16_t writeKBs) { return SetCdSpeed(readKBs, writeKBs); }

void TSCSIDevice::SetWriteSpeed(std::uint16_t kbs) {
  writeSpeed_ = kbs;
  // The stored read speed is sent along with the new write speed, because one call sets both.
  SetSpeeds(ReadSpeed, kbs);
}

}  // namespace disc
