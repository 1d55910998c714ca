#pragma once
// The disc writer component: the device object, the image it writes, and
// the write engine that puts one session on the disc. Two threads do a
// write: the cache thread reads the header and the files into a queue of
// blocks, the writer thread feeds them to the drive and closes the track
// and session as the medium needs. Both are always joined: by WaitForWrite,
// by a stop, or by the destructor.
//
// The disc questions (sessions, free and used space), erase and tray live
// here too: they need the same drive and must not run during a write.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "disc/ImageMedium.h"
#include "disc/IsoImage.h"
#include "disc/ScsiDevice.h"

namespace disc {

class CacheThread;

// The error texts of a write.
namespace writeerror {
inline constexpr const char* Aborted = "OPERATION ABORTED BY USER";
inline constexpr const char* Busy = "WRITER BUSY/BUFFER FULL";
inline constexpr const char* Writer = "WRITER ERROR";
std::string CannotOpen(const std::string& path);
std::string VerifyFailed(std::uint32_t lba);
}  // namespace writeerror

// Block sizes the cache thread fills: 27 sectors on CD-R/RW, 32 otherwise.
std::uint32_t BlockSizeFor(int mediaType);

class TDiscBurner : public TSCSIDevice, public ImageMedium {
 public:
  using WriteDoneEvent = std::function<void(TDiscBurner& sender, const std::string& error)>;
  using FinalizingTrackEvent = std::function<void(TDiscBurner& sender)>;
  // Hands a call to the front end's thread; without one the call is made
  // by WaitForWrite (or at once, where the write never started).
  using Dispatcher = std::function<void(std::function<void()>)>;

  explicit TDiscBurner(PassThrough& layer = PassThrough::Process());
  ~TDiscBurner() override;

  IsoImage& Image() { return image_; }

  // Properties of a write.
  std::uint32_t CacheSize = 4194304;
  bool UnderrunProtection = true;
  bool PerformOPC = true;
  bool TestWrite = false;
  bool FinalizeTrack = true;
  bool FinalizeDisc = false;
  bool VerifyAfterWrite = true;
  WriteDoneEvent OnWriteDone;
  FinalizingTrackEvent OnFinalizingTrack;
  Dispatcher PostToMain;

  // The waits of the write; tests shorten them.
  struct Timing {
    int retryMs = 600;        // a WRITE on a busy or not-ready drive
    int retryLimit = 10000;   // tries of one WRITE
    int formatPollMs = 5000;  // DVD-RW format before the write
    int readyTotalMs = 10000, readyPollMs = 1000;
    int closeReadyTotalMs = 240000, closeReadyPollMs = 5000;
    int closeRetryMs = 1000, closeRetryLimit = 1000;  // repeats of a CD close on a busy drive
    int primePollMs = 100;
  } Timing;

  // Starts a write of the image. False when the cache failed before the
  // writer could start; OnWriteDone has then been raised already.
  bool WriteDisc();
  bool WriteInProgress() const { return writing_; }
  // Joins the threads of the running write and raises OnWriteDone when the
  // front end has not; returns at once when no write runs.
  void WaitForWrite();
  // Asks the running write to stop; it ends with "OPERATION ABORTED BY USER"
  // through its usual end. Safe from any thread (an interrupt's).
  void StopWrite();

  // Progress.
  std::uint64_t BytesWritten() const { return bytesWritten_; }
  std::uint32_t TrackSize() const { return image_.TrackSize(); }
  std::string CurrentFileName() const;

  // Disc questions.
  bool DiscReady();
  int DiscStatus();
  int SessionCount();
  bool IsErasable();
  std::uint32_t FreeBlocks();
  std::uint32_t UsedBlocks();
  std::uint32_t CapacityBlocks();

  // Erasing: blanks or formats a rewritable disc. True when the erase was
  // started; it runs on its own thread while Erasing is set, and its end is
  // reported by OnEraseDone (through PostToMain, else by WaitForErase). A
  // command that failed reports OnEraseDone (true) at once.
  bool Erase(bool quick);
  int EraseProgress() const { return Erasing ? eraseProgress_.load() : 0; }
  void WaitForErase();
  // Cuts the running erase's waits for the drive short (asked before the
  // erase thread starts, it cuts that erase's); its end (progress, the drive
  // restored, OnEraseDone) follows as usual. The drive itself cannot be
  // stopped and finishes on its own. Safe from any thread.
  void StopErase();
  // Seconds of waiting one progress unit stands for; tests shorten it.
  int EraseUnitMs = 1000;

  // ImageMedium: the loaded disc as the image sees it.
  int MediaType() override { return DetectMediaType(); }
  std::optional<int> CompleteSessions() override;
  std::optional<SessionTrack> TrackInfo(int track) override;
  bool ReadSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* buffer) override;
  void PrepareAddressLookup() override;

 private:
  friend class CacheThread;
  void WriterMain();
  bool WriteData(int media, std::uint32_t start, const std::uint8_t* data, std::uint32_t count);
  void CloseSession(int media, int track);
  void RestoreDrive();
  bool Verify();
  void RaiseWriteDone();
  void SetError(const std::string& error);
  std::string Error() const;
  void FormatDvdRw(int media);
  void SetStreamingFor(std::uint32_t start, std::uint32_t size);
  void PrepareDvdR(std::uint32_t trackSize);
  std::string SpeedText(int media, std::uint16_t speed) const;
  std::uint32_t PvdSize();
  void FiguresProlog(DiscInformation& info, int& media);

  void EraseMain(int media, bool quick, int expected);
  void RaiseEraseDone();

  IsoImage image_;
  std::thread eraser_;
  std::atomic<int> eraseProgress_{0};
  std::atomic<bool> erasePending_{false};
  std::atomic<bool> eraseStop_{false};
  // Guards cache_ against a stop from another thread while a write starts
  // or ends; the writer thread itself uses cache_ while it runs.
  mutable std::mutex cacheLock_;
  std::unique_ptr<CacheThread> cache_;
  std::thread writer_;
  std::atomic<bool> writing_{false};
  std::atomic<std::uint64_t> bytesWritten_{0};
  mutable std::mutex stateLock_;
  std::string currentFile_;
  std::string doneError_;
  bool donePending_ = false;
  std::atomic<bool> doneRaised_{true};
  // Per written sector: a checksum of what was sent, for the read-back.
  std::uint32_t verifyStart_ = 0;
  std::vector<std::uint64_t> sentSums_;
};

}  // namespace disc
