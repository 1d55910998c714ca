#pragma once
// Sending one SCSI command to a CD/DVD writer and getting its answer: the
// only way the disc layer talks to a drive. Two transports implement it:
// SG_IO on the drive's device node (/dev/sr*, /dev/sg*), which belongs
// beside this file, and the software drive (the virtual writer whose disc
// is an image file), which the disc layer provides because it speaks the
// MMC commands itself. The MMC code above never knows which one it drives.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

enum class ScsiDirection { None, ToDevice, FromDevice };

// One command. The spans are the caller's and must outlive Execute.
struct ScsiCommand {
  static constexpr std::size_t MaxCdbLength = 16;

  // The command descriptor block: 6, 10, 12 or 16 bytes.
  std::span<const std::uint8_t> cdb;
  ScsiDirection direction = ScsiDirection::None;
  // What goes to the device, or the room for what comes back; empty with
  // ScsiDirection::None.
  std::span<std::uint8_t> data;
  // A blank or format can take this long on a slow drive; reads and
  // inquiries far less.
  std::chrono::milliseconds timeout{30'000};
};

// Why a command got no answer from the device. With None the device
// answered, and the status and sense bytes say how.
enum class ScsiTransportError {
  None,
  BadCommand,  // refused before it was sent (see ScsiCommandProblem)
  NoDevice,    // the device is gone, or cannot be opened
  TimedOut,    // no answer within the command's time-out
  Failed,      // the system, the driver or the host adapter failed; systemError says how where it can
};

namespace scsi_status {
inline constexpr std::uint8_t Good = 0x00;
inline constexpr std::uint8_t CheckCondition = 0x02;
inline constexpr std::uint8_t Busy = 0x08;
}  // namespace scsi_status

struct ScsiResult {
  ScsiTransportError transportError = ScsiTransportError::None;
  int systemError = 0;  // errno, or the driver's own code, behind Failed or NoDevice; 0 when none
  std::uint8_t status = scsi_status::Good;
  // What the device returned with CHECK CONDITION (fixed or descriptor
  // format); empty otherwise.
  std::vector<std::uint8_t> sense;
  // Bytes of data that were not moved (SG_IO's resid): 0 when the whole
  // buffer went, more when the device had less to give.
  std::size_t residual = 0;

  // The device answered and reported no error.
  bool Good() const { return transportError == ScsiTransportError::None && status == scsi_status::Good; }
  // Bytes moved, for a command whose data span was requested bytes long.
  std::size_t Transferred(std::size_t requested) const { return residual < requested ? requested - residual : 0; }

  // Sense key, additional sense code and its qualifier, from either sense
  // format; nullopt when there are no sense bytes or they are too short.
  struct SenseCode {
    std::uint8_t key = 0, asc = 0, ascq = 0;
    bool operator==(const SenseCode&) const = default;
  };
  std::optional<SenseCode> Sense() const;
};

// Why a transport would refuse command, or nullptr when it is well formed:
// a CDB of no bytes or more than 16, data without a direction, or a
// direction without data.
const char* ScsiCommandProblem(const ScsiCommand& command);

class ScsiTransport {
 public:
  virtual ~ScsiTransport() = default;
  // Sends one command and waits for its answer, or for the time-out. Never
  // throws for the device's or the transport's failures: they are in the
  // result, for the disc layer's last error.
  virtual ScsiResult Execute(const ScsiCommand& command) = 0;
  // True when the next command is sure to be answered at once (a drive in
  // software with no hang arranged): the caller may then send it on its
  // own thread instead of one it could give up waiting for.
  virtual bool AnswersAtOnce() { return false; }
};

}  // namespace platform
