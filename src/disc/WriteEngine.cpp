// One session onto the disc: the start of a write, the writer thread with
// every medium's steps, the read-back, and the one end report.

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "disc/CacheThread.h"
#include "disc/DiscBurner.h"
#include "disc/MediaType.h"

namespace disc {
namespace {

constexpr std::uint32_t Sector = 2048;
// ASC values matched against LastAsc(): 04h (not ready) makes writes retry and format polls
// continue, and 30h on the first DVD+RW write triggers a format.
constexpr std::uint8_t AscNotReady = 0x04;
constexpr std::uint8_t AscIncompatible = 0x30;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// "#,##0" with the thousands separated by commas.
std::string Grouped(long long v) {
  // Works on the digits of the absolute value and puts a comma before digit i whenever the digits
  // left from i are a multiple of three, e.g. 1234567 gives "1,234,567"; the sign is added back at
  // the end.
  std::string digits = std::to_string(v < 0 ? -v : v), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return (v < 0 ? "-" : "") + out;
}

std::string Fixed(double v, int decimals) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimals, v);
  return b;
}

// A checksum of one sector for the read-back; word-wise, so it costs far
// less than the drive's own speed.
std::uint64_t SectorSum(const std::uint8_t* p) {
  // Each 8-byte word is xored into h, multiplied, then its high bits are folded down; memcpy reads
  // the word whatever the alignment of p.
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  for (std::uint32_t i = 0; i < Sector; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  return h;
}

// Big-endian, the byte order of SCSI fields.
void Put32(std::uint8_t* b, std::uint32_t v) {
  b[0] = std::uint8_t(v >> 24);
  b[1] = std::uint8_t(v >> 16);
  b[2] = std::uint8_t(v >> 8);
  b[3] = std::uint8_t(v);
}

// A 28-byte SET STREAMING performance descriptor: start and end LBA at offsets 4 and 8, read size
// at 12 and write size at 20, each over a time of 1000 at 16 and 24; the first four bytes stay
// zero.
std::array<std::uint8_t, 28> Performance(std::uint32_t start, std::uint32_t end, std::uint32_t readKB,
                                         std::uint32_t writeKB) {
  std::array<std::uint8_t, 28> d{};
  Put32(&d[4], start);
  Put32(&d[8], end);
  Put32(&d[12], readKB);
  Put32(&d[16], 1000);
  Put32(&d[20], writeKB);
  Put32(&d[24], 1000);
  return d;
}

using FormatList = std::array<std::uint8_t, 12>;
// FormatUnit parameter lists: FormatDvdRw picks one of the first two by medium and falls back to
// the retry list, and WriterMain sends the DVD+RW list when the first write to LBA 0 is refused as
// incompatible.
constexpr FormatList DvdRwSequentialFormat{0x00, 0xA2, 0x00, 0x08, 0x00, 0x00, 0x03, 0xE8, 0x54, 0x00, 0x00, 0x10};
constexpr FormatList DvdRwRestrictedFormat{0x00, 0x82, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x4C, 0x00, 0x00, 0x10};
constexpr FormatList DvdRwRetryFormat{0x00, 0x82, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x54, 0x00, 0x00, 0x10};
constexpr FormatList DvdPlusRwFormat{0x00, 0x82, 0x00, 0x08, 0x00, 0x23, 0x05, 0x40, 0x98, 0x00, 0x00, 0x00};

}  // namespace

namespace writeerror {
std::string CannotOpen(const std::string& path) {
  return "CAN'T OPEN FILE \"" + path + "\" OR FILE IS IN USES BY OTHER SOFTWARE";
}
std::string VerifyFailed(std::uint32_t lba) { return "VERIFY FAILED AT LBA " + std::to_string(lba); }
}  // namespace writeerror

