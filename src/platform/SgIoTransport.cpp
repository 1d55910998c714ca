/*
 * Sends one ScsiCommand through SG_IO on the drive's device node and maps the sg driver's answer
 * onto ScsiResult. The descriptor opens on first use and stays open between commands until Close
 * or a lost device. Execute fills an sg_io_hdr_t around local CDB and sense buffers and the
 * caller's data span. It then sorts the outcome into an ioctl failure, a time-out, a lost device,
 * another host failure, or the device's own status and sense.
 */
#include "platform/SgIoTransport.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace platform {
namespace {

// The host and driver codes of the sg driver that matter here.
constexpr unsigned short HostTimeOut = 0x03;    // DID_TIME_OUT
// Host codes that mean no device answered; they are reported as NoDevice rather than Failed.
constexpr unsigned short HostNoConnect = 0x01;  // DID_NO_CONNECT
constexpr unsigned short HostBadTarget = 0x04;  // DID_BAD_TARGET
// Driver codes are compared against the low four bits of driver_status, while DriverSense is
// tested as a flag on the whole field.
constexpr unsigned short DriverTimeOut = 0x06;  // DRIVER_TIMEOUT
constexpr unsigned short DriverSense = 0x08;    // DRIVER_SENSE

}  // namespace

SgIoTransport::SystemCalls SgIoTransport::RealSystemCalls() {
  return {[](const char* path, int flags) { return ::open(path, flags | O_CLOEXEC); },
          [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); },
          [](int fd) { return ::close(fd); }};
}

SgIoTransport::SgIoTransport(std::string devicePath, SystemCalls calls)
    : path_(std::move(devicePath)), calls_(std::move(calls)) {}

SgIoTransport::~SgIoTransport() { Close(); }

bool SgIoTransport::Open() {
  if (fd_ >= 0) return true;
  // Writing needs the node open for writing; a user who may only read the
  // drive can still list it and read discs.
  fd_ = calls_.open(path_.c_str(), O_RDWR | O_NONBLOCK);
  // Falls back to read-only. openError_ keeps the errno of the last attempt, or 0 on success.
  if (fd_ < 0) fd_ = calls_.open(path_.c_str(), O_RDONLY | O_NONBLOCK);
  openError_ = fd_ < 0 ? errno : 0;
  return fd_ >= 0;
}

void SgIoTransport::Close() {
  if (fd_ >= 0) calls_.close(fd_);
  fd_ = -1;
}

ScsiResult SgIoTransport::Execute(const ScsiCommand& command) {
  ScsiResult result;
  if (ScsiCommandProblem(command)) {
    result.transportError = ScsiTransportError::BadCommand;
    return result;
  }
  if (!Open()) {
    result.transportError = ScsiTransportError::NoDevice;
    result.systemError = openError_;
    return result;
  }
  // The CDB is copied into a zeroed 16-byte array for the ioctl, and cmd_len tells the driver how
  // many of its bytes count.
  std::array<std::uint8_t, ScsiCommand::MaxCdbLength> cdb{};
  std::copy(command.cdb.begin(), command.cdb.end(), cdb.begin());
  std::array<std::uint8_t, 64> sense{};

  sg_io_hdr_t hdr{};
  hdr.interface_id = 'S';
  switch (command.direction) {
    case ScsiDirection::None:
      hdr.dxfer_direction = SG_DXFER_NONE;
      break;
    case ScsiDirection::ToDevice:
      hdr.dxfer_direction = SG_DXFER_TO_DEV;
      break;
    case ScsiDirection::FromDevice:
      hdr.dxfer_direction = SG_DXFER_FROM_DEV;
      break;
  }
  hdr.cmd_len = static_cast<unsigned char>(command.cdb.size());
  hdr.cmdp = cdb.data();
  hdr.mx_sb_len = static_cast<unsigned char>(sense.size());
  hdr.sbp = sense.data();
  hdr.dxfer_len = static_cast<unsigned int>(command.data.size());
  hdr.dxferp = command.data.empty() ? nullptr : command.data.data();
  const auto ms = command.timeout.count();
  // The driver takes unsigned milliseconds, so zero or negative becomes 1 ms and anything above
  // 0x7FFFFFFF is capped; the default 30'000 passes through unchanged.
  hdr.timeout = ms <= 0 ? 1u : static_cast<unsigned int>(std::min<long long>(ms, 0x7FFFFFFF));

  if (calls_.ioctl(fd_, SG_IO, &hdr) < 0) {
    const int e = errno;
    result.systemError = e;
    // A drive unplugged under an open descriptor answers ENODEV or ENXIO.
    result.transportError =
        (e == ENODEV || e == ENXIO || e == ENOENT) ? ScsiTransportError::NoDevice : ScsiTransportError::Failed;
    // Dropping the dead descriptor lets the next Execute reopen the node, for example once the
    // drive is plugged in again.
    if (result.transportError == ScsiTransportError::NoDevice) Close();
    return result;
  }
  result.residual = hdr.resid > 0 ? static_cast<std::size_t>(hdr.resid) : 0;
  const unsigned short driver = hdr.driver_status & 0x0F;
  // Time-out is checked before the other host codes, and in that case no status or sense is
  // reported.
  if (hdr.host_status == HostTimeOut || driver == DriverTimeOut) {
    result.transportError = ScsiTransportError::TimedOut;
    return result;
  }
  if (hdr.host_status == HostNoConnect || hdr.host_status == HostBadTarget) {
    result.transportError = ScsiTransportError::NoDevice;
    return result;
  }
  if (hdr.host_status != 0) {
    result.transportError = ScsiTransportError::Failed;
    result.systemError = EIO;
    return result;
  }
  result.status = hdr.status;
  // Some drivers report sense bytes with the driver flag and a status of 0.
  if (hdr.sb_len_wr > 0 && (hdr.status == scsi_status::CheckCondition || (hdr.driver_status & DriverSense))) {
    // Either way the result reads CHECK CONDITION, so callers can test the status alone; the sense
    // copy is cut to sb_len_wr and to the 64-byte buffer.
    result.status = scsi_status::CheckCondition;
    result.sense.assign(sense.begin(), sense.begin() + std::min<std::size_t>(hdr.sb_len_wr, sense.size()));
  }
  return result;
}

}  // namespace platform
