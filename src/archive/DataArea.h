#pragma once
// An entry's native data area: the data header, then for each block a
// 4-byte length and the stored block. Blocks are independent, so they are
// compressed/enciphered (or deciphered/decompressed) on all cores, and the
// result is byte for byte what one thread would make.

#include <cstdint>
#include <optional>
#include <string_view>

#include "archive/DataHeader.h"
#include "archive/EntryIo.h"
#include "archive/Stream.h"

namespace archive {

struct DataAreaWriteOptions {
  std::string_view password;  // opens the cipher the header names
  BlockProgress progress;
  unsigned threads = 0;  // 0: one worker per core; 1: all on the caller's thread
  std::string_view component;
};

struct DataAreaWriteResult {
  EntryStatus status = EntryStatus::Ok;
  std::uint64_t packedSize = 0;  // header included: the entry's compressed size
  std::uint64_t uncompressedSize = 0;
  std::uint32_t crc = 0;
  std::uint32_t blockCount = 0;
};

// Writes header (made by MakeDataHeader) and blocks at the archive's
// position, reading exactly sourceLength bytes, one block at a time; then
// rewrites the header with the totals and leaves the position at the end.
// The entry is good only with status Ok. Throws EArcException 8 when the
// header asks for a codec or cipher the engine cannot run; stream errors
// pass through.
DataAreaWriteResult WriteDataArea(ArchiveStream& archive, TArcDataHeader header, std::uint64_t sourceLength,
                                  const ByteReader& source, const DataAreaWriteOptions& options = {});

struct DataAreaReadOptions : EntryReadOptions {
  // The directory's size (its 64-bit value under Zip64) and CRC; without
  // them the header's are used.
  std::optional<std::uint64_t> uncompressedSize;
  std::optional<std::uint32_t> crc;
  unsigned threads = 0;
};

// Reads the 50-byte header; EArcException 8 when it is not all there.
TArcDataHeader ReadDataHeader(ArchiveStream& archive, std::string_view component = {});

// Decodes a data area from the archive's position into sink. A block that
// cannot be read or decoded, or (with verify) a size or CRC mismatch, throws
// EArcException 8; a wrong password that the user gives up on returns
// Skipped having written nothing.
EntryReadResult ReadDataArea(ArchiveStream& archive, const ByteWriter& sink, const DataAreaReadOptions& options);

// The uncompressed size a header stands for when only its low 32 bits are
// known: the one value with those bits that its block count allows.
std::uint64_t UncompressedSizeFromHeader(const TArcDataHeader& header);

}  // namespace archive
