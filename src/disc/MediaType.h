#pragma once
// The media type code of a loaded disc, from the drive's MMC profile, and
// the families the upper parts of the disc writer sort media into.

#include <cstdint>

namespace disc {

namespace media {
inline constexpr int Unknown = 0;
inline constexpr int CdRom = 1;
inline constexpr int CdR = 2;
inline constexpr int CdRw = 3;
inline constexpr int DvdRom = 4;
inline constexpr int DvdR = 5;
inline constexpr int DvdRam = 6;
inline constexpr int DvdRw = 7;  // named, never produced
inline constexpr int DvdRwRestricted = 8;
inline constexpr int DvdRwSequential = 9;
inline constexpr int DvdPlusRw = 10;
inline constexpr int DvdPlusR = 11;
inline constexpr int DvdPlusRDl = 12;
inline constexpr int DdCdRom = 13;
inline constexpr int DdCdR = 14;
inline constexpr int DdCdRw = 15;
}  // namespace media

// "UNKNOWN", "CD-ROM", ... "DDCD-RW"; "UNKNOWN" for a code outside 0-15.
const char* MediaTypeName(int code);
// The code of a current profile; 0 for a profile not in the table.
int MediaTypeFromProfile(std::uint16_t profile);

inline bool IsCdMedia(int code) { return code < media::DvdRom; }
inline bool IsDvdMedia(int code) { return code >= media::DvdRom; }
inline bool IsOverwritable(int code) {
  return code == media::DvdRam || code == media::DvdRwRestricted || code == media::DvdRwSequential ||
         code == media::DvdPlusRw;
}

// The last code DetectMediaType found, for every device of the process.
int LastDetectedMediaType();
void SetLastDetectedMediaType(int code);

}  // namespace disc
