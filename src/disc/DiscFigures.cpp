// What the loaded disc holds: its status, sessions and the used, free and
// total blocks, each as the drives of every medium family answer it; and
// the disc as the image sees it for a new session.

#include <cstring>

#include "disc/DiscBurner.h"
#include "disc/MediaType.h"

namespace disc {
namespace {
constexpr std::uint32_t None = 0xFFFFFFFFu;
}

// A ready drive answers at once. Otherwise, unless the sense says there is no medium, one bounded
// wait is spent and a second readiness test decides. With a 3000 ms budget and 5000 ms polls, the
// first poll already spends the budget (3000 − 5000 < 0).
bool TDiscBurner::DiscReady() {
  if (TestUnitReady(5000)) return true;
  // No disc at all (ASC 3Ah) does not come by waiting.
  if (LastAsc() == 0x3A) return false;
  WaitUntilReady(3000, 5000);
  return TestUnitReady(5000);
}

int TDiscBurner::DiscStatus() {
  DiscInformation info;
  // -1 means the disc information could not be read, which keeps it apart from any status the
  // drive reports.
  if (!ReadDiscInformation(info)) return -1;
  return info.discStatus;
}

int TDiscBurner::SessionCount() {
  DiscInformation info;
  // An unreadable or empty (status 0) disc counts 0. A last session in state 0 is not counted, so
  // 3 sessions whose last one is in state 0 give 2.
  if (!ReadDiscInformation(info) || info.discStatus == 0) return 0;
  return info.sessions - (info.lastSessionState == 0 ? 1 : 0);
}

bool TDiscBurner::IsErasable() {
  DiscInformation info;
  if (ReadDiscInformation(info)) return info.erasable;
  // Only when the disc information can't be read does the last detected medium decide, and then
  // only the four DVD types listed count as erasable.
  const int m = LastDetectedMediaType();
  return m == media::DvdRam || m == media::DvdRwRestricted || m == media::DvdRwSequential || m == media::DvdPlusRw;
}

// These are the shared first steps of the three block figures. Detecting the medium also records
// it as the last detected type. When the read fails, info is zeroed, so later reads ask for track
// 0.
void TDiscBurner::FiguresProlog(DiscInformation& info, int& media) {
  media = DetectMediaType();
  SetWriteParameters(false, UnderrunProtection, media, true);
  if (!ReadDiscInformation(info)) info = {};
}

// The volume space size of the first primary or supplementary descriptor.
std::uint32_t TDiscBurner::PvdSize() {
  std::vector<std::uint8_t> sector(2048);
  // Sectors 16 to 32 are searched, and unreadable ones are skipped. The result is 0 when no
  // descriptor of type 1 or 2 carries "CD001". Bytes 80–83 are little-endian, so 00 10 00 00 gives
  // 4096.
  for (std::uint32_t lba = 16; lba <= 32; ++lba) {
    if (!Read10(lba, 1, sector)) continue;
    if ((sector[0] == 1 || sector[0] == 2) && std::memcmp(&sector[1], "CD001", 5) == 0)
      return std::uint32_t(sector[80]) | std::uint32_t(sector[81]) << 8 | std::uint32_t(sector[82]) << 16 |
             std::uint32_t(sector[83]) << 24;
  }
  return 0;
}

std::uint32_t TDiscBurner::UsedBlocks() {
  DiscInformation info;
  int m;
  FiguresProlog(info, m);
  TrackInformation t;
  if (IsDvdMedia(m)) {
    if (!ReadTrackInformation(std::uint32_t(info.lastTrackInLastSession), t) || t.trackSize == None) return 0;
    // DVD-RAM and DVD+RW report the file system's size, not what the drive says is recorded.
    if (m == media::DvdRam || m == media::DvdPlusRw) return PvdSize();
    if (m == media::DvdRwRestricted || m == media::DvdRwSequential) {
      std::uint32_t capacity;
      // When format capacities can be read, a DVD-RW track that is still wholly free counts 0
      // used; otherwise its whole size counts as used.
      if (ReadFormatCapacities(capacity)) return t.trackSize == t.freeBlocks ? 0 : t.trackSize;
    }
    return t.nextWritable;
  }
  const int sessions = SessionCount();
  // On CD the track numbered one past the complete-session count is asked. Its next writable
  // address is used, or its size when none is given, unless that value is 0 on a disc that already
  // has sessions.
  if (ReadTrackInformation(std::uint32_t(sessions + 1), t)) {
    const std::uint32_t v = t.nextWritable == None ? t.trackSize : t.nextWritable;
    if (sessions == 0 || v != 0) return v;
  }
  Capacity c;
  if (ReadCapacity(c)) {
    // A last LBA of 0x7F000001 or more is replaced by the format capacity, or by 0.
    if (c.lastLba < 0x7F000001u) return c.lastLba;
    std::uint32_t capacity = 0;
    return ReadFormatCapacities(capacity) ? capacity : 0;
  }
  return ReadTrackInformation(std::uint32_t(sessions + 1), t) ? t.freeBlocks : 0;
}

std::uint32_t TDiscBurner::FreeBlocks() {
  DiscInformation info;
  int m;
  FiguresProlog(info, m);
  TrackInformation t;
  if (IsDvdMedia(m)) {
    if (!ReadTrackInformation(std::uint32_t(info.lastTrackInLastSession), t)) return 0;
    if (m == media::DvdRam || m == media::DvdPlusRw) {
      const std::uint32_t pvd = PvdSize();
      // Free space is the track size minus the file system size, floored at 0. For example, a
      // 2,295,104-block track with a 100,000-block volume leaves 2,195,104.
      return t.trackSize > pvd ? t.trackSize - pvd : 0;
    }
    if (m == media::DvdRwRestricted) {
      // A nonzero next writable address returns the track's free blocks. Otherwise an untouched
      // track (free equals size) keeps its free blocks, and any other track gets the format
      // capacity minus the track size, floored at 0.
      if (t.nextWritable != 0) return t.freeBlocks;
      std::uint32_t capacity;
      if (ReadFormatCapacities(capacity))
        return t.freeBlocks == t.trackSize ? t.freeBlocks : (capacity > t.trackSize ? capacity - t.trackSize : 0);
    }
    if (t.trackSize == None) return 0;
    return t.lastRecorded != 0 ? t.freeBlocks : t.trackSize;
  }
  // On CD, status 2 gives 0. The track read gets a second try before 0 is returned, and the answer
  // is the larger of free blocks and track size.
  if (info.discStatus == 2) return 0;
  if (!ReadTrackInformation(std::uint32_t(info.lastTrackInLastSession), t) &&
      !ReadTrackInformation(std::uint32_t(info.lastTrackInLastSession), t))
    return 0;
  return std::max(t.freeBlocks, t.trackSize);
}

std::uint32_t TDiscBurner::CapacityBlocks() {
  DiscInformation info;
  int m;
  FiguresProlog(info, m);
  TrackInformation t;
  std::uint32_t result = 0;
  if (IsDvdMedia(m)) {
    if (!ReadTrackInformation(std::uint32_t(info.lastTrackInLastSession), t)) return 0;
    std::uint32_t capacity;
    if ((m == media::DvdRam || m == media::DvdRwRestricted || m == media::DvdPlusRw) && ReadFormatCapacities(capacity))
      result = capacity;
    else
      result = t.freeBlocks + t.nextWritable;
  } else {
    std::vector<std::uint8_t> atip(28);
    if (ReadTocPmaAtip(true, 4, 0, atip)) {
      // ATIP bytes 12–14 form a minute:second:frame address, turned into blocks at 75 a second and
      // 4500 a minute. For example, 79:59:74 gives 355500 + 4425 + 74 = 359999.
      result = std::uint32_t(atip[12]) * 4500 + std::uint32_t(atip[13]) * 75 + atip[14];
      Capacity c;
      if (result < 20000 && ReadCapacity(c) && c.lastLba > result) result = c.lastLba;
    } else {
      const int sessions = SessionCount();
      std::uint32_t capacity;
      if (ReadFormatCapacities(capacity)) {
        result = capacity;
        // A format capacity equal to 0xFFFD0001 is replaced by track start plus free blocks, taken
        // from track sessions+1 or else from track sessions.
        if (capacity == 0xFFFD0001u) {
          if (ReadTrackInformation(std::uint32_t(sessions + 1), t) || ReadTrackInformation(std::uint32_t(sessions), t))
            result = t.freeBlocks + t.trackStart;
        }
      } else if (ReadTrackInformation(std::uint32_t(sessions), t)) {
        result = t.freeBlocks + t.trackStart;
      } else {
        ReadFormatCapacities(result);
      }
    }
  }
  // A result still equal to the all-ones marker falls back to the used-block figure, which runs
  // the prolog again.
  if (result == None) result = UsedBlocks();
  return result;
}

std::optional<int> TDiscBurner::CompleteSessions() {
  DiscInformation info;
  // This is the same count as SessionCount, but an unreadable disc gives no value instead of 0, so
  // callers can tell the two apart.
  if (!ReadDiscInformation(info)) return std::nullopt;
  if (info.discStatus == 0) return 0;
  return info.sessions - (info.lastSessionState == 0 ? 1 : 0);
}

std::optional<SessionTrack> TDiscBurner::TrackInfo(int track) {
  TrackInformation t;
  if (track < 1 || !ReadTrackInformation(std::uint32_t(track), t)) return std::nullopt;
  return SessionTrack{t.trackStart, t.nextWritable};
}

// Sectors are read in pieces of at most 32 × 2048 bytes, so buffer must hold count × 2048 bytes;
// 70 sectors go as 32, 32 and 6. The first failing piece returns false, leaving the earlier pieces
// in buffer.
bool TDiscBurner::ReadSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* buffer) {
  while (count > 0) {
    const std::uint32_t n = std::min<std::uint32_t>(count, 32);
    if (!Read10(lba, std::uint16_t(n), std::span<std::uint8_t>(buffer, n * 2048))) return false;
    lba += n;
    count -= n;
    buffer += n * 2048;
  }
  return true;
}

void TDiscBurner::PrepareAddressLookup() {
  WaitUntilReady(Timing.readyTotalMs, Timing.readyPollMs);
  // Write parameters are set again from the current test-write, underrun and finalize settings and
  // the last detected medium.
  SetWriteParameters(TestWrite, UnderrunProtection, LastDetectedMediaType(), FinalizeDisc);
}

}  // namespace disc
