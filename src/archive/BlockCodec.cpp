#include "archive/BlockCodec.h"

#include <bzlib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

#include "archive/EArcException.h"

namespace archive {
namespace {

constexpr int BadData = 8;

// Both libraries take 32-bit lengths; blocks are far smaller.
bool FitsUnsigned(std::size_t n) { return n <= std::numeric_limits<unsigned>::max(); }

// A decompressor must not be used by two threads at once: each thread that
// decodes blocks keeps one for its life.
libdeflate_decompressor& Decompressor() {
  struct Owned {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Owned() { libdeflate_free_decompressor(d); }
  };
  thread_local Owned owned;
  if (owned.d == nullptr) throw std::bad_alloc();
  return *owned.d;
}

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
      // Both lengths are known, so the whole block is decoded in one call,
      // several times faster than zlib's inflate. It succeeds only when the
      // stream ends with a good Adler-32 having made exactly expectedLength
      // bytes; bytes after the stream are ignored, as zlib ignores them.
      std::uint8_t none = 0;
      void* to = expectedLength > 0 ? out.data() : &none;
      if (libdeflate_zlib_decompress(&Decompressor(), stored.data(), stored.size(), to, expectedLength, nullptr) !=
          LIBDEFLATE_SUCCESS)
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
