/*
 * Decodes drive answers into the structs of MmcAnswers.h; Be16/Be32 and the size checks make any
 * byte past a short answer read as 0.
 */
#include "disc/MmcAnswers.h"

namespace disc {

BufferCapacity ParseBufferCapacity(std::span<const std::uint8_t> answer) {
  BufferCapacity c{Be32(answer, 4), Be32(answer, 8)};
  if (c.free == 0xFFFFFFFF) c.free = c.size;
  return c;
}

Capacity ParseCapacity(std::span<const std::uint8_t> answer) { return {Be32(answer, 0), Be32(answer, 4)}; }

std::uint32_t ChooseFormatCapacity(std::span<const std::uint8_t> answer) {
  // A header of 4 bytes, the current/maximum descriptor, then the
  // formattable descriptors, 8 bytes each.
  auto blocks = [&](std::size_t d) { return Be32(answer, 4 + 8 * d); };
  auto tail = [&](std::size_t d) { return Be32(answer, 8 + 8 * d); };
  // Byte 3 is the list length; e.g. 24 means three descriptors.
  const std::size_t listLength = answer.size() > 3 ? answer[3] : 0;
  const std::size_t descriptors = listLength / 8;
  constexpr std::uint32_t Block2048 = 0x00000800, FormatType26 = 0x98000000;
  // A trailing word holds a type byte and a 3-byte block length, so 800h matches only a 2048-byte
  // length with a zero type byte.
  if (descriptors >= 1 && tail(0) == Block2048) return blocks(0);
  if (descriptors >= 2 && (tail(1) == Block2048 || tail(1) == FormatType26)) return blocks(1);
  if (descriptors >= 3 && tail(2) == Block2048) return blocks(2);
  // No match, or no descriptors at all, falls back to the first count.
  return blocks(0);
}

TrackInformation ParseTrackInformation(std::span<const std::uint8_t> answer) {
  return {Be32(answer, 8), Be32(answer, 12), Be32(answer, 16), Be32(answer, 20), Be32(answer, 24), Be32(answer, 28)};
}

DiscInformation ParseDiscInformation(std::span<const std::uint8_t> answer) {
  DiscInformation d;
  const std::uint8_t b2 = answer.size() > 2 ? answer[2] : 0;
  // E.g. byte 2 = 1Eh gives status 2, session state 3 and erasable true.
  d.discStatus = b2 & 3;
  d.lastSessionState = (b2 >> 2) & 3;
  d.erasable = (b2 & 0x10) != 0;
  d.sessions = answer.size() > 4 ? answer[4] : 0;
  d.lastTrackInLastSession = answer.size() > 6 ? answer[6] : 0;
  return d;
}

std::size_t ModePageOffset(std::span<const std::uint8_t> answer, std::uint8_t page) {
  // Bytes past the end give -1, which no page code equals.
  auto at = [&](std::size_t i) { return i < answer.size() ? (answer[i] & 0x3F) : -1; };
  if (at(16) == page) return 16;
  if (at(8) != page && at(7) == page) return 7;
  return 8;
}

}  // namespace disc
