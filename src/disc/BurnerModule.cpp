/*
 * Drives one CD/DVD writer through burner_ for the backup run: setup, drive selection and probing,
 * image building, writing, erasing and disc status. Writes and erases run on after the call that
 * starts them. WaitForWrite, StartAutoQuickFormat and EraseAndWait poll every 100 ms, calling
 * ProgressTick to report to the user port, and then wait for the library. Debug messages from
 * other threads queue under pendingLock_ until the next Flush. RefreshDiscStatus fills figures_,
 * which PrepareDiscWrite reads, and DiskStatusTick calls it again when the volume serial shows a
 * different disc.
 */
#include "disc/BurnerModule.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "disc/MediaType.h"
#include "platform/UserPort.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"

namespace disc {
namespace {

namespace keys = settings::keys;

// Two decimals with a comma every three whole digits: 1234567.891 gives "1,234,567.89".
std::string Grouped2(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.2f", v);
  std::string s = b;
  const auto dot = s.find('.');
  std::string whole = s.substr(0, dot), out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  return out + s.substr(dot);
}

// 2048-byte blocks as binary megabytes: 512 blocks make 1.0 MB.
double Mb(std::uint32_t blocks) { return double(blocks) * 2048.0 / 1048576.0; }

// The mount point of /dev/<name>, from the kernel's mount table.
std::string MountPointOf(const std::string& shortName) {
  if (shortName.empty()) return {};
  std::ifstream mounts("/proc/self/mounts");
  std::string device, point, rest;
  // Each line is read as device, mount point and the rest of the line. The first exact
  // "/dev/<name>" match wins, and the result is empty when nothing matches.
  while (mounts >> device >> point && std::getline(mounts, rest))
    if (device == "/dev/" + shortName) return point;
  return {};
}

}  // namespace

std::string SessionLine(int number, std::uint32_t start, std::uint32_t sizeBlocks) {
  char b[64];
  // The session number is padded to three digits. The start is right-aligned in eight columns from
  // the tenth character, where RefreshDiscStatus cuts it out. The size is rounded megabytes:
  // 153600 blocks show as 300 MB.
  std::snprintf(b, sizeof b, "  %03d    %8u   %4ld MB", number, start, std::lround(sizeBlocks / 512.0));
  return b;
}

std::string MbText(std::uint32_t blocks) { return Grouped2(Mb(blocks)) + " MB"; }

const char* const TBurnerModule::InitError =
    "Error initializing ASPI Layer, Please visit support page, " TALLOWICK_DISC_HELP_PAGE " for more information";

TBurnerModule::TBurnerModule(settings::TSECURITYINI& ini, platform::UserPort& port, LogSink log, PassThrough& layer)
    : ini_(ini), port_(port), log_(std::move(log)), burner_(layer), mainThread_(std::this_thread::get_id()) {
  burner_.UnderrunProtection = true;
  burner_.DoDebug = true;
  burner_.PerformOPC = true;
  burner_.CacheSize = 4194304;
  burner_.FinalizeDisc = false;
  burner_.TestWrite = false;
  burner_.Image().ReplaceFile = false;
  burner_.Image().WritePostGap = false;
  // The callbacks capture this, which is why the destructor stops any write and waits for it.
  burner_.OnDebugMessage = [this](TSCSIDevice&, const std::string& m, int) { OnDebug(m); };
  burner_.OnDeviceChange = [this](TSCSIDevice&) { OnDeviceChange(); };
  burner_.OnEraseDone = [this](TSCSIDevice&, bool withError) { OnEraseDone(withError); };
  burner_.OnWriteDone = [this](TDiscBurner&, const std::string& error) { OnWriteDone(error); };
  burner_.OnFinalizingTrack = [this](TDiscBurner&) { OnDebug(">>> FINALIZING TRACK - PLEASE WAIT"); };
}

TBurnerModule::~TBurnerModule() {
  // Stopping before waiting ends a running write instead of waiting it out; Flush then logs what
  // the write queued.
  burner_.StopWrite();
  burner_.WaitForWrite();
  Flush();
}

void TBurnerModule::Log(const std::string& line) {
  if (log_) log_(line);
}

void TBurnerModule::Flush() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(pendingLock_);
    // The lines are swapped out under the lock and logged after it is released, so log_ never runs
    // while holding pendingLock_.
    lines.swap(pending_);
  }
  for (const auto& l : lines) Log(l);
}

