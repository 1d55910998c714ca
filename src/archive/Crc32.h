#pragma once
// CRC-32 as ZIP and zlib define it (reflected, start 0xFFFFFFFF, result
// complemented), fed piece by piece; Value() is always the finished CRC.

#include <cstddef>
#include <cstdint>
#include <span>

namespace archive {

class Crc32 {
 public:
  void Update(const void* data, std::size_t size);
  void Update(std::span<const std::uint8_t> bytes) { Update(bytes.data(), bytes.size()); }
  std::uint32_t Value() const { return value_; }

  static std::uint32_t Of(std::span<const std::uint8_t> bytes);
  // The CRC of A followed by B, from CRC(A), CRC(B) and B's length: lets
  // blocks be summed on different threads and joined in order.
  static std::uint32_t Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);

 private:
  std::uint32_t value_ = 0;
};

}  // namespace archive
