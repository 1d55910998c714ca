#include "archive/Crc32.h"

#include <zlib.h>

#include <algorithm>

namespace archive {

void Crc32::Update(const void* data, std::size_t size) {
  const auto* p = static_cast<const Bytef*>(data);
  // zlib takes 32-bit lengths.
  while (size > 0) {
    auto n = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
    value_ = static_cast<std::uint32_t>(crc32(value_, p, n));
    p += n;
    size -= n;
  }
}

std::uint32_t Crc32::Of(std::span<const std::uint8_t> bytes) {
  Crc32 crc;
  crc.Update(bytes);
  return crc.Value();
}

std::uint32_t Crc32::Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
  return static_cast<std::uint32_t>(crc32_combine(first, second, static_cast<z_off_t>(secondLength)));
}

}  // namespace archive
