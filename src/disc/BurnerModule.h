#pragma once
// The burner controller: the rest of the program's one way to the CD/DVD
// writer. It selects the configured drive, prepares and starts the writing
// of one archive volume, shows progress, writes the writer's messages into
// the device log, keeps the disc figures of the last status refresh, erases
// and moves the tray.
//
// The device log belongs to the front end's thread: the writer thread's
// messages are queued here and appended on that thread (at each progress
// tick and when a write is waited for), so the log needs no lock.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "disc/BurnerController.h"
#include "disc/DiscBurner.h"

namespace platform {
class UserPort;
}
namespace settings {
class TSECURITYINI;
}

namespace disc {

// The texts the front ends show around the disc information and erasing.
namespace texts {
inline constexpr const char* InfoCaption = "Disc & Session Information";
inline constexpr const char* MediumLabel = "Medium  :";
inline constexpr const char* DiscSizeLabel = "Disc Size  :";
inline constexpr const char* UsedSpaceLabel = "Used Space  :";
inline constexpr const char* FreeSpaceLabel = "Free Space  :";
inline constexpr const char* SessionHeading = "Session Information ----------------------------------";
inline constexpr const char* SessionColumns = " Number     Start     Size";
inline constexpr const char* NotErasable = "Disc is not Erasable";
inline constexpr const char* EraseWarning = "All Data on the CD will be lost";
inline constexpr const char* QuickEraseQuestion = "Want to Quick Erase the Disc ?";
inline constexpr const char* FullEraseQuestion = "Want to Complete Erase the Disc ? (may take 10-70 mins)";
inline constexpr const char* QuickEraseStatus = "Quick Formatting Selected Optical Media........";
inline constexpr const char* FullEraseStatus = "Formatting Selected Optical Media........";
inline constexpr const char* EraseDone = "CD/DVD Formatting Successful";
inline constexpr const char* EraseFailed = "The erase failed";
inline constexpr const char* EraseNotStarted = "The erase could not be started";
}  // namespace texts

// What the disc information dialog shows (and "disc info" prints).
struct DiscInfoView {
  bool ready = false;
  std::string medium, discSize, usedSpace, freeSpace, status;
  std::vector<std::string> sessions;  // the session list lines
};

// "  001           0     12 MB": number, start and size of one session.
std::string SessionLine(int number, std::uint32_t start, std::uint32_t sizeBlocks);
// FormatFloat("#,##0.00 MB", blocks x 2048 / 1,048,576).
std::string MbText(std::uint32_t blocks);

class TBurnerModule final : public BurnerController {
 public:
  using LogSink = std::function<void(const std::string&)>;
  // Names the installed help page on CD/DVD writers, where the program's
  // help on drive access is.
  static const char* const InitError;

  TBurnerModule(settings::TSECURITYINI& ini, platform::UserPort& port, LogSink log,
                PassThrough& layer = PassThrough::Process());
  ~TBurnerModule() override;

  TDiscBurner& DiscBurner() { return burner_; }
  // Where the files of the selected drive's disc are found; by default
  // the drive's mount point. The virtual writer names its disc image.
  std::function<std::string()> LocateDisc;
  // The read-back after writing for this session of the program, over the
  // VerifyAfterWrite setting.
  std::optional<bool> VerifyOverride;

  // Start-up: the drive layer; its outcome goes to the device log.
  bool DataModuleCreate();
  bool SelectConfiguredDrive();
  // Start-up with discs as the destination: whether the drive becomes
  // ready within 5 s, in the device log; a drive that is not gets its tray
  // opened, and one that writes no disc kind at all turns the destination
  // to a folder.
  void ProbeDrive();
  bool DiskStatusTimerEnabled() const { return diskStatusTimer_; }

  // BurnerController.
  bool WriterAvailable() override;
  DiscFigures Figures() override { return figures_; }
  void ClearImage() override;
  bool InsertFile(const std::string& discFolder, const std::string& path) override;
  void PrepareDiscWrite(bool finalize) override;
  bool StartAutoQuickFormat() override;
  bool BurnImage() override;
  void WaitForWrite() override;
  std::string WriteFailure() override { return lastFailure_; }
  std::string DiscLocation() override;
  void EjectTray() override;
  void CloseTray() override;

  // The disc status refresh: its lines go to the device log.
  bool RefreshDiscStatus();
  DiscInfoView DiscInformation();
  // Whether the disc in the writer may be erased: a quick erase of
  // DVD-RAM rewrites its start, a full one needs the drive's format.
  bool CanErase(bool quick);
  // An erase asked for by the user, waited for with its progress on the
  // port: nullopt when it could not be started (the drive's error in
  // DiscBurner().LastError()), else whether it ended with an error.
  std::optional<bool> EraseAndWait(bool quick);
  // The user wants the program to end (Ctrl+C): the running write stops
  // through its usual end, a running erase stops waiting for the drive, and
  // no write or erase starts from now on. Safe from any thread.
  void Stop();
  bool Stopped() const { return stopped_; }
  // Timer1: the progress of a write or an erase.
  void ProgressTick();
  // The disc change watch (every 5 s while LockWriter is on).
  void DiskStatusTick();
  // "Dedicate Writer to Task" switched in the settings.
  void SetDiskStatusWatch(bool on) { diskStatusTimer_ = on; }
  // Two 4-digit hexadecimal groups derived from the newest primary volume
  // descriptor; "0000-0000" when the drive shows no volume.
  std::string VolumeSerial();
  // The erase speed from the drive list entry at DriveIndex.
  std::uint16_t EraseSpeed(int media);

 private:
  void Log(const std::string& line);
  void Flush();
  void OnDebug(const std::string& message);
  void OnDeviceChange();
  void OnWriteDone(const std::string& error);
  void OnEraseDone(bool withError);

  settings::TSECURITYINI& ini_;
  platform::UserPort& port_;
  LogSink log_;
  TDiscBurner burner_;
  std::thread::id mainThread_;
  std::mutex pendingLock_;
  std::vector<std::string> pending_;
  DiscFigures figures_;
  std::string lastFailure_;
  std::string rememberedSerial_ = "NEW";
  bool blankSeen_ = false;
  bool eraseByRun_ = false;
  std::atomic<bool> eraseFailed_ = false;
  std::atomic<bool> stopped_ = false;
  bool diskStatusTimer_ = false;
  bool progressTimer_ = false;
  bool refreshing_ = false;
};

}  // namespace disc