// CD-R and CD-RW get 55296-byte blocks (27 sectors), every other medium 65536 (32 sectors); this
// becomes the cache's block size.
std::uint32_t BlockSizeFor(int mediaType) {
  return (mediaType == media::CdR || mediaType == media::CdRw) ? 55296 : 65536;
}

TDiscBurner::TDiscBurner(PassThrough& layer) : TSCSIDevice(layer) {
  image_.SetMedium(this);
  image_.OnDebugMessage = [this](const std::string& m, int kind) { Debug(m, kind); };
}

// The callbacks are cleared before WaitForWrite, since it raises a pending report through
// OnWriteDone.
TDiscBurner::~TDiscBurner() {
  StopWrite();
  // Nobody is left to hear the end.
  OnWriteDone = nullptr;
  OnEraseDone = nullptr;
  WaitForWrite();
  WaitForErase();
}

std::string TDiscBurner::CurrentFileName() const {
  // currentFile_ is written by the writer thread, so every read and write of it takes stateLock_.
  std::lock_guard lock(stateLock_);
  return currentFile_;
}

void TDiscBurner::SetError(const std::string& error) {
  // The error lives in the cache thread: without a cache, SetError does nothing and Error() is
  // empty.
  if (cache_) cache_->SetError(error);
}

std::string TDiscBurner::Error() const { return cache_ ? cache_->Error() : std::string(); }

// Media codes from DvdR to DvdPlusR divide by 1385 with one decimal, the rest by 176.4 rounded to
// whole: 2770 on DVD gives "2.0X (2,770 KB/s)", 1764 on CD gives "10X (1,764 KB/s)".
std::string TDiscBurner::SpeedText(int media, std::uint16_t speed) const {
  const std::string kbs = "X (" + Grouped(speed) + " KB/s)";
  if (media >= media::DvdR && media <= media::DvdPlusR) return Fixed(speed / 1385.0, 1) + kbs;
  return Fixed(std::floor(speed / 176.4 + 0.5), 0) + kbs;
}

void TDiscBurner::FormatDvdRw(int media) {
  // The retry list is sent only when the medium's own list fails; the outcome is not used, and the
  // poll below runs either way.
  const bool ok = FormatUnit(media == media::DvdRwSequential ? DvdRwSequentialFormat : DvdRwRestrictedFormat) ||
                  FormatUnit(DvdRwRetryFormat);
  (void)ok;
  DiscInformation info;
  ReadDiscInformation(info);
  // Polls READ DISC INFORMATION every formatPollMs for as long as the drive answers not ready.
  while (LastAsc() == AscNotReady) {
    SleepMs(Timing.formatPollMs);
    ReadDiscInformation(info);
  }
}

bool TDiscBurner::WriteDisc() {
  // Only one write at a time; before a new one, the ended write's threads are joined and its
  // pending report raised.
  if (writing_) return false;
  WaitForWrite();  // an ended write's threads and report
  const int media = DetectMediaType();
  if (media == media::DvdRwSequential || media == media::DvdRwRestricted) FormatDvdRw(media);
  bytesWritten_ = 0;
  {
    std::lock_guard lock(stateLock_);
    currentFile_.clear();
  }
  image_.ComputeLayout(false, "/", true);
  image_.BuildHeader();

  std::vector<CacheThread::File> files;
  for (const auto& e : image_.Entries())
    if (!e.IsFolder() && !e.imported && e.size > 0) files.push_back({e.sourcePath, e.size});
  CacheThread::Options options;
  // At least 2,097,152 bytes, else rounded down to whole sectors: 5,000,000 becomes 2441 sectors,
  // 4,999,168 bytes.
  options.cacheSize = CacheSize < 2097152 ? 2097152 : CacheSize / Sector * Sector;
  options.blockSize = BlockSizeFor(media);
  options.postGap = image_.WritePostGap;
  options.total = std::uint64_t(image_.TrackSize()) * Sector;
  {
    // cache_ is replaced under cacheLock_ so StopWrite on another thread sees either no cache or a
    // whole one.
    std::lock_guard guard(cacheLock_);
    cache_ = std::make_unique<CacheThread>(options, image_.HeaderStream(), std::move(files));
  }

  // Lets this write's report be raised once; the failure path below sets it itself, because it
  // calls OnWriteDone directly and returns false.
  doneRaised_ = false;
  for (;;) {
    // Waits in steps of primePollMs until the cache is primed, checking for a cache error after
    // each step.
    if (cache_->WaitPrimed(Timing.primePollMs)) break;
    const std::string error = cache_->Error();
    if (!error.empty()) {
      {
        std::lock_guard lock(stateLock_);
        currentFile_ = cache_->FileName();
      }
      cache_->Stop();
      cache_->Join();
      {
        std::lock_guard guard(cacheLock_);
        cache_.reset();
      }
      doneRaised_ = true;
      if (OnWriteDone) OnWriteDone(*this, error);
      return false;
    }
  }
  // Set before the thread starts, so a second WriteDisc returns false from here on.
  writing_ = true;
  writer_ = std::thread([this] { WriterMain(); });
  return true;
}

