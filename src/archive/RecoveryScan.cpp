#include "archive/RecoveryScan.h"

#include <algorithm>

#include "archive/ByteOrder.h"
#include "archive/EArcException.h"
#include "archive/LocalHeader.h"
#include "archive/NameCipher.h"
#include "archive/SignatureScanner.h"
#include "archive/Stream.h"

namespace archive {
namespace {

constexpr std::uint16_t MaxExtraLength = 260;
constexpr std::size_t DataDescriptorSize = 16;

// Our local Zip64 block: uncompressed size, then compressed size.
void TakeLocalZip64(ArchiveStream& stream, std::uint64_t extraStart, std::uint16_t extraLength, TDirItem& item) {
  Zip64Markers markers;
  markers.uncompressedSize = item.uncompressedSize == Marker32;
  markers.compressedSize = item.compressedSize == Marker32;
  if (!markers.uncompressedSize && !markers.compressedSize) return;
  std::vector<std::uint8_t> extra(extraLength);
  stream.Seek(extraStart);
  extra.resize(stream.Read(extra.data(), extra.size()));
  for (const auto& block : ParseExtraField(extra)) {
    if (block.tag != Zip64Tag) continue;
    // The local block always carries both sizes, whichever is marked.
    Zip64Values v = ParseZip64BlockData(block.data, {true, true, false, false});
    if (markers.uncompressedSize && v.uncompressedSize) item.uncompressedSize = *v.uncompressedSize;
    if (markers.compressedSize && v.compressedSize) item.compressedSize = *v.compressedSize;
    item.zip64 = true;
    return;
  }
}

}  // namespace

TArcDirArray RecoverDirectory(ArchiveStream& stream, ArcMode engineMode) {
  const std::uint64_t size = stream.Size();
  SignatureScanner headers(stream, SignaturesOf(engineMode).local);
  SignatureScanner descriptors(stream, sig::DataDescriptor);

  TArcDirArray items;
  auto match = headers.Next(0);
  if (!match) throw EArcException(35);
  for (; match; match = headers.Next(*match + 4)) {
    const std::uint64_t at = *match;
    std::array<std::uint8_t, TArcLocalHeader::Size> bytes;
    if (size - at < bytes.size() || !headers.Peek(at, bytes.data(), bytes.size())) break;
    const TArcLocalHeader h = TArcLocalHeader::Parse(bytes);
    if (h.compressedSize >= size || h.extraLength > MaxExtraLength) continue;
    const std::uint64_t nameStart = at + bytes.size();
    if (size - nameStart < h.nameLength) continue;

    TDirItem item;
    item.signature = h.signature;
    item.versionMadeBy = h.versionNeeded;
    item.versionNeeded = h.versionNeeded;
    item.flags = h.flags;
    item.method = h.method;
    item.modTime = h.modTime;
    item.modDate = h.modDate;
    item.crc32 = h.crc32;
    item.compressedSize = h.compressedSize;
    item.uncompressedSize = h.uncompressedSize;
    item.localHeaderOffset = at;
    const bool descriptor = (h.flags & FlagDataDescriptor) != 0;
    item.externalAttributes = h.uncompressedSize != 0 || descriptor ? AttrArchive : AttrDirectory;

    item.name.resize(std::min<std::size_t>(h.nameLength, MaxScannedNameLength));
    if (!headers.Peek(nameStart, item.name.data(), item.name.size())) continue;
    if (NameIsEnciphered(engineMode, h.versionNeeded, h.flags)) DecipherName(item.name);
    std::replace(item.name.begin(), item.name.end(), '\\', '/');
    // An empty file is a file: only a name ending in "/" is a folder, or an
    // empty file in a cut-short archive would come back as a folder.
    if (item.IsDirectory() && (item.name.empty() || item.name.back() != '/')) item.externalAttributes = AttrArchive;

    // An entry too large for the header's fields has its sizes in the local
    // Zip64 block; without them its data could not be found again.
    TakeLocalZip64(stream, nameStart + h.nameLength, h.extraLength, item);

    if (descriptor) {
      auto d = descriptors.Next(at);
      if (d && size - *d >= DataDescriptorSize) {
        std::array<std::uint8_t, DataDescriptorSize> dd;
        if (descriptors.Peek(*d, dd.data(), dd.size())) {
          item.crc32 = le::Get32(&dd[4]);
          item.compressedSize = le::Get32(&dd[8]);
          item.uncompressedSize = le::Get32(&dd[12]);
        }
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace archive
