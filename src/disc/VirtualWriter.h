#pragma once
// A CD/DVD writer emulated in software behind the same SCSI port as a real
// drive, so the whole disc writer runs unchanged against it. Its disc is a
// file of 2048-byte sectors (LBA n at offset n x 2048) with a small side
// file for what the medium records (kind, capacity, sessions, tracks), so a
// written disc survives a restart and other tools can read it. The drive
// keeps its tray state in a third file. Tests inject faults.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "disc/VirtualMedium.h"
#include "platform/ScsiTransport.h"

namespace disc {

class VirtualWriter final : public platform::ScsiTransport {
 public:
  // The short name it has in the device list.
  static constexpr const char* ShortName = "vw0";
  static constexpr const char* ImageName = "disc.img";
  static constexpr const char* StateName = "disc.state";
  static constexpr const char* DriveStateName = "drive.state";

  // folder: where the disc and the drive's state live; created when
  // missing. The disc and tray found there are taken up again.
  explicit VirtualWriter(std::string folder);
  ~VirtualWriter() override;
  VirtualWriter(const VirtualWriter&) = delete;
  VirtualWriter& operator=(const VirtualWriter&) = delete;

  platform::ScsiResult Execute(const platform::ScsiCommand& command) override;
  // Memory and a file: every command is answered at once, unless a test
  // arranged for the next one to hang.
  bool AnswersAtOnce() override;

  // The standard INQUIRY answer (peripheral type 5).
  static std::vector<std::uint8_t> InquiryData();

  // The drive's operations, for tests and the command line. A new blank
  // disc goes in with the tray closed; a disc that was in the drive is kept
  // beside it as disc-N.img and disc-N.state. capacity 0: the medium's own.
  bool NewBlankDisc(VirtualMedium medium, std::uint32_t capacity = 0);
  // Eject opens the tray; Load closes it with the disc that is in it. The
  // drive's own tray command (START STOP UNIT) closing the tray after a
  // written disc was ejected stands for a user who took it out and put a
  // new blank disc of the same kind in: the written one is kept as
  // disc-N.img, as by NewBlankDisc.
  void Eject();
  void Load();
  // Puts the kept disc-N back into the drive (tray closed); the disc that
  // was in it becomes disc-N. False when there is no such disc.
  bool LoadKeptDisc(int number);
  std::string KeptImagePath(int number) const;
  // The discs kept beside image when it is a virtual writer's disc
  // (".../disc.img"): disc-1.img, disc-2.img, ... that exist; else none.
  static std::vector<std::string> KeptDiscImages(const std::string& image);

  struct Status {
    bool trayOpen = false;
    bool hasDisc = false;
    VirtualMedium medium = VirtualMedium::CdR;
    std::uint32_t capacity = 0;
    int discStatus = 0;  // as READ DISC INFORMATION: 0 empty, 1 incomplete, 2 complete
    int sessions = 0;    // closed sessions
    int tracks = 0;
    std::uint32_t recorded = 0;  // blocks written so far
  };
  Status Describe();
  const std::string& Folder() const { return folder_; }
  std::string ImagePath() const;
  std::string StatePath() const;

  // Faults for tests: not ready (ASC 04h) or busy for the next n commands;
  // a medium error when a READ or WRITE touches lba; the next command never
  // completes until AbortPending.
  void FailNotReady(int commands);
  void FailBusy(int commands);
  void FailMediumErrorAt(std::uint32_t lba);
  void HangNextCommand();
  // The sector at lba reads back changed once a WRITE put it on the disc.
  void CorruptAfterWrite(std::uint32_t lba);
  // The next n commands with this opcode are refused with sense (key, ASC,
  // ASCQ), as a drive does that is not ready for just that command.
  void FailCommand(std::uint8_t opcode, int n, platform::ScsiResult::SenseCode sense);
  // How many commands with this opcode reached the drive.
  int CommandCount(std::uint8_t opcode);
  void ClearFaults();
  // Ends a command that hangs; it answers as timed out.
  void AbortPending();

 private:
  struct Track {
    std::uint32_t start = 0, size = 0;
    int session = 1;
    bool closed = false;
    std::uint32_t reserved = 0;
  };
  struct Disc {
    VirtualMedium medium = VirtualMedium::CdR;
    std::uint32_t capacity = 0;
    bool formatted = false;
    int closedSessions = 0;
    bool finalized = false;
    std::vector<Track> tracks;
  };
  using Sense = platform::ScsiResult::SenseCode;

  platform::ScsiResult Dispatch(const platform::ScsiCommand& command);
  platform::ScsiResult Check(Sense sense);
  platform::ScsiResult Good(std::span<std::uint8_t> out, const std::vector<std::uint8_t>& answer);

  platform::ScsiResult Read10(const platform::ScsiCommand& c);
  platform::ScsiResult Write10(const platform::ScsiCommand& c);
  platform::ScsiResult ModeSense(const platform::ScsiCommand& c);
  platform::ScsiResult ModeSelect(const platform::ScsiCommand& c);
  platform::ScsiResult GetConfiguration(const platform::ScsiCommand& c);
  platform::ScsiResult ReadDiscInformation(const platform::ScsiCommand& c);
  platform::ScsiResult ReadTrackInformation(const platform::ScsiCommand& c);
  platform::ScsiResult ReadToc(const platform::ScsiCommand& c);
  platform::ScsiResult ReadCapacity(const platform::ScsiCommand& c);
  platform::ScsiResult ReadFormatCapacities(const platform::ScsiCommand& c);
  platform::ScsiResult CloseTrackSession(const platform::ScsiCommand& c);
  platform::ScsiResult Blank(const platform::ScsiCommand& c);
  platform::ScsiResult FormatUnit(const platform::ScsiCommand& c);
  platform::ScsiResult StartStop(const platform::ScsiCommand& c);
  platform::ScsiResult ReserveTrack(const platform::ScsiCommand& c);

  bool MediumReady() const { return !trayOpen_ && disc_.has_value(); }
  const VirtualMediumInfo& Info() const { return InfoOf(disc_->medium); }
  bool Sequential() const { return Info().sequential; }
  Track* OpenTrack();
  std::uint32_t NextTrackStart() const;
  std::uint32_t NextWritable();
  std::uint32_t Recorded();
  int DiscStatusCode();
  void LoadState();
  bool NewBlankLocked(VirtualMedium medium, std::uint32_t capacity);
  // Moves the disc in the drive aside as disc-N; its number, 0 for none.
  int KeepDisc();
  void SaveDisc();
  void SaveDrive();
  void OpenImage();
  std::vector<std::uint8_t> WriteParametersPage() const;
  std::vector<std::uint8_t> CapabilitiesPage() const;

  std::string folder_;
  std::mutex mutex_;
  std::optional<Disc> disc_;
  bool trayOpen_ = false;
  bool prevent_ = false;
  int image_ = -1;
  std::vector<std::uint8_t> page05_;
  std::uint16_t readSpeed_ = 0, writeSpeed_ = 0;
  std::uint32_t testWritten_ = 0;  // blocks a test write has passed over since the page was sent

  // Faults.
  int notReady_ = 0, busy_ = 0;
  std::optional<std::uint32_t> mediumErrorLba_, corruptLba_;
  struct CommandFault {
    int left = 0;
    Sense sense;
  };
  std::array<CommandFault, 256> commandFaults_{};
  std::array<int, 256> commandCounts_{};
  bool hangNext_ = false;
  bool hanging_ = false, released_ = false;
  std::condition_variable hangCv_;
};

}  // namespace disc