void TDiscBurner::StopWrite() {
  // Only stops the cache; joining the threads and raising the report are left to WaitForWrite.
  std::lock_guard guard(cacheLock_);
  if (cache_) cache_->Stop();
}

void TDiscBurner::WaitForWrite() {
  if (writer_.joinable()) writer_.join();
  if (cache_) {
    cache_->Join();
    std::lock_guard guard(cacheLock_);
    cache_.reset();
  }
  RaiseWriteDone();
}

void TDiscBurner::RaiseWriteDone() {
  std::string error;
  {
    // donePending_ is taken under the lock so only one caller gets the error, and
    // doneRaised_.exchange keeps the callback to once per write, alongside the early-failure path
    // in WriteDisc.
    std::lock_guard lock(stateLock_);
    if (!donePending_) return;
    donePending_ = false;
    error = doneError_;
  }
  if (doneRaised_.exchange(true)) return;
  if (OnWriteDone) OnWriteDone(*this, error);
}

void TDiscBurner::SetStreamingFor(std::uint32_t start, std::uint32_t size) {
  // Converts a speed to KB per 1000 ms: 2770 gives 2770 / 1385 x 1440.25 = 2880.5, truncated to
  // 2880.
  auto kb = [](std::uint16_t speed) { return std::uint32_t(speed / 1385.0 * 1440.25); };
  const auto d = Performance(start, start + size, kb(ReadSpeed), kb(WriteSpeed()));
  SetStreaming(d);
}

void TDiscBurner::PrepareDvdR(std::uint32_t trackSize) {
  SetStreaming(Performance(0, 2298495, 43965, 1418));
  // Bytes 0 and 1 are 00h 14h; the 14 characters of local time (YYYYMMDDhhmmss) go at offset 8,
  // and strftime's closing NUL stays in text, outside the array.
  std::array<std::uint8_t, 22> stamp{0x00, 0x14};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[15];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  std::memcpy(&stamp[8], text, 14);
  SendDvdStructure(0x0F, stamp);
  // The reservation is rounded up to a multiple of 32 blocks: 1000 becomes 1024.
  ReserveTrack((trackSize + 31) / 32 * 32);
  WaitUntilReady(Timing.readyTotalMs, Timing.readyPollMs);
}

