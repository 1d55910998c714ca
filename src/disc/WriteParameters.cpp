// The Write Parameters mode page (05h) for the medium about to be written.

#include <vector>

#include "disc/MediaType.h"
#include "disc/ScsiDevice.h"

namespace disc {

bool TSCSIDevice::SetWriteParameters(bool testWrite, bool underrunProtection, int mediaType, bool finalize) {
  using namespace media;
  // DVD-RAM gets no Write Parameters page at all, so the call reports success at once without
  // sending anything to the drive.
  if (mediaType == DvdRam) return true;
  std::vector<std::uint8_t> answer(511);
  std::array<std::uint8_t, 54> page{};
  // The page starts from the drive's current values when MODE SENSE succeeds; otherwise it stays
  // all zeros. The copy is capped at 54 bytes and at what remains of the 511-byte answer after the
  // page's offset.
  if (ModeSense10(0x05, false, answer)) {
    const std::size_t at = ModePageOffset(answer, 0x05);
    std::copy_n(answer.begin() + at, std::min<std::size_t>(page.size(), answer.size() - at), page.begin());
  }
  page[0] = 0x05;  // the saveable bit is not sent back
  page[1] = 0x32;
  // Stores the packet size big-endian in bytes 10 to 13; for example, 16 becomes 00 00 00 10.
  auto setPacketSize = [&](std::uint32_t size) {
    page[10] = static_cast<std::uint8_t>(size >> 24);
    page[11] = static_cast<std::uint8_t>(size >> 16);
    page[12] = static_cast<std::uint8_t>(size >> 8);
    page[13] = static_cast<std::uint8_t>(size);
  };

  // Track-at-once, mode 1 data, unless the medium wants otherwise.
  page[2] = 0x01;
  page[3] = 0x04;
  page[4] = 0x08;
  page[5] = 0;
  setPacketSize(0);
  if (mediaType == DvdR) {
    page[2] = 0x60;
    page[3] = 0xE5;
    page[5] = 16;
    setPacketSize(16);
  } else if (mediaType == DvdPlusR || mediaType == DvdPlusRw) {
    page[2] = 0x22;
    page[3] |= 0xC0;
  }
  if (Quirks().lsV) page[2] |= 0x20;

  // Multi-session field: whether the disc takes another session.
  if (mediaType == DvdR || mediaType == DvdRwRestricted || mediaType == DvdRwSequential || mediaType == DvdPlusR) {
    page[3] |= 0xE0;
  } else if (!testWrite && !finalize) {
    page[3] |= 0xC0;
  } else if ((page[3] & 0xC0) == 0xC0) {
    page[3] &= 0x3F;
  }

  // The underrun bit (0x40 of byte 2) and the test-write bit (0x10) are set only when the drive
  // reports the capability and the caller asks for it. Otherwise they are cleared, including any
  // value copied from the drive.
  if (Can(cap::UnderrunProtection) && underrunProtection)
    page[2] |= 0x40;
  else
    page[2] &= ~0x40;
  if (Can(cap::TestWrite) && testWrite)
    page[2] |= 0x10;
  else
    page[2] &= ~0x10;

  // The per-medium choices below come last and override earlier bits. For DVD-RW, byte 2 ends as
  // exactly 0x20, and for DVD+R, byte 3 ends as 0xC4.
  page[6] = page[7] = page[8] = page[9] = 0;
  if (mediaType == DvdPlusR) {
    setPacketSize(16);
    page[3] = 0xC4;
    page[6] = 0;
  } else if (mediaType == DvdRwRestricted || mediaType == DvdRwSequential) {
    page[2] = 0x20;
    page[3] = 0xC5;
    page[5] = 16;
  } else if (mediaType == DvdPlusRDl) {
    page[2] = static_cast<std::uint8_t>((page[2] & 0xF0) | 0x22);
    page[3] = static_cast<std::uint8_t>(((page[3] & 0xF0) | 0x04) & ~0x20);
    if (finalize)
      page[3] |= 0xC0;
    else
      page[3] &= 0x3F;
    page[5] = page[6] = 0;
    setPacketSize(0);
  } else if (underrunProtection && page2ABuf_) {
    page[2] |= 0x40;
  }
  if (mediaType == DvdPlusRw) {
    page[3] = 0x04;
    page[5] = 16;
  }
  page[14] = 0x00;
  page[15] = 150;

  std::vector<std::uint8_t> list(8, 0);
  // The 8 zero bytes are the MODE SELECT(10) header. They are followed by page[1] + 2 = 0x32 + 2 =
  // 52 page bytes, so the last two bytes of the array are never sent.
  list.insert(list.end(), page.begin(), page.begin() + page[1] + 2);
  return ModeSelect10(list);
}

}  // namespace disc
