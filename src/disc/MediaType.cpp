/*
 * Turns a drive's current MMC profile number into a media code of MediaType.h, gives each code a
 * display name, and keeps one process-wide last-detected code. The name table is indexed by code,
 * so its order must follow the media constants.
 */
#include "disc/MediaType.h"

#include <atomic>

namespace disc {
namespace {

// Sixteen names for codes 0-15; codes 7, 8 and 9 all show as "DVD-RW".
constexpr const char* Names[] = {"UNKNOWN", "CD-ROM", "CD-R",   "CD-RW", "DVD-ROM",  "DVD-R",    "DVD-RAM", "DVD-RW",
                                 "DVD-RW",  "DVD-RW", "DVD+RW", "DVD+R", "DVD+R DL", "DDCD-ROM", "DDCD-R",  "DDCD-RW"};

// Atomic, so any thread may read or replace it; it reads Unknown until first set.
std::atomic<int> lastDetected{media::Unknown};

}  // namespace

const char* MediaTypeName(int code) { return code >= 0 && code < 16 ? Names[code] : Names[0]; }

int MediaTypeFromProfile(std::uint16_t profile) {
  switch (profile) {
    case 0x08:
      return media::CdRom;
    case 0x09:
      return media::CdR;
    case 0x0A:
      return media::CdRw;
    case 0x10:
      return media::DvdRom;
    case 0x11:
      return media::DvdR;
    case 0x12:
      return media::DvdRam;
    case 0x13:
      return media::DvdRwRestricted;
    case 0x14:
      return media::DvdRwSequential;
    case 0x1A:
      return media::DvdPlusRw;
    case 0x1B:
      return media::DvdPlusR;
    case 0x2B:
      return media::DvdPlusRDl;
    case 0x20:
      return media::DdCdRom;
    case 0x21:
      return media::DdCdR;
    case 0x22:
      return media::DdCdRw;
    default:
      return media::Unknown;
  }
}

int LastDetectedMediaType() { return lastDetected.load(); }
void SetLastDetectedMediaType(int code) { lastDetected.store(code); }

}  // namespace disc
