/*
 * Converts the fixed 46-byte central directory record to and from bytes. Every field is written
 * and read little-endian at a fixed offset, and Parse reads the same offsets Serialize writes, so
 * serialising a parsed record gives back the same 46 bytes. Neither side checks the signature or
 * any value; that is left to the caller.
 */
#include "archive/CentralRecord.h"

#include "archive/ByteOrder.h"

namespace archive {

std::array<std::uint8_t, TArcCentralRecord::Size> TArcCentralRecord::Serialize() const {
  // Value-initialised, so every byte is set before the fields are stored.
  std::array<std::uint8_t, Size> b{};
  le::Put32(&b[0], signature);
  le::Put16(&b[4], versionMadeBy);
  le::Put16(&b[6], versionNeeded);
  le::Put16(&b[8], flags);
  le::Put16(&b[10], method);
  le::Put16(&b[12], modTime);
  le::Put16(&b[14], modDate);
  le::Put32(&b[16], crc32);
  le::Put32(&b[20], compressedSize);
  le::Put32(&b[24], uncompressedSize);
  le::Put16(&b[28], nameLength);
  le::Put16(&b[30], extraLength);
  le::Put16(&b[32], commentLength);
  le::Put16(&b[34], diskNumberStart);
  le::Put16(&b[36], internalAttributes);
  le::Put32(&b[38], externalAttributes);
  le::Put32(&b[42], localHeaderOffset);
  return b;
}

// The span's static extent guarantees 46 bytes, so no offset here can run past the end.
TArcCentralRecord TArcCentralRecord::Parse(std::span<const std::uint8_t, Size> b) {
  TArcCentralRecord r;
  r.signature = le::Get32(&b[0]);
  r.versionMadeBy = le::Get16(&b[4]);
  r.versionNeeded = le::Get16(&b[6]);
  r.flags = le::Get16(&b[8]);
  r.method = le::Get16(&b[10]);
  r.modTime = le::Get16(&b[12]);
  r.modDate = le::Get16(&b[14]);
  r.crc32 = le::Get32(&b[16]);
  r.compressedSize = le::Get32(&b[20]);
  r.uncompressedSize = le::Get32(&b[24]);
  r.nameLength = le::Get16(&b[28]);
  r.extraLength = le::Get16(&b[30]);
  r.commentLength = le::Get16(&b[32]);
  r.diskNumberStart = le::Get16(&b[34]);
  r.internalAttributes = le::Get16(&b[36]);
  r.externalAttributes = le::Get32(&b[38]);
  r.localHeaderOffset = le::Get32(&b[42]);
  return r;
}

}  // namespace archive
