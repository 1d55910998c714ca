#pragma once
// The fields the disc writer reads from the drives' answers, taken out of
// the answer bytes (big-endian) in one place.

#include <cstdint>
#include <optional>
#include <span>

namespace disc {

inline std::uint16_t Be16(std::span<const std::uint8_t> b, std::size_t at) {
  return at + 1 < b.size() ? static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]) : 0;
}
inline std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t(Be16(b, at)) << 16) | Be16(b, at + 2);
}

// READ BUFFER CAPACITY.
struct BufferCapacity {
  std::uint32_t size = 0, free = 0;
};
// A free figure of FFFFFFFFh is taken as the whole buffer.
BufferCapacity ParseBufferCapacity(std::span<const std::uint8_t> answer);

// READ CAPACITY.
struct Capacity {
  std::uint32_t lastLba = 0, blockLength = 0;
};
Capacity ParseCapacity(std::span<const std::uint8_t> answer);

// READ FORMAT CAPACITIES: the block count of the descriptor the writer
// trusts (the block length is taken as 2048).
std::uint32_t ChooseFormatCapacity(std::span<const std::uint8_t> answer);

// READ TRACK INFORMATION.
struct TrackInformation {
  std::uint32_t trackStart = 0, nextWritable = 0, freeBlocks = 0, fixedPacketSize = 0, trackSize = 0, lastRecorded = 0;
};
TrackInformation ParseTrackInformation(std::span<const std::uint8_t> answer);

// READ DISC INFORMATION.
struct DiscInformation {
  int discStatus = 0;        // 0 empty, 1 incomplete, 2 complete, 3 other
  int lastSessionState = 0;  // 0 empty, 1 incomplete, 3 complete
  bool erasable = false;
  int sessions = 0;
  int lastTrackInLastSession = 0;
};
DiscInformation ParseDiscInformation(std::span<const std::uint8_t> answer);

// Where a mode page starts in a MODE SENSE (10) answer: at 16 when byte 16
// holds the page code; else at 7 when byte 7 does and byte 8 does not; else
// at 8. Drives differ in the header they put before the page.
std::size_t ModePageOffset(std::span<const std::uint8_t> answer, std::uint8_t page);

}  // namespace disc
