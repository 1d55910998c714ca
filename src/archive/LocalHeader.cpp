/*
 * Packs the local header's fields little-endian at fixed offsets into its 30 bytes and reads them
 * back from the same offsets, so Parse of Serialize gives the same header.
 */
#include "archive/LocalHeader.h"

#include "archive/ByteOrder.h"

namespace archive {

std::array<std::uint8_t, TArcLocalHeader::Size> TArcLocalHeader::Serialize() const {
  std::array<std::uint8_t, Size> b{};
  le::Put32(&b[0], signature);
  le::Put16(&b[4], versionNeeded);
  le::Put16(&b[6], flags);
  le::Put16(&b[8], method);
  le::Put16(&b[10], modTime);
  le::Put16(&b[12], modDate);
  le::Put32(&b[14], crc32);
  // The sizes are 32-bit here; a larger value has to be marked by the caller and carried in a
  // Zip64 block.
  le::Put32(&b[18], compressedSize);
  le::Put32(&b[22], uncompressedSize);
  le::Put16(&b[26], nameLength);
  le::Put16(&b[28], extraLength);
  return b;
}

TArcLocalHeader TArcLocalHeader::Parse(std::span<const std::uint8_t, Size> b) {
  TArcLocalHeader h;
  h.signature = le::Get32(&b[0]);
  h.versionNeeded = le::Get16(&b[4]);
  h.flags = le::Get16(&b[6]);
  h.method = le::Get16(&b[8]);
  h.modTime = le::Get16(&b[10]);
  h.modDate = le::Get16(&b[12]);
  h.crc32 = le::Get32(&b[14]);
  h.compressedSize = le::Get32(&b[18]);
  h.uncompressedSize = le::Get32(&b[22]);
  h.nameLength = le::Get16(&b[26]);
  h.extraLength = le::Get16(&b[28]);
  return h;
}

}  // namespace archive
