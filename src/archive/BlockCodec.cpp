#include "archive/BlockCodec.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "archive/EArcException.h"

namespace archive {
namespace {

constexpr int BadData = 8;

// Both libraries take 32-bit lengths; blocks are far smaller.
bool FitsUnsigned(std::size_t n) { return n <= std::numeric_limits<unsigned>::max(); }

}  // namespace

void CompressBlock(TArcCompressionAlgorithm algorithm, int mode, std::span<const std::uint8_t> input,
                   std::vector<std::uint8_t>& out, std::string_view component) {
  if (mode < 1 || mode > 9 || !FitsUnsigned(input.size())) throw EArcException(BadData, component);
  switch (algorithm) {
    case caZLIB: {
      uLongf length = compressBound(static_cast<uLong>(input.size()));
      out.resize(length);
      if (compress2(out.data(), &length, input.data(), static_cast<uLong>(input.size()), mode) != Z_OK)
        throw EArcException(BadData, component);
      out.resize(length);
      return;
    }
    case caBZIP: {
      // bzip2's documented worst case: 1% plus 600 bytes.
      auto length = static_cast<unsigned>(input.size() + input.size() / 100 + 601);
      out.resize(length);
      int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length,
                                        const_cast<char*>(reinterpret_cast<const char*>(input.data())),
                                        static_cast<unsigned>(input.size()), mode, 0, 0);
      if (rc != BZ_OK) throw EArcException(BadData, component);
      out.resize(length);
      return;
    }
    default:
      throw EArcException(BadData, component);
  }
}

void DecompressBlock(TArcCompressionAlgorithm algorithm, std::span<const std::uint8_t> stored,
                     std::size_t expectedLength, std::vector<std::uint8_t>& out, std::string_view component) {
  if (!FitsUnsigned(stored.size()) || !FitsUnsigned(expectedLength)) throw EArcException(BadData, component);
  out.resize(expectedLength);
  switch (algorithm) {
    case caZLIB: {
      uLongf length = static_cast<uLongf>(expectedLength);
      uLong used = static_cast<uLong>(stored.size());
      // Z_OK only when the stream ended with a good Adler-32 inside the buffer.
      if (uncompress2(out.data(), &length, stored.data(), &used) != Z_OK || length != expectedLength)
        throw EArcException(BadData, component);
      return;
    }
    case caBZIP: {
      auto length = static_cast<unsigned>(expectedLength);
      int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &length,
                                          const_cast<char*>(reinterpret_cast<const char*>(stored.data())),
                                          static_cast<unsigned>(stored.size()), 0, 0);
      if (rc != BZ_OK || length != expectedLength) throw EArcException(BadData, component);
      return;
    }
    default:
      throw EArcException(BadData, component);
  }
}

std::size_t MaxStoredBlockLength(std::size_t length) {
  std::size_t zlibBound = compressBound(static_cast<uLong>(length));
  std::size_t bzip2Bound = length + length / 100 + 601;
  return std::max(zlibBound, bzip2Bound);
}

}  // namespace archive
