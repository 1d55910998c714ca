// Quick and full erase of rewritable discs, and the thread that waits for
// the drive to finish and tells the progress meanwhile.

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "disc/DiscBurner.h"
#include "disc/DriveQuirks.h"
#include "disc/MediaType.h"

namespace disc {
namespace {

constexpr std::uint8_t AscNotReady = 0x04;
using FormatList = std::array<std::uint8_t, 12>;
constexpr FormatList PlusRwErase{0x00, 0x82, 0x00, 0x08, 0x00, 0x22, 0x21, 0x20, 0x00, 0x00, 0x08, 0x00};
constexpr FormatList RamFullFormat{0x00, 0x82, 0x00, 0x08, 0x00, 0x23, 0x05, 0x40, 0x98, 0x00, 0x00, 0x00};

std::string EraseSpeedText(int media, std::uint16_t speed) {
  char b[96];
  if (media >= media::DvdRam && media <= media::DvdPlusRw)
    std::snprintf(b, sizeof b, "%.1fX(%u KB/s)", speed / 1385.0, unsigned(speed));
  else
    std::snprintf(b, sizeof b, "%.0fX(%u KB/s)", std::floor(speed / 176.4 + 0.5), unsigned(speed));
  return b;
}

}  // namespace

bool TDiscBurner::Erase(bool quick) {
  using namespace media;
  if (Erasing || writing_) return false;
  WaitForErase();
  TestUnitReady(5000);
  StartStopUnit(true);
  const int media = DetectMediaType();
  auto ready = [&] { return TestUnitReady(5000) || WaitUntilReady(30000, 5000); };
  if (!ready()) return false;
  if (media != DvdRam) {
    SetCdSpeed(ReadSpeed, WriteSpeed());
    SetWriteParameters(false, false, media, false);
  }
  ReadCapabilities();
  const std::uint16_t speed = CapabilitiesPage().currentWrite;
  if (!ready()) return false;
  Debug(">>> STARTING ERASE PROCESS ON " + std::string(MediaTypeName(media)) + " AT " + EraseSpeedText(media, speed),
        1);

  bool started;
  if (media == DvdPlusRw) {
    started = FormatUnit(PlusRwErase);
    if (!started) {
      RezeroUnit();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      started = FormatUnit(PlusRwErase);
    }
  } else if (media == DvdRam) {
    if (quick) {
      std::vector<std::uint8_t> zeros(32 * 2048, 0);
      for (std::uint32_t lba = 0; lba <= 320; lba += 32) Write10(lba, 32, zeros);
      SynchronizeCache(false, 30000);
      started = true;
    } else {
      started = FormatUnit(RamFullFormat);
    }
  } else {
    started = Blank(quick ? 1 : 0, true);
  }
  if (!started) {
    Erasing = false;
    eraseStop_ = false;
    if (OnEraseDone) OnEraseDone(*this, true);
    return false;
  }
  const int expected = IsCdMedia(media) ? (quick ? 150 : 4500) : (quick ? 600 : 4440);
  eraseProgress_ = 0;
  Erasing = true;
  eraser_ = std::thread([this, media, quick, expected] { EraseMain(media, quick, expected); });
  return true;
}

void TDiscBurner::EraseMain(int media, bool quick, int expected) {
  using namespace media;
  int units = 0;
  // Sleeps in short steps, so a stop is not kept waiting for seconds.
  auto pause = [&](int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!eraseStop_ && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          std::chrono::milliseconds(50), end - std::chrono::steady_clock::now()));
  };
  auto tick = [&](int n, int sleepMs) {
    units += n;
    eraseProgress_ = std::min(100, int(std::lround(units * 100.0 / expected)));
    if (sleepMs > 0) pause(sleepMs);
  };
  // Every wait for the drive ends when its time is out or a stop came.
  auto waiting = [&] { return units <= expected && !eraseStop_; };
  DiscInformation info;
  const int unit = EraseUnitMs;
  // Rounds of TEST UNIT READY while the drive says it is becoming ready.
  auto readyRounds = [&](int unitsPerRound) {
    while (!TestUnitReady(5000) && LastAsc() == AscNotReady && waiting()) tick(unitsPerRound, 2 * unit);
  };
  if (media == DvdRwRestricted || media == DvdRwSequential) {
    readyRounds(1);
    pause(5 * unit);
    readyRounds(1);
  } else if (media == DvdPlusRw) {
    ReadDiscInformation(info);
    while (LastAsc() == AscNotReady && waiting()) {
      tick(2, 2 * unit);
      ReadDiscInformation(info);
    }
  }
  if (media == DvdPlusRw || (media == DvdRam && quick)) {
    // Zeros over the start of the disc, so no old volume shows through.
    std::vector<std::uint8_t> zeros(32 * 2048, 0);
    const std::uint32_t pieces = (media == DvdPlusRw && !quick) ? 71001 : 65;
    std::uint32_t n = 0;
    while (n < pieces && !eraseStop_ && Write10(n * 32, 32, zeros)) ++n;
    if (n == pieces || media == DvdPlusRw) {
      SynchronizeCache(false, 30000);
      if (media == DvdPlusRw) CloseTrackSession(false, 3, 0);
    }
  }
  // Drives that are slow to come back after an erase get a wait of their
  // own before the general one.
  if (ProcessSlowReady()) {
    readyRounds(2);
    ReadDiscInformation(info);
    pause(5 * unit);
  }
  if (!TestUnitReady(5000) || !ReadDiscInformation(info)) {
    if (media != DvdRam) {
      ReadDiscInformation(info);
      while (LastAsc() == AscNotReady && waiting()) {
        tick(5, 5 * unit);
        ReadDiscInformation(info);
      }
    }
    TestUnitReady(5000);
    while (LastAsc() == AscNotReady && waiting()) {
      tick(2, 0);
      TestUnitReady(5000);
    }
    for (;;) {
      std::array<std::uint8_t, 40> sense{};
      const bool answered = RequestSense(sense);
      if ((answered && sense[0] != 0xF0 && sense[12] == 0) || !waiting()) break;
      tick(2, 2 * unit);
    }
  }
  eraseProgress_ = 100;
  // The drive is left as a write leaves it.
  RestoreDrive();
  eraseStop_ = false;
  erasePending_ = true;
  Erasing = false;
  if (PostToMain) PostToMain([this] { RaiseEraseDone(); });
}

void TDiscBurner::RaiseEraseDone() {
  if (!erasePending_.exchange(false)) return;
  if (OnEraseDone) OnEraseDone(*this, false);
}

void TDiscBurner::StopErase() { eraseStop_ = true; }

void TDiscBurner::WaitForErase() {
  if (eraser_.joinable()) eraser_.join();
  RaiseEraseDone();
}

}  // namespace disc
