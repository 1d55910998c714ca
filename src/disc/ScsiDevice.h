#pragma once
// The device object of the disc writer: the drives found, the one
// selected, the commands sent to it and the texts of their failures. The
// disc writer (image, write engine, disc information) is built on it and
// reaches the drive only through it. Failures are booleans and the last
// error text, never exceptions.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "disc/DriveQuirks.h"
#include "disc/MmcAnswers.h"
#include "disc/MmcCdb.h"
#include "disc/PassThrough.h"
#include "disc/Srb.h"

namespace disc {

// Debug message kinds.
namespace msg {
inline constexpr int Error = 0;
inline constexpr int Progress = 1;
inline constexpr int Limit = 3;
inline constexpr int PathOrImport = 4;
}  // namespace msg

// The capability set.
namespace cap {
inline constexpr std::uint32_t ReadCdR = 1u << 0;
inline constexpr std::uint32_t ReadCdRw = 1u << 1;
inline constexpr std::uint32_t ReadMethod2 = 1u << 2;
inline constexpr std::uint32_t ReadDvdRom = 1u << 3;
inline constexpr std::uint32_t ReadDvdR = 1u << 4;  // DVD-R and DVD-RW
inline constexpr std::uint32_t ReadDvdRam = 1u << 5;
inline constexpr std::uint32_t WriteCdR = 1u << 6;
inline constexpr std::uint32_t WriteCdRw = 1u << 7;
inline constexpr std::uint32_t TestWrite = 1u << 8;
inline constexpr std::uint32_t WriteDvdR = 1u << 9;  // DVD-R and DVD-RW
inline constexpr std::uint32_t WriteDvdRam = 1u << 10;
inline constexpr std::uint32_t UnderrunProtection = 1u << 11;
inline constexpr std::uint32_t ReadDvdPlusRw = 1u << 12;
inline constexpr std::uint32_t ReadDvdPlusR = 1u << 13;
inline constexpr std::uint32_t WriteDvdPlusRw = 1u << 14;
inline constexpr std::uint32_t WriteDvdPlusR = 1u << 15;
inline constexpr std::uint32_t ReadDvdPlusRDl = 1u << 16;
inline constexpr std::uint32_t WriteDvdPlusRDl = 1u << 17;
}  // namespace cap

// The write-mode set.
namespace wm {
inline constexpr std::uint8_t Raw = 1;
inline constexpr std::uint8_t Sao = 2;
inline constexpr std::uint8_t Tao = 4;
}  // namespace wm

// One device-list entry: "adapter:target:lun," + the short name and ":"
// ("?:" when the drive has none) + " " + vendor, product and revision as
// the drive sent them, and " (not supported)" for a write-once device.
std::string DeviceListEntry(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun, const std::string& shortName,
                            std::span<const std::uint8_t> inquiry);

// The address a device-list entry names; false for an id that names none.
struct DeviceAddress {
  std::uint8_t adapter = NoAddress, target = NoAddress, lun = NoAddress;
};
bool ParseDeviceId(const std::string& deviceId, DeviceAddress& address);

class TSCSIDevice {
 public:
  using DebugMessageEvent = std::function<void(TSCSIDevice& sender, const std::string& message, int mType)>;
  using DeviceChangeEvent = std::function<void(TSCSIDevice& sender)>;
  using EraseDoneEvent = std::function<void(TSCSIDevice& sender, bool withError)>;

  explicit TSCSIDevice(PassThrough& layer = PassThrough::Process());
  virtual ~TSCSIDevice() = default;
  TSCSIDevice(const TSCSIDevice&) = delete;
  TSCSIDevice& operator=(const TSCSIDevice&) = delete;

  PassThrough& Layer() { return layer_; }
  bool ASPIInitialized() const { return layer_.Initialized(); }
  bool InitializeAndScan(bool useSgIo, const std::string& libraryPath);
  bool ReinitializeTransport();
  void RescanDevices();
  bool SelectDevice(const std::string& deviceId);
  // The short name of the current drive ("sr0"); empty when unknown.
  std::string DriveLetter() const;
  void ExecuteCommand(SRB_ExecSCSICmd& srb, std::uint32_t timeoutMs);

  const std::vector<std::string>& DeviceList() const { return deviceList_; }
  const std::string& DeviceId() const { return deviceId_; }
  bool DriveSelected() const { return address_.adapter != NoAddress; }
  DeviceAddress SelectedAddress() const { return address_; }
  std::int8_t AdapterCount() const { return adapterCount_; }
  const std::array<std::uint8_t, 128>& InquiryBuffer() const { return inquiry_; }
  std::uint8_t PeripheralType() const { return peripheralType_; }
  const std::string& LastError() const { return lastError_; }
  const std::array<std::uint8_t, 32>& LastSense() const { return lastSense_; }
  std::uint8_t LastAsc() const { return lastSense_[12]; }
  bool Busy() const { return busy_; }
  std::uint32_t Capabilities() const { return capabilities_; }
  bool Can(std::uint32_t capability) const { return (capabilities_ & capability) != 0; }
  std::uint8_t WriteModes() const { return writeModes_; }
  const DriveQuirks& Quirks() const { return quirks_; }
  std::mutex& Lock() { return lock_; }

