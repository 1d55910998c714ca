#pragma once
// The archiver's linked compression level and mode, and what a mode means
// for an entry: its block size and its directory method code.

#include <cstdint>
#include <string_view>

#include "archive/ArcTypes.h"

namespace archive {

int ModeForLevel(TArcCompressionLevel level);
// Throws EArcException 5 for a mode outside 0..9.
TArcCompressionLevel LevelForMode(int mode, std::string_view component = {});
std::uint32_t BlockSizeForMode(int mode, std::string_view component = {});
// 255 for stored blocks (mode 0), else 254/253/252 by algorithm.
std::uint16_t NativeMethodFor(int mode, TArcCompressionAlgorithm algorithm);

// Setting either property sets the other.
class CompressionSettings {
 public:
  TArcCompressionLevel CompressionLevel() const { return level_; }
  int CompressionMode() const { return mode_; }
  void SetCompressionLevel(TArcCompressionLevel level);
  void SetCompressionMode(int mode, std::string_view component = {});

 private:
  TArcCompressionLevel level_ = clFastest;
  int mode_ = 1;
};

}  // namespace archive
