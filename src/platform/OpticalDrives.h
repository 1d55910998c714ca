#pragma once
// Finding the CD/DVD drives of the machine: the block devices sr0, sr1, ...
// under /sys/class/block, each with its SCSI address host:channel:target:lun
// (the host plays the part of the adapter) and the identity the kernel read.

#include <string>
#include <vector>

namespace platform {

struct OpticalDrive {
  std::string name;        // "sr0"
  std::string devicePath;  // "/dev/sr0"
  int host = 0, channel = 0, target = 0, lun = 0;
  bool addressKnown = false;  // false when sysfs gave no address
  // As sysfs holds them; the INQUIRY answer of the drive itself is better.
  std::string vendor, model, revision;
};

// Sorted by the number in the name. sysRoot and devRoot are there for tests.
std::vector<OpticalDrive> FindOpticalDrives(const std::string& sysRoot = "/sys", const std::string& devRoot = "/dev");

}  // namespace platform
