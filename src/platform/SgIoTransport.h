#pragma once
// The Linux transport of the SCSI port: SG_IO on a CD/DVD drive's device
// node. The node is opened with O_NONBLOCK, so that a drive without a disc
// (or with its tray open) can still be asked what it is, read and write
// when it may, read-only otherwise.

#include <functional>
#include <string>

#include "platform/ScsiTransport.h"

namespace platform {

class SgIoTransport final : public ScsiTransport {
 public:
  // The system calls, replaceable so the request building can be tested
  // without a drive. Both follow the system's convention: -1 and errno.
  struct SystemCalls {
    std::function<int(const char* path, int flags)> open;
    std::function<int(int fd, unsigned long request, void* argument)> ioctl;
    std::function<int(int fd)> close;
  };
  static SystemCalls RealSystemCalls();

  explicit SgIoTransport(std::string devicePath, SystemCalls calls = RealSystemCalls());
  ~SgIoTransport() override;
  SgIoTransport(const SgIoTransport&) = delete;
  SgIoTransport& operator=(const SgIoTransport&) = delete;

  ScsiResult Execute(const ScsiCommand& command) override;

  // Opens the node unless it is open; false with errno kept in OpenError.
  bool Open();
  // Lets go of the node, so that other programs find the drive free; the
  // next command opens it again.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int OpenError() const { return openError_; }
  const std::string& DevicePath() const { return path_; }

 private:
  std::string path_;
  SystemCalls calls_;
  int fd_ = -1;
  int openError_ = 0;
};

}  // namespace platform