void TBurnerModule::OnDebug(const std::string& message) {
  // On the constructing thread, earlier queued lines go out first to keep the log in order; other
  // threads only queue.
  if (std::this_thread::get_id() == mainThread_) {
    Flush();
    Log(message);
    return;
  }
  std::lock_guard lock(pendingLock_);
  pending_.push_back(message);
}

bool TBurnerModule::DataModuleCreate() {
  if (!burner_.InitializeAndScan(true, "")) {
    Log(InitError);
    return false;
  }
  Log("ASPI Layer Initialised successfully");
  diskStatusTimer_ = ini_.Read(keys::LockWriter);
  // "NEW" means no serial has been read yet, so the first DiskStatusTick adopts the disc already
  // in the drive.
  rememberedSerial_ = "NEW";
  blankSeen_ = false;
  return true;
}

bool TBurnerModule::SelectConfiguredDrive() {
  const std::string drive = ini_.Read(keys::Drive);
  if (drive.empty()) return false;
  if (!burner_.SelectDevice(drive)) return false;
  burner_.Image().ClearImage(65535, 8191);
  return true;
}

void TBurnerModule::ProbeDrive() {
  Log(" ");
  // When the drive is ready at once or within the wait, the figures are refreshed. Otherwise the
  // tray is unlocked and opened, and a drive that writes none of the listed media switches the
  // destination setting to a folder.
  if (burner_.TestUnitReady(5000) || burner_.WaitUntilReady(5000, 1000)) {
    Log(">>> DRIVE IS READY");
    RefreshDiscStatus();
    return;
  }
  Log(">>> DRIVE IS NOT READY ");
  burner_.PreventAllowMediumRemoval(false);
  Log(burner_.StartStopUnit(false) ? ">>> EJECT MEDIUM COMMAND DONE." : ">>> EJECT MEDIUM COMMAND FAILED.");
  constexpr std::uint32_t writesAny = cap::WriteCdR | cap::WriteCdRw | cap::WriteDvdR | cap::WriteDvdRam |
                                      cap::WriteDvdPlusR | cap::WriteDvdPlusRw | cap::WriteDvdPlusRDl;
  if (!burner_.Can(writesAny)) {
    ini_.Write(keys::Backupto, settings::Destination::Folder);
  }
}

bool TBurnerModule::WriterAvailable() { return burner_.ASPIInitialized() && burner_.DriveSelected(); }

void TBurnerModule::OnDeviceChange() {
  if (!burner_.Can(cap::WriteCdR) && ini_.Read(keys::Backupto) == settings::Destination::Disc)
    port_.ShowMessage({},
                      "Warning. The Selected CD/DVD Drive does not have CD-Writing capability. Please Select a "
                      "suitable device.");
  // refreshing_ stops a device change raised during a refresh from starting another refresh.
  if (!refreshing_) RefreshDiscStatus();
}

void TBurnerModule::ClearImage() { burner_.Image().ClearImage(65535, 8191); }

bool TBurnerModule::InsertFile(const std::string& discFolder, const std::string& path) {
  // Any outcome other than a return of 1 with added counts as not inserted.
  return burner_.Image().InsertFile(discFolder, path, false) == 1 &&
         burner_.Image().LastOutcome() == InsertOutcome::added;
}

void TBurnerModule::PrepareDiscWrite(bool finalize) {
  burner_.SelectDevice(ini_.Read(keys::Drive));
  burner_.FinalizeDisc = finalize;
  burner_.FinalizeTrack = true;
  burner_.VerifyAfterWrite = VerifyOverride.value_or(ini_.Read(keys::VerifyAfterWrite));
  burner_.Image().JolietFileSystem = true;
  burner_.Image().ReplaceFile = false;
  burner_.SetWriteSpeed(0);
  // A disc that holds data gets its last session shown beside the new one.
  burner_.Image().SessionToImport = figures_.discSize != figures_.freeSpace ? -1 : 0;
  port_.SetStatus("Initialising the CD/DVD write process now.....");
}

