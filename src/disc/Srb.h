#pragma once
// The request blocks of the ASPI-style interface the device layer speaks:
// one block per request, its request code, its status codes, and the
// host-adapter and target status values a failed command reports. The
// layout is a plain struct: nothing outside the program sees it, so only
// the fields and their meanings are kept, not the binary record.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace disc {

// Request codes.
namespace sc {
inline constexpr std::uint8_t HaInquiry = 0x00;
inline constexpr std::uint8_t GetDevType = 0x01;
inline constexpr std::uint8_t ExecScsiCmd = 0x02;
inline constexpr std::uint8_t AbortSrb = 0x03;
inline constexpr std::uint8_t GetDiskInfo = 0x06;
}  // namespace sc

// Status of a request block.
namespace ss {
inline constexpr std::uint8_t Pending = 0x00;
inline constexpr std::uint8_t Comp = 0x01;
inline constexpr std::uint8_t Abort = 0x02;
inline constexpr std::uint8_t AbortFail = 0x03;
inline constexpr std::uint8_t Err = 0x04;
inline constexpr std::uint8_t InvalidCmd = 0x80;
inline constexpr std::uint8_t InvalidHa = 0x81;
inline constexpr std::uint8_t NoDevice = 0x82;
inline constexpr std::uint8_t InvalidSrb = 0xE0;
inline constexpr std::uint8_t BufferAlign = 0xE1;
inline constexpr std::uint8_t NotInitialized = 0xE2;
inline constexpr std::uint8_t AspiIsBusy = 0xE5;
inline constexpr std::uint8_t BufferTooBig = 0xE6;
inline constexpr std::uint8_t NoAdapters = 0xE8;
}  // namespace ss

// Host adapter status of a failed command.
namespace hastat {
inline constexpr std::uint8_t Ok = 0x00;
inline constexpr std::uint8_t Timeout = 0x09;
inline constexpr std::uint8_t CommandTimeout = 0x0B;
inline constexpr std::uint8_t MessageReject = 0x0D;
inline constexpr std::uint8_t BusReset = 0x0E;
inline constexpr std::uint8_t ParityError = 0x0F;
inline constexpr std::uint8_t RequestSenseFailed = 0x10;
inline constexpr std::uint8_t SelectionTimeout = 0x11;
inline constexpr std::uint8_t DataOverrun = 0x12;
inline constexpr std::uint8_t BusFree = 0x13;
}  // namespace hastat

// Target status of a failed command.
namespace targstat {
inline constexpr std::uint8_t Good = 0x00;
inline constexpr std::uint8_t CheckCondition = 0x02;
inline constexpr std::uint8_t Busy = 0x08;
inline constexpr std::uint8_t ReservationConflict = 0x18;
inline constexpr std::uint8_t QueueFull = 0x28;
}  // namespace targstat

// Flags of an execute request.
namespace srbflag {
inline constexpr std::uint8_t DirIn = 0x08;
inline constexpr std::uint8_t DirOut = 0x10;
inline constexpr std::uint8_t EventNotify = 0x40;
}  // namespace srbflag

inline constexpr std::uint8_t SenseLen = 24;
// "No drive selected" in each byte of the selected address.
inline constexpr std::uint8_t NoAddress = 254;

// Signalled when a request that asked for it is done.
class CompletionEvent;

// An execute-command request (code 2).
struct SRB_ExecSCSICmd {
  std::uint8_t SRB_Cmd = sc::ExecScsiCmd;
  std::uint8_t SRB_Status = ss::Pending;
  std::uint8_t SRB_HaId = 0;
  std::uint8_t SRB_Flags = 0;
  std::uint8_t SRB_Target = 0;
  std::uint8_t SRB_Lun = 0;
  std::uint32_t SRB_BufLen = 0;
  std::uint8_t* SRB_BufPointer = nullptr;
  std::uint8_t SRB_SenseLen = SenseLen;
  std::uint8_t SRB_CDBLen = 0;
  std::uint8_t SRB_HaStat = 0;
  std::uint8_t SRB_TargStat = 0;
  std::shared_ptr<CompletionEvent> SRB_PostProc;
  std::array<std::uint8_t, 16> CDBByte{};
  std::array<std::uint8_t, SenseLen + 2> SenseArea{};
};

// A host-adapter inquiry (code 0).
struct SRB_HAInquiry {
  std::uint8_t SRB_Cmd = sc::HaInquiry;
  std::uint8_t SRB_Status = ss::Pending;
  std::uint8_t SRB_HaId = 0;
  std::uint8_t HA_Count = 0;
  std::uint8_t HA_SCSI_ID = 0;
  std::string HA_ManagerId;   // 16 characters
  std::string HA_Identifier;  // 16 characters
  // The adapter-unique block: alignment mask, maximum targets, maximum transfer length.
  std::uint16_t HA_AlignMask = 0;
  std::uint8_t HA_MaxTargets = 0;
  std::uint32_t HA_MaxTransferLength = 0;
};

// A device-type query (code 1).
struct SRB_GDEVBlock {
  std::uint8_t SRB_Cmd = sc::GetDevType;
  std::uint8_t SRB_Status = ss::Pending;
  std::uint8_t SRB_HaId = 0;
  std::uint8_t SRB_Target = 0;
  std::uint8_t SRB_Lun = 0;
  std::uint8_t SRB_DeviceType = 0x1F;
};

// An abort request (code 3) for an execute request still pending.
struct SRB_Abort {
  std::uint8_t SRB_Cmd = sc::AbortSrb;
  std::uint8_t SRB_Status = ss::Pending;
  std::uint8_t SRB_HaId = 0;
  SRB_ExecSCSICmd* SRB_ToAbort = nullptr;
};

// A disk-information query (code 6): answers a drive number.
struct SRB_GetDiskInfo {
  std::uint8_t SRB_Cmd = sc::GetDiskInfo;
  std::uint8_t SRB_Status = ss::Pending;
  std::uint8_t SRB_HaId = 0;
  std::uint8_t SRB_Target = 0;
  std::uint8_t SRB_Lun = 0;
  std::uint8_t SRB_Int13HDriveInfo = 0;
};

}  // namespace disc
