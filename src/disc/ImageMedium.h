#pragma once
// What the disc image needs of the disc it is made for: the kind of medium,
// where the new session may start, and the sectors of earlier sessions.
// The drive layer answers these with its commands; tests answer them from
// an image file.

#include <cstdint>
#include <optional>

namespace disc {

// Media type codes of a loaded disc, as the drive layer reports them.
enum MediaCode : int {
  mcUnknown = 0,
  mcCdRom = 1,
  mcCdR = 2,
  mcCdRw = 3,
  mcDvdRom = 4,
  mcDvdR = 5,
  mcDvdRam = 6,
  mcDvdRwRestricted = 8,
  mcDvdRwSequential = 9,
  mcDvdPlusRw = 10,
  mcDvdPlusR = 11,
  mcDvdPlusRDl = 12,
};

struct SessionTrack {
  std::uint32_t start = 0;         // first LBA of the track
  std::uint32_t nextWritable = 0;  // next writable address; 0 when the track has none
};

class ImageMedium {
 public:
  virtual ~ImageMedium() = default;
  // Detects the loaded medium; mcUnknown when there is none.
  virtual int MediaType() = 0;
  // Number of complete sessions (READ DISC INFORMATION); nullopt when the
  // drive cannot tell.
  virtual std::optional<int> CompleteSessions() = 0;
  // READ TRACK INFORMATION of one track (one track per session).
  virtual std::optional<SessionTrack> TrackInfo(int track) = 0;
  // Reads count 2048-byte sectors from lba into buffer; false when the drive
  // cannot.
  virtual bool ReadSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* buffer) = 0;
  // Called before the session start is looked up: the drive is waited for
  // and told how the session will be written, so it reports the address the
  // write will use.
  virtual void PrepareAddressLookup() {}
};

}  // namespace disc
