#include "archive/Crc32.h"

#include <libdeflate.h>
#include <zlib.h>

namespace archive {

// libdeflate's CRC-32 is the same sum, several times faster on processors
// with carry-less multiplication; every block is summed once each way.
void Crc32::Update(const void* data, std::size_t size) {
  if (size > 0) value_ = libdeflate_crc32(value_, data, size);
}

std::uint32_t Crc32::Of(std::span<const std::uint8_t> bytes) {
  Crc32 crc;
  crc.Update(bytes);
  return crc.Value();
}

std::uint32_t Crc32::Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
  // The sum is linear in first: nothing to shift when it is 0, as it is
  // for every entry's first block.
  if (first == 0) return second;
  return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondLength)));
}

}  // namespace archive