// One WRITE with the retries of a busy or not-ready drive. False when the
// write failed; the error is set.
bool TDiscBurner::WriteData(int, std::uint32_t lba, const std::uint8_t* data, std::uint32_t count) {
  // count is in bytes and callers pass whole sectors; a busy, not-ready or ASC-less refusal waits
  // retryMs and tries again, up to retryLimit tries in all, while any other refusal sets the
  // writer error with the drive's own text.
  const auto blocks = std::uint16_t(count / Sector);
  for (int tries = 0;; ++tries) {
    if (Write10(lba, blocks, std::span<const std::uint8_t>(data, count))) return true;
    if (Busy() || LastAsc() == AscNotReady || LastAsc() == 0) {
      if (tries + 1 >= Timing.retryLimit) {
        SetError(writeerror::Busy);
        return false;
      }
      // Another thread set an error during the retries, so the loop gives up without overwriting
      // it.
      if (!Error().empty()) return false;  // stopped meanwhile
      SleepMs(Timing.retryMs);
      continue;
    }
    SetError(std::string(writeerror::Writer) + " [" + LastError() + "]");
    return false;
  }
}

void TDiscBurner::CloseSession(int media, int track) {
  using namespace media;
  // Every medium but DVD-R gets its write parameters page again, now with FinalizeDisc.
  if (media != DvdR) SetWriteParameters(TestWrite, UnderrunProtection, media, FinalizeDisc);
  const auto n = std::uint8_t(track);
  switch (media) {
    case DvdPlusR:
      CloseTrackSession(false, 1, n);
      CloseTrackSession(false, 2, 255);
      return;
    case DvdPlusRDl:
      CloseTrackSession(false, 1, n);
      CloseTrackSession(false, FinalizeDisc ? 6 : 2, 0);
      return;
    // DVD-R closes tracks n and n+1, then the session under number n+2.
    case DvdR:
      CloseTrackSession(false, 1, n);
      CloseTrackSession(false, 1, std::uint8_t(n + 1));
      CloseTrackSession(false, 2, std::uint8_t(n + 2));
      return;
    case DvdRwRestricted:
    case DvdRwSequential:
      CloseTrackSession(true, 2, 0);
      return;
    case DvdPlusRw:
      CloseTrackSession(false, 3, 255);
      return;
    default:
      // A busy or not-ready drive gets the whole close step again, its
      // page included; any other refusal only the command once more.
      for (int repeats = 0;; ++repeats) {
        if (CloseTrackSession(true, 2, 0)) return;
        if (!(Busy() || LastAsc() == AscNotReady)) {
          CloseTrackSession(true, 2, 0);
          return;
        }
        if (repeats >= Timing.closeRetryLimit) return;
        SleepMs(Timing.closeRetryMs);
        SetWriteParameters(TestWrite, UnderrunProtection, media, FinalizeDisc);
      }
  }
}

void TDiscBurner::RestoreDrive() {
  // Hands the drive back: a CD-ROM page without test write, maximum read speed, removal allowed,
  // then StartStopUnit(true) and a readiness check of 5000.
  SetWriteParameters(false, false, media::CdRom, true);
  SetCdSpeed(DeviceMaxReadSpeed, 2);
  RezeroUnit();
  PreventAllowMediumRemoval(false);
  StartStopUnit(true);
  RezeroUnit();
  TestUnitReady(5000);
}

// Reads back every sector the data loop sent and compares it with what was
// sent; the first difference ends the write as an error.
bool TDiscBurner::Verify() {
  Debug(">>> VERIFYING " + std::to_string(sentSums_.size()) + " SECTORS FROM LBA " + std::to_string(verifyStart_), 1);
  // Reads 32 sectors per READ(10); sentSums_[k] belongs to LBA verifyStart_ + k, the order the
  // data loop sent them in, so 70 sums take reads of 32, 32 and 6.
  std::vector<std::uint8_t> buffer(32 * Sector);
  for (std::size_t at = 0; at < sentSums_.size(); at += 32) {
    const auto count = std::uint32_t(std::min<std::size_t>(32, sentSums_.size() - at));
    const auto lba = std::uint32_t(verifyStart_ + at);
    if (!Read10(lba, std::uint16_t(count), std::span<std::uint8_t>(buffer.data(), count * Sector))) {
      // A failed read names the first LBA of its run; a mismatch below names the exact sector.
      SetError(writeerror::VerifyFailed(lba) + " [" + LastError() + "]");
      Debug(">>> " + Error(), 0);
      return false;
    }
    for (std::uint32_t i = 0; i < count; ++i)
      if (SectorSum(buffer.data() + i * Sector) != sentSums_[at + i]) {
        SetError(writeerror::VerifyFailed(lba + i));
        Debug(">>> " + Error(), 0);
        return false;
      }
  }
  Debug(">>> VERIFY SUCCESSFUL", 1);
  return true;
}

