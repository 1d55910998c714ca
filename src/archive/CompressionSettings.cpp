/*
 * Maps between the four compression levels and modes 0..9, and from a mode to a block size and a
 * native method code. CompressionSettings keeps level_ and mode_ in step. Setting a level stores
 * its mode, and setting a mode stores the level that covers it.
 */
#include "archive/CompressionSettings.h"

#include "archive/EArcException.h"

namespace archive {
namespace {

void CheckMode(int mode, std::string_view component) {
  if (mode < 0 || mode > 9) throw EArcException(5, component);
}

}  // namespace

int ModeForLevel(TArcCompressionLevel level) {
  switch (level) {
    case clNone:
      return 0;
    case clFastest:
      return 1;
    case clNormal:
      return 6;
    case clMax:
      return 9;
  }
  // Reached only for a value outside the enum, which falls back to mode 1.
  return 1;
}

TArcCompressionLevel LevelForMode(int mode, std::string_view component) {
  CheckMode(mode, component);
  if (mode == 0) return clNone;
  // Modes 1-3 are clFastest, 4-6 clNormal and 7-9 clMax. Example: mode 5 gives clNormal, and
  // ModeForLevel(clNormal) gives 6 back, not 5.
  if (mode <= 3) return clFastest;
  if (mode <= 6) return clNormal;
  return clMax;
}

std::uint32_t BlockSizeForMode(int mode, std::string_view component) {
  CheckMode(mode, component);
  // Mode 0 falls through to 1048576 together with modes 4-6.
  if (mode >= 1 && mode <= 3) return 524288;
  if (mode >= 7) return 1572864;
  return 1048576;
}

std::uint16_t NativeMethodFor(int mode, TArcCompressionAlgorithm algorithm) {
  if (mode == 0) return method::NativeStored;
  switch (algorithm) {
    case caZLIB:
      return method::NativeZlib;
    case caBZIP:
      return method::NativeBzip2;
    case caPPM:
      return method::NativePPM;
  }
  return method::NativeZlib;
}

void CompressionSettings::SetCompressionLevel(TArcCompressionLevel level) {
  level_ = level;
  mode_ = ModeForLevel(level);
}

// LevelForMode throws before either field is written, so a mode outside 0..9 leaves both
// unchanged.
void CompressionSettings::SetCompressionMode(int mode, std::string_view component) {
  level_ = LevelForMode(mode, component);
  mode_ = mode;
}

}  // namespace archive
