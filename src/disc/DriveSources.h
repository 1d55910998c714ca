#pragma once
// Where the device layer's drives come from: the machine's CD/DVD drives
// through SG_IO, and virtual writers.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "disc/PassThrough.h"
#include "platform/SgIoTransport.h"

namespace disc {

class VirtualWriter;

// The drives under /sys/class/block/sr*, each opened through its /dev node.
class SgIoDriveSource final : public DriveSource {
 public:
  // The roots are there for tests; so are the system calls.
  explicit SgIoDriveSource(std::string sysRoot = "/sys", std::string devRoot = "/dev",
                           platform::SgIoTransport::SystemCalls calls = platform::SgIoTransport::RealSystemCalls());
  std::vector<Found> Scan(const ScanMessage& message) override;

 private:
  std::string sysRoot_, devRoot_;
  platform::SgIoTransport::SystemCalls calls_;
  // Drives already reported as not to be opened: said once per process.
  std::set<std::string> reported_;
};

// The device-log text for a drive that cannot be opened.
std::string CannotOpenDriveText(const std::string& devicePath, int error);

// Virtual writers, listed after the real drives on adapters of their own.
class VirtualDriveSource final : public DriveSource {
 public:
  explicit VirtualDriveSource(std::vector<std::shared_ptr<VirtualWriter>> writers);
  std::vector<Found> Scan(const ScanMessage& message) override;

 private:
  std::vector<std::shared_ptr<VirtualWriter>> writers_;
};

}  // namespace disc