bool TBurnerModule::BurnImage() {
  // Cleared so WriteFailure reflects this attempt. An empty image or an earlier Stop fails before
  // anything reaches the drive.
  lastFailure_.clear();
  IsoImage& image = burner_.Image();
  if (image.DirectoryCount() == 0 && image.FileCount() == 0) {
    Log(">>> No Files to Backup");
    lastFailure_ = "there were no files to write";
    return false;
  }
  if (stopped_) {
    Log(">>> DID NOT BURN");
    lastFailure_ = writeerror::Aborted;
    return false;
  }
  const int volume = ini_.Read(keys::CurrentBackupVolume);
  image.IdVolume = "Backup-" + std::to_string(volume);
  Log(image.IdVolume);
  // ProgressTick reports write progress until OnWriteDone or OnEraseDone clears this.
  progressTimer_ = true;
  if (burner_.WriteDisc()) {
    // A stop that came while the write was being set up found nothing to
    // stop yet.
    if (stopped_) burner_.StopWrite();
    return true;
  }
  Flush();
  Log(">>> DID NOT BURN");
  return false;
}

void TBurnerModule::WaitForWrite() {
  // The front end's thread waits here; progress goes on meanwhile.
  while (burner_.WriteInProgress()) {
    ProgressTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // After the polling loop, this makes sure the write has fully ended; Flush then logs what its
  // thread queued.
  burner_.WaitForWrite();
  Flush();
}

void TBurnerModule::OnWriteDone(const std::string& error) {
  Flush();
  lastFailure_ = error;
  if (!error.empty()) {
    Log(">>> BURN UNSUCCESSFUL, " + error);
  } else {
    Log(">>> BURNCD DONE, Successful!");
    port_.SetStatus("CD/DVD Burning Successful");
  }
  port_.SetProgress(0);
  progressTimer_ = false;
}

void TBurnerModule::OnEraseDone(bool withError) {
  eraseFailed_ = withError;
  port_.SetStatus(texts::EraseDone);
  port_.SetProgress(0);
  progressTimer_ = false;
}

void TBurnerModule::ProgressTick() {
  Flush();
  // An erase reports EraseProgress directly; write progress shows only while progressTimer_ is
  // set.
  if (burner_.Erasing) {
    port_.SetStatus("Formatting CD/DVD Drive ..........");
    port_.SetActivityLight(false);
    port_.SetProgress(burner_.EraseProgress());
    return;
  }
  if (!progressTimer_) return;
  const double written = double(burner_.BytesWritten()) / 1048576.0;
  const double total = double(burner_.TrackSize()) * 2048.0 / 1048576.0;
  port_.SetStatus("Burning : " + Grouped2(written) + " MB of " + Grouped2(total) + " MB Written");
  port_.SetActivityLight(false);
  // The port's bar runs 0-100: the written share of the track.
  const auto sectors = burner_.TrackSize();
  // 157286400 bytes written are 76800 sectors, which is 50 percent of a 153600-sector track. A
  // zero track size gives 0.
  port_.SetProgress(sectors ? int(burner_.BytesWritten() / 2048 * 100 / sectors) : 0);
}

std::string TBurnerModule::DiscLocation() {
  if (LocateDisc)
    if (std::string where = LocateDisc(); !where.empty()) return where;
  // A non-empty LocateDisc result wins; otherwise the mount point is used, which is empty when the
  // disc is not mounted.
  return MountPointOf(burner_.DriveLetter());
}

void TBurnerModule::EjectTray() {
  burner_.PreventAllowMediumRemoval(false);
  burner_.StartStopUnit(false);
}

void TBurnerModule::CloseTray() { burner_.StartStopUnit(true); }

std::string TBurnerModule::VolumeSerial() {
  // Linux keeps no volume serial for a disc: it is made from the newest
  // primary volume descriptor (identifier and creation date), which stays
  // the same for the same disc and changes with every session written.
  std::uint32_t start = 0;
  const int sessions = burner_.SessionCount();
  // The descriptor is sought 16 blocks after the start of the track numbered by the session count,
  // then at block 16.
  if (sessions > 0)
    if (auto t = burner_.TrackInfo(sessions)) start = t->start;
  std::vector<std::uint8_t> pvd(2048);
  auto isPvd = [&](std::uint32_t lba) {
    return burner_.ReadSectors(lba, 1, pvd.data()) && pvd[0] == 1 && std::memcmp(&pvd[1], "CD001", 5) == 0;
  };
  if (!isPvd(start + 16) && !isPvd(16)) return "0000-0000";
  std::uint32_t h = 2166136261u;
  // Those byte ranges are folded into 32 bits by xor and multiply. 0 becomes 1, so a found
  // descriptor never yields "0000-0000". The result prints as two groups of four hex digits, like
  // "1A2B-3C4D".
  for (std::size_t i = 40; i < 72; ++i) h = (h ^ pvd[i]) * 16777619u;
  for (std::size_t i = 813; i < 830; ++i) h = (h ^ pvd[i]) * 16777619u;
  if (h == 0) h = 1;
  char b[16];
  std::snprintf(b, sizeof b, "%04X-%04X", h >> 16, h & 0xFFFF);
  return b;
}

void TBurnerModule::DiskStatusTick() {
  // Does nothing unless the LockWriter setting enabled it, and does nothing while writing or
  // erasing.
  if (!diskStatusTimer_ || burner_.WriteInProgress() || burner_.Erasing) return;
  const std::string serial = VolumeSerial();
  if (rememberedSerial_ == "NEW") rememberedSerial_ = serial;
  const bool unknown = std::string(MediaTypeName(LastDetectedMediaType())) == "UNKNOWN";
  // A readable serial on known media that differs from the remembered one is a new disc: refresh
  // and clear blankSeen_. A blank disc of known media refreshes once and sets blankSeen_, so later
  // ticks skip it until a serial appears.
  if (serial != "0000-0000" || unknown || blankSeen_) {
    if (serial != "0000-0000" && !unknown && serial != rememberedSerial_) {
      rememberedSerial_ = serial;
      RefreshDiscStatus();
      blankSeen_ = false;
    }
  } else {
    rememberedSerial_ = serial;
    RefreshDiscStatus();
    blankSeen_ = true;
  }
}

bool TBurnerModule::RefreshDiscStatus() {
  // Reset clears refreshing_ on every return. figures_ starts empty, so a failed refresh leaves
  // zeros and a reason.
  refreshing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{refreshing_};
  figures_ = {};
  if (!burner_.DiscReady()) {
    Log("     Error getting session information");
    burner_.Layer().SetCloseAfterCommand(true);
    figures_.unusable = "there is no usable disc in the writer";
    return false;
  }
  const int status = burner_.DiscStatus();
  // Overwritable media always read as complete, yet take every write.
  const bool overwritable = IsOverwritable(burner_.DetectMediaType());
  if (status == -1) {
    Log("Disc Status unknown");
  } else if (status == 2 && !overwritable) {
    if (VolumeSerial() != "0000-0000") {
      figures_.unusable = "the disc in the writer is closed (finalized)";
      Log("Disc Closed/Finalized");
      EjectTray();
      port_.ShowMessage({}, "The Disk that is in the drive cannot be written to. Please insert usable media");
    } else {
      Log("Disc is Open");
    }
  }
  burner_.Layer().SetCloseAfterCommand(true);
  const int sessions = burner_.SessionCount();
  std::string lastStart;
  for (int s = 1; s <= sessions; ++s) {
    TrackInformation t;
    if (!burner_.ReadTrackInformation(std::uint32_t(s), t)) continue;
    const std::string line = SessionLine(s, t.trackStart, t.trackSize);
    Log(line);
    // Characters 9 to 16 are the start field; the last session's start ends up in the free-space
    // line.
    lastStart = line.substr(9, 8);
  }
  const std::uint32_t freeBlocks = burner_.FreeBlocks();
  const int media = LastDetectedMediaType();
  Log("Free Space = " + MbText(freeBlocks) + ", " + lastStart);
  burner_.DiscReady();
  Log("Medium = " + std::string(MediaTypeName(media)));
  const std::uint32_t used = burner_.UsedBlocks();
  const std::uint32_t capacity = burner_.CapacityBlocks();
  // No free blocks makes the disc unusable unless a reason was already set.
  if (freeBlocks == 0 && figures_.unusable.empty()) figures_.unusable = "the disc in the writer has no free space";
  // Stored as megabytes times a million: 1024 free blocks are 2.0 MB, giving 2,000,000. discSize
  // counts used plus free blocks.
  figures_.freeSpace = Mb(freeBlocks) * 1000000.0;
  figures_.discSize = Mb(used + freeBlocks) * 1000000.0;
  figures_.capacity = Mb(capacity) * 1000000.0;
  figures_.discSizeText = MbText(used + freeBlocks);
  Log("Disk Size = " + MbText(capacity));
  Log("Used Space = " + MbText(used) + ",  Sessions : " + std::to_string(sessions));
  return true;
}

DiscInfoView TBurnerModule::DiscInformation() {
  DiscInfoView v;
  // Reselects the configured drive and only reads; figures_ is left unchanged.
  burner_.SelectDevice(ini_.Read(keys::Drive));
  if (!burner_.DiscReady()) {
    v.sessions.push_back("     Error getting session information");
    burner_.Layer().SetCloseAfterCommand(true);
    return v;
  }
  v.ready = true;
  const int media = burner_.DetectMediaType();
  const int sessions = burner_.SessionCount();
  for (int s = 1; s <= sessions; ++s) {
    TrackInformation t;
    if (burner_.ReadTrackInformation(std::uint32_t(s), t))
      v.sessions.push_back(SessionLine(s, t.trackStart, t.trackSize));
  }
  const std::uint32_t freeBlocks = burner_.FreeBlocks();
  const int status = burner_.DiscStatus();
  // Status -1 is unknown and 2 is closed; any other value shows as open, and overwritable media
  // are not told apart here.
  v.status = status == -1 ? "Disc Status unknown" : status == 2 ? "Disc Closed/Finalized" : "Disc is Open";
  v.freeSpace = MbText(freeBlocks) + ", " + v.status;
  burner_.DiscReady();
  v.medium = MediaTypeName(media);
  v.discSize = MbText(burner_.CapacityBlocks());
  v.usedSpace = MbText(burner_.UsedBlocks()) + ",  Sessions : " + std::to_string(sessions);
  burner_.Layer().SetCloseAfterCommand(true);
  return v;
}

std::uint16_t TBurnerModule::EraseSpeed(int media) {
  // The drive list carries no speed text; an entry with "X" in the part
  // after its first "=" gives one ("...=16X"), anything else the maximum.
  const auto& list = burner_.DeviceList();
  const int index = ini_.Read(keys::DriveIndex);
  // An index out of range, a missing '=', or no 'X' after it gives 0.
  if (index < 0 || std::size_t(index) >= list.size()) return 0;
  const std::string& entry = list[std::size_t(index)];
  const auto eq = entry.find('=');
  if (eq == std::string::npos) return 0;
  const std::string text = entry.substr(eq + 1);
  const auto x = text.find('X');
  if (text.empty() || text == "Max" || x == std::string::npos) return 0;
  // Up to two characters after the first 'X' are parsed. "X8" gives 8, times 177 below DvdRom or
  // 1385 otherwise, so 1416 or 11080; an unparsed or non-positive value gives 0.
  const std::string digits = text.substr(x + 1, 2);
  char* end = nullptr;
  const long n = std::strtol(digits.c_str(), &end, 10);
  if (end == digits.c_str() || n <= 0) return 0;
  return std::uint16_t(std::lround(double(n) * (media < media::DvdRom ? 177 : 1385)));
}

void TBurnerModule::Stop() {
  // stopped_ also makes later BurnImage, StartAutoQuickFormat and EraseAndWait give up before
  // touching the drive.
  stopped_ = true;
  burner_.StopWrite();
  burner_.StopErase();
}

bool TBurnerModule::StartAutoQuickFormat() {
  eraseByRun_ = true;
  // False when stopped, or when the medium is neither erasable nor DVD-RAM; otherwise true once
  // the erase has ended or failed to start.
  if (stopped_) return false;
  const int media = burner_.DetectMediaType();
  if (!burner_.IsErasable() && media != media::DvdRam) return false;
  port_.SetStatus(texts::QuickEraseStatus);
  burner_.SetWriteSpeed(EraseSpeed(media));
  progressTimer_ = true;
  if (burner_.Erase(true)) {
    // The run writes next: the erase must be over first.
    while (burner_.Erasing) {
      ProgressTick();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    burner_.WaitForErase();
  }
  Flush();
  return true;
}

bool TBurnerModule::CanErase(bool quick) {
  const int media = burner_.DetectMediaType();
  // A quick erase is allowed on DVD-RAM even when IsErasable says no.
  return burner_.IsErasable() || (quick && media == media::DvdRam);
}

std::optional<bool> TBurnerModule::EraseAndWait(bool quick) {
  eraseByRun_ = false;
  port_.SetStatus(quick ? texts::QuickEraseStatus : texts::FullEraseStatus);
  burner_.SetWriteSpeed(EraseSpeed(burner_.DetectMediaType()));
  // Reset so an earlier erase's result cannot leak in. nullopt means the erase never started;
  // otherwise the result is whether OnEraseDone reported an error.
  eraseFailed_ = false;
  if (stopped_) return std::nullopt;
  if (!burner_.Erase(quick)) {
    Flush();
    return std::nullopt;
  }
  while (burner_.Erasing) {
    ProgressTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  burner_.WaitForErase();
  // The last tick flushes messages the erase queued.
  ProgressTick();
  return eraseFailed_.load();
}

}  // namespace disc
