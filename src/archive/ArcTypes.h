#pragma once
// The archive engine's enumerations (member order is fixed: values are
// stored in archives and settings) and format constants.

#include <cstdint>

namespace archive {

enum TArcCompressionLevel { clNone, clFastest, clNormal, clMax };
enum TArcCompressionAlgorithm { caZLIB, caBZIP, caPPM };
enum TArcCryptoAlgorithm {
  caRijndael_128,
  caRijndael_256,
  caDES_Single,
  caDES_Triple,
  caBlowfish,
  caTwofish_128,
  caTwofish_256,
  caSquare
};
enum TArcSpanningMode { smNone, smSpanning, smSplitting };
enum TArcStorePathMode { spNoPath, spRelativePath, spFullPath, spFullPathWithDrive };
enum TArcOverwriteMode { omPrompt, omAlways, omNever, omIfNewer, omIfOlder };
enum TArcAction { aaRetry, aaIgnore, aaAbort };
enum TArcProcessOperation {
  poAdd,
  poMove,
  poDelete,
  poUpdate,
  poExtract,
  poTest,
  poRename,
  poChangeAttr,
  poChangeComment,
  poMakeSFX
};
enum TArcProgressPhase { ppStart, ppProcess, ppEnd };

// Crypto field of a data header for an entry that is not encrypted.
inline constexpr std::uint16_t NoCrypto = 0xFFFF;

// Compression method codes of the directory.
namespace method {
inline constexpr std::uint16_t Stored = 0;     // directory entry; ZIP mode: stored data
inline constexpr std::uint16_t Deflate = 8;    // ZIP mode only
inline constexpr std::uint16_t Deflate64 = 9;  // refused
inline constexpr std::uint16_t NativePPM = 252;
inline constexpr std::uint16_t NativeBzip2 = 253;
inline constexpr std::uint16_t NativeZlib = 254;
inline constexpr std::uint16_t NativeStored = 255;
}  // namespace method

}  // namespace archive
