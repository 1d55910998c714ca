#pragma once
// Entry data of ZIP-mode archives, read only: stored (method 0) and raw
// deflate (method 8), optionally under the traditional PKWARE encryption
// with its 12-byte header. The engine never writes these.

#include <cstdint>
#include <string_view>

#include "archive/EntryIo.h"
#include "archive/Stream.h"

namespace archive {

// What the local header or directory says about the entry's data.
struct ZipEntryData {
  std::uint16_t method = 0;
  std::uint16_t flags = 0;    // bit 0 encrypted; bit 3 data descriptor
  std::uint16_t dosTime = 0;  // the check byte's source when bit 3 is set
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;  // the encryption header included
  std::uint64_t uncompressedSize = 0;

  bool Encrypted() const { return (flags & 1) != 0; }
};

// Decodes the entry's data from the archive's position into sink, streaming.
// Method 9 throws EArcException 55; another unknown method, damaged or
// truncated data, or (with verify) a size or CRC mismatch throws 8.
EntryReadResult ReadZipEntry(ArchiveStream& archive, const ZipEntryData& entry, const ByteWriter& sink,
                             const EntryReadOptions& options);

// Tests a password on the entry at the archive's position: the 12-byte
// encryption header's check byte, then the data itself (the whole of a stored
// entry against its CRC, the first mebibyte of a deflated one). Unencrypted
// entries open with any. The archive's position is left undefined.
bool CheckZipPassword(ArchiveStream& archive, const ZipEntryData& entry, std::string_view password);

}  // namespace archive
