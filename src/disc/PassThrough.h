#pragma once
// The process-wide side of the device layer: which drives the machine has,
// how a request block reaches one of them, and the flag that makes the
// layer let go of a drive after each command. It answers the ASPI-style
// requests over a table of drives, each behind a platform::ScsiTransport:
// the system's drives through SG_IO and the virtual writers, side by side.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "disc/Srb.h"
#include "platform/ScsiTransport.h"

namespace disc {

// Signalled by the layer when a request that asked for it is done.
class CompletionEvent {
 public:
  void Set();
  // True when set within the time.
  bool WaitFor(std::chrono::milliseconds time);
  bool IsSet();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

// Runs the commands whose callers wait with an event, one after another
// on one thread per drive: the drive takes one command at a time anyway,
// and a thread started for every command cost more than a WRITE itself.
// The thread ends after a while without work and comes back with the next.
class CommandQueue : public std::enable_shared_from_this<CommandQueue> {
 public:
  void Post(std::function<void()> job);

 private:
  void Loop();
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
};

// One drive of the table.
struct DriveSlot {
  std::uint8_t adapter = 0, target = 0, lun = 0;
  std::string shortName;  // "sr0", "vw0"; empty when the drive has none
  // The first bytes of the drive's standard INQUIRY answer, asked once at
  // the scan; INQUIRY is answered from them without touching the drive.
  std::array<std::uint8_t, 40> inquiry{};
  std::shared_ptr<platform::ScsiTransport> transport;
  // Lets go of the drive (close-after-command); may be empty.
  std::function<void()> release;
  // Frees a command that does not come back; may be empty.
  std::function<void()> abort;
  // One command at a time per drive, also across an abandoned one.
  std::shared_ptr<std::mutex> busy = std::make_shared<std::mutex>();
  std::shared_ptr<CommandQueue> commands = std::make_shared<CommandQueue>();
};

// Messages of a scan: kind 0 error, 1 information (the device layer's kinds).
using ScanMessage = std::function<void(const std::string& text, int kind)>;

// Where drives come from. Scan gives the drives found, with their table
// address still to be fixed when addressKnown is false.
class DriveSource {
 public:
  virtual ~DriveSource() = default;
  struct Found {
    DriveSlot slot;
    bool addressKnown = true;
  };
  virtual std::vector<Found> Scan(const ScanMessage& message) = 0;
};

class PassThrough {
 public:
  // The layer every device object uses unless it is given another.
  static PassThrough& Process();
  // The layer's name while SG_IO carries the commands.
  static constexpr const char* SgIoLayerName = "SGIOASPI";

  explicit PassThrough(std::vector<std::shared_ptr<DriveSource>> sources = {});
  ~PassThrough();
  PassThrough(const PassThrough&) = delete;
  PassThrough& operator=(const PassThrough&) = delete;

  // The drive sources of later initialisations; the system's drives come
  // from an SgIoDriveSource, the virtual writers from their own.
  void SetSources(std::vector<std::shared_ptr<DriveSource>> sources);

  // Finds the drives and makes the layer usable when there is one. There is
  // no library on this system: useSgIo false and a library path only lead
  // to the same scan, as the library path's fallback does.
  bool InitializeTransport(bool useSgIo, const std::string& libraryPath, const ScanMessage& message = {});
  // Lets go of every drive, clears the table and initialises again with the
  // remembered preference.
  bool ReinitializeTransport(const ScanMessage& message = {});
  bool Initialized() const;
  std::string LayerName() const;

  void SendRequest(SRB_HAInquiry& srb);
  void SendRequest(SRB_GDEVBlock& srb);
  void SendRequest(SRB_ExecSCSICmd& srb);
  void SendRequest(SRB_Abort& srb);
  void SendRequest(SRB_GetDiskInfo& srb);
  // Adapter count in the low byte, the status (1, or E8h with no adapters)
  // in the high byte.
  std::uint32_t SupportInfo() const;

  void SetCloseAfterCommand(bool on);
  bool CloseAfterCommand() const;

  // The table as scanned; for the device list's names and for tests.
  std::vector<DriveSlot> Drives() const;
  std::uint8_t AdapterCount() const;

 private:
  struct Pending;
  // Commands on their threads, by request block; shared with those threads,
  // which may outlive the layer object.
  struct PendingTable {
    std::mutex mutex;
    std::map<const SRB_ExecSCSICmd*, std::shared_ptr<Pending>> commands;
  };
  std::shared_ptr<DriveSlot> Find(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun) const;
  static void Run(const std::shared_ptr<DriveSlot>& slot, SRB_ExecSCSICmd& srb, bool closeAfter);
  void ScanLocked(const ScanMessage& message);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<DriveSource>> sources_;
  std::vector<std::shared_ptr<DriveSlot>> slots_;
  bool initialized_ = false;
  bool useSgIo_ = true;
  bool closeAfterCommand_ = false;
  std::shared_ptr<PendingTable> pending_ = std::make_shared<PendingTable>();
};

// The answer of an execute request, put into the request block: status,
// host adapter and target status, sense bytes. For the transports and tests.
void CompleteFromResult(SRB_ExecSCSICmd& srb, const platform::ScsiResult& result);

}  // namespace disc