void TDiscBurner::WriterMain() {
  using namespace media;
  bytesWritten_ = 0;
  // Whether the drive answers READ BUFFER CAPACITY; only then is it asked again every fifth block.
  const bool bufferCapacity = ReadBufferCapacity();
  const int media = DetectMediaType();
  StartStopUnit(true);
  if (media != DvdPlusRw) RezeroUnit();
  SetCdSpeed(ReadSpeed, WriteSpeed());
  WaitUntilReady(Timing.readyTotalMs, Timing.readyPollMs);
  ReadCapabilities();
  // The current write speed is used only in the start message.
  const std::uint16_t speed = CapabilitiesPage().currentWrite;
  SetWriteParameters(TestWrite, UnderrunProtection, media, true);

  const std::uint32_t start = image_.Layout().sessionStart;
  const std::uint32_t trackSize = image_.TrackSize();
  const std::uint64_t totalBytes = std::uint64_t(trackSize) * Sector;
  if (media == DvdR || media == DvdRam || media == DvdRwRestricted || media == DvdRwSequential || media == DvdPlusRw ||
      media == DvdPlusR || media == DvdPlusRDl)
    SetStreamingFor(start, trackSize);
  // The new track is numbered one past the sessions already on the disc.
  const int track = SessionCount() + 1;
  if (media == DvdR) PrepareDvdR(trackSize);
  if (media != DvdRam && !TestWrite && PerformOPC) SendOpcInformation();
  Debug(">>> STARTING WRITE PROCESS ON " + std::string(MediaTypeName(media)) + " AT " + SpeedText(media, speed), 1);
  if (TestWrite) Debug(">>> TEST/DUMMY WRITE", 1);

  CacheThread::Buffer buffer = CacheThread::NewBuffer();
  auto take = [&]() -> int {
    for (;;) {
      const int n = cache_->Take(buffer);
      // Take returns the bytes in buffer, negative when none are ready yet; an error in the
      // meantime returns 0, which ends the data loop.
      if (n >= 0) return n;
      if (!Error().empty()) return 0;
    }
  };
  int count = take();

  if (IsOverwritable(media) && count > 0) {
    // The descriptors at LBA 16 must describe the newest session.
    std::vector<std::uint8_t> copy = image_.HeaderCopy();
    // The header is padded with 0xFF and written in as many sectors as the first block's bytes
    // round up to: 40,000 bytes give 20 sectors.
    copy.resize(CacheThread::BlockCapacity, 0xFF);
    const auto sectors = std::uint16_t((count + Sector - 1) / Sector);
    bool ok = Write10(0, sectors, std::span<const std::uint8_t>(copy.data(), sectors * Sector));
    if (!ok && LastAsc() == AscIncompatible && media == DvdPlusRw) {
      FormatUnit(DvdPlusRwFormat);
      DiscInformation info;
      ReadDiscInformation(info);
      while (LastAsc() == AscNotReady) {
        // Polls at most every 2000 ms, less when formatPollMs is smaller.
        SleepMs(2000 < Timing.formatPollMs ? 2000 : Timing.formatPollMs);
        ReadDiscInformation(info);
      }
      ok = Write10(0, sectors, std::span<const std::uint8_t>(copy.data(), sectors * Sector));
    }
    if (ok) {
      SynchronizeCache(false, 1800000);
    } else if (Busy() || LastAsc() == AscNotReady || LastAsc() == 0) {
      SleepMs(Timing.retryMs);
    } else {
      SetError(std::string(writeerror::Writer) + " [" + LastError() + "]");
    }
  }

  // The data loop.
  sentSums_.clear();
  verifyStart_ = start;
  const bool cdBlocks = media == CdR || media == CdRw;
  std::uint32_t e = 0;
  int blocks = 0;
  while (Error().empty() && count > 0) {
    // CD blocks round up to whole sectors, other media always send 65536 bytes: a CD block of 5000
    // bytes goes out as 6144, with 1144 zeros after it.
    const std::uint32_t n = cdBlocks ? (std::uint32_t(count) + Sector - 1) / Sector * Sector : 65536;
    // The tail of a short block goes to the disc too: zeros.
    if (std::uint32_t(count) < n) std::memset(buffer.get() + count, 0, n - std::uint32_t(count));
    {
      std::lock_guard lock(stateLock_);
      currentFile_ = cache_->FileName();
    }
    // Counted before the write and capped at totalBytes, since the zero padding can pass the
    // track's size.
    bytesWritten_ = std::min<std::uint64_t>(bytesWritten_ + n, totalBytes);
    if (++blocks % 5 == 0 && bufferCapacity) ReadBufferCapacity();
    // e counts sectors from start; the sums are added only after the write went through.
    if (!WriteData(media, start + e, buffer.get(), n)) break;
    if (VerifyAfterWrite && !TestWrite)
      for (std::uint32_t i = 0; i < n; i += Sector) sentSums_.push_back(SectorSum(buffer.get() + i));
    e += n / Sector;
    count = take();
  }

  if (media != DvdRam) ReadBufferCapacity();
  if (OnFinalizingTrack) OnFinalizingTrack(*this);
  // DVD-R and DVD-RW: polls READ DISC INFORMATION every second while it fails, stopping early when
  // there is no error text and the drive is no longer selected; the shown free buffer drops by a
  // 960th of its size per poll, never below zero.
  if (media == DvdR || media == DvdRwRestricted || media == DvdRwSequential) {
    SynchronizeCache(true, 1800000);
    DeviceFreeBufferSize = DeviceBufferSize;
    DiscInformation info;
    while (!ReadDiscInformation(info)) {
      if (LastError().empty() && !DriveSelected()) break;
      SleepMs(1000);
      DeviceFreeBufferSize -= std::min(DeviceFreeBufferSize, DeviceBufferSize / 960);
    }
  } else if (!SynchronizeCache(false, 120000)) {
    SynchronizeCache(true, 120000);
  }
  DeviceBufferSize = DeviceFreeBufferSize = 0;

  if (Error().empty()) {
    // The close is skipped for test writes, DVD-RAM, and when FinalizeTrack is off; Verify sets
    // the error itself, which is read back into doneError_ below.
    if (!TestWrite && media != DvdRam && FinalizeTrack) CloseSession(media, track);
    WaitUntilReady(Timing.closeReadyTotalMs, Timing.closeReadyPollMs);
    if (media != DvdRam) ReadBufferCapacity();
    if (VerifyAfterWrite && !TestWrite) Verify();
    RestoreDrive();
  }

  // The end: the report is made once, on the front end's thread.
  cache_->Stop();
  // The cache is stopped and joined before its file name and error are read, so they are final.
  cache_->Join();
  {
    std::lock_guard lock(stateLock_);
    currentFile_ = cache_->FileName();
    doneError_ = cache_->Error();
    // RaiseWriteDone picks the report up once; without PostToMain it stays pending until
    // WaitForWrite raises it.
    donePending_ = true;
  }
  writing_ = false;
  Layer().SetCloseAfterCommand(true);
  {
    std::lock_guard lock(stateLock_);
    currentFile_.clear();
  }
  if (PostToMain) PostToMain([this] { RaiseWriteDone(); });
}

}  // namespace disc
