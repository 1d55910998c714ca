#pragma once
// Multi-byte fields in a fixed byte order, whatever the machine's: archive
// records are little-endian, SCSI commands and their answers big-endian,
// and ISO 9660 stores many numbers twice, little-endian then big-endian,
// so readers of either kind find theirs.

#include <cstdint>

namespace platform {

namespace le {

constexpr void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

constexpr void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

constexpr void Put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

constexpr std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

constexpr std::uint32_t Get32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

constexpr std::uint64_t Get64(const std::uint8_t* p) {
  return std::uint64_t(Get32(p)) | (std::uint64_t(Get32(p + 4)) << 32);
}

}  // namespace le

namespace be {

constexpr void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v >> 8);
  p[1] = std::uint8_t(v);
}

constexpr void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * (3 - i)));
}

constexpr void Put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(v >> (8 * (7 - i)));
}

constexpr std::uint16_t Get16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }

constexpr std::uint32_t Get32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

constexpr std::uint64_t Get64(const std::uint8_t* p) {
  return (std::uint64_t(Get32(p)) << 32) | std::uint64_t(Get32(p + 4));
}

}  // namespace be

// Both byte orders: the little-endian copy, then the big-endian one (4
// bytes for a 16-bit number, 8 for a 32-bit one).
namespace both {

// The two copies as read. They differ only in a damaged or badly made
// image, which the reader decides how to take.
template <typename T>
struct Pair {
  T little = 0;
  T big = 0;
  constexpr bool Agree() const { return little == big; }
};

constexpr void Put16(std::uint8_t* p, std::uint16_t v) {
  le::Put16(p, v);
  be::Put16(p + 2, v);
}

constexpr void Put32(std::uint8_t* p, std::uint32_t v) {
  le::Put32(p, v);
  be::Put32(p + 4, v);
}

constexpr Pair<std::uint16_t> Get16(const std::uint8_t* p) { return {le::Get16(p), be::Get16(p + 2)}; }
constexpr Pair<std::uint32_t> Get32(const std::uint8_t* p) { return {le::Get32(p), be::Get32(p + 4)}; }

}  // namespace both

}  // namespace platform
