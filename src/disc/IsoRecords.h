#pragma once
// Sizes and byte orders of the records the image is made of, shared by the
// layout, the rendering and the import.

#include <cstdint>

#include "disc/IsoImage.h"

namespace disc {

// "." and ".." open every directory extent.
constexpr std::uint32_t DotRecordsSize = 2 * 34;

// A directory record of an identifier of n bytes: 33 fixed bytes, the
// identifier, and a pad byte that keeps the length even.
constexpr std::uint32_t RecordLength(std::uint32_t n) { return 33 + n + (n % 2 == 0 ? 1 : 0); }

inline std::uint32_t IsoIdentifierLength(const IsoEntry& e) {
  return std::uint32_t(e.shortName.size() + (e.IsFolder() ? 0 : 2));
}
inline std::uint32_t JolietIdentifierLength(const IsoEntry& e) {
  return std::uint32_t(2 * (e.jolietName.size() + (e.IsFolder() ? 0 : 2)));
}

inline void PutLe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
inline void PutBe16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 8);
  p[1] = std::uint8_t(v);
}
inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline void PutBe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * (3 - i)));
}
inline void PutBoth16(std::uint8_t* p, std::uint32_t v) {
  PutLe16(p, v);
  PutBe16(p + 2, v);
}
inline void PutBoth32(std::uint8_t* p, std::uint32_t v) {
  PutLe32(p, v);
  PutBe32(p + 4, v);
}
inline std::uint32_t GetLe32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace disc