  std::uint16_t DeviceMaxReadSpeed = 0, DeviceMaxWriteSpeed = 0;
  std::uint32_t DeviceBufferSize = 0, DeviceFreeBufferSize = 0;
  std::uint16_t ReadSpeed = 0;
  // Setting it sends SET CD SPEED with the current ReadSpeed.
  void SetWriteSpeed(std::uint16_t kbs);
  std::uint16_t WriteSpeed() const { return writeSpeed_; }
  bool DoDebug = false;
  std::atomic<bool> Erasing{false};

  DebugMessageEvent OnDebugMessage;
  DeviceChangeEvent OnDeviceChange;
  EraseDoneEvent OnEraseDone;

  // The capabilities page as last read with current values (bytes 8-21).
  struct SpeedPage {
    std::uint16_t maxRead = 0, currentRead = 0, maxWrite = 0, currentWrite = 0;
  };
  const SpeedPage& CapabilitiesPage() const { return page2A_; }

  // Drive questions.
  bool WaitUntilReady(int totalMs, int pollMs);
  bool ReadCapabilities();
  int DetectMediaType();
  bool SetSpeeds(std::uint16_t readKBs, std::uint16_t writeKBs);
  bool SetWriteParameters(bool testWrite, bool underrunProtection, int mediaType, bool finalize);

  // The command catalogue: each true when the command completed.
  bool TestUnitReady(std::uint32_t timeoutMs = 5000);
  bool RezeroUnit();
  bool RequestSense(std::span<std::uint8_t> answer);
  bool FormatUnit(std::span<const std::uint8_t, 12> formatList);
  bool Inquiry(std::span<std::uint8_t, 128> answer);
  bool StartStopUnit(bool load);
  bool PreventAllowMediumRemoval(bool prevent);
  bool ReadFormatCapacities(std::uint32_t& capacity);
  bool ReadCapacity(Capacity& capacity);
  bool Read10(std::uint32_t lba, std::uint16_t blocks, std::span<std::uint8_t> data);
  bool Write10(std::uint32_t lba, std::uint16_t blocks, std::span<const std::uint8_t> data);
  bool SynchronizeCache(bool immediate, std::uint32_t timeoutMs);
  bool ReadTocPmaAtip(bool msf, std::uint8_t format, std::uint8_t trackOrSession, std::span<std::uint8_t> answer);
  bool GetConfiguration(std::uint8_t rt, std::uint16_t startingFeature, std::span<std::uint8_t> answer);
  bool ReadDiscInformation(DiscInformation& info);
  bool ReadTrackInformation(std::uint32_t track, TrackInformation& info);
  bool ReserveTrack(std::uint32_t blocks);
  bool SendOpcInformation();
  bool ModeSelect10(std::span<const std::uint8_t> parameters);
  bool ModeSense10(std::uint8_t page, bool defaultValues, std::span<std::uint8_t> answer);
  // For CD media the immediate bit follows the drive's quirk.
  bool CloseTrackSession(bool immediate, std::uint8_t function, std::uint8_t track);
  bool ReadBufferCapacity();
  bool Blank(std::uint8_t blankingType, bool immediate);
  bool SetStreaming(std::span<const std::uint8_t, 28> descriptor);
  bool SetCdSpeed(std::uint16_t readKBs, std::uint16_t writeKBs);
  bool SendDvdStructure(std::uint8_t format, std::span<const std::uint8_t> data);

  // Sends one catalogue command with its data; true when it completed.
  bool Send(const Cdb& cdb, std::uint8_t direction, std::uint8_t* data, std::uint32_t length);

 protected:
  void Debug(const std::string& message, int kind);

 private:
  void Reject(const std::string& deviceId);
  void ProbeWriteModes();

  PassThrough& layer_;
  DeviceAddress address_;
  std::int8_t adapterCount_ = -1;
  std::vector<std::string> deviceList_;
  std::string deviceId_;
  std::array<std::uint8_t, 128> inquiry_{};
  std::uint8_t peripheralType_ = 0x1F;
  std::string lastError_;
  std::array<std::uint8_t, 32> lastSense_{};
  bool busy_ = false;
  std::uint32_t capabilities_ = 0;
  std::uint8_t writeModes_ = 0;
  DriveQuirks quirks_;
  std::mutex lock_;
  SpeedPage page2A_;
  bool page2ABuf_ = false;  // the BUF bit of the capabilities page itself
  std::uint16_t writeSpeed_ = 0;
};

}  // namespace disc
