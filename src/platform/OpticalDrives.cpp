/*
 * Lists the sysfs block-class entries named "sr" plus digits. Each gets a device path under
 * devRoot, and its SCSI address comes from the name of the folder its device link points to.
 * Vendor, model and revision are read from that device folder, and the list is then ordered by
 * drive number.
 */
#include "platform/OpticalDrives.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Gives only the first line, with trailing newlines, spaces and carriage returns cut; a missing or
// unreadable file gives an empty string.
std::string ReadLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

int NumberOf(const std::string& name) {
  int n = 0;
  // Reads the digits after "sr"; it is called only on names IsDriveName passed, so "sr12" gives 12
  // and sorts after "sr2".
  for (std::size_t i = 2; i < name.size(); ++i) n = n * 10 + (name[i] - '0');
  return n;
}

bool IsDriveName(const std::string& name) {
  return name.size() > 2 && name.compare(0, 2, "sr") == 0 &&
         std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<OpticalDrive> FindOpticalDrives(const std::string& sysRoot, const std::string& devRoot) {
  std::vector<OpticalDrive> drives;
  std::error_code ec;
  fs::directory_iterator it(fs::path(sysRoot) / "class" / "block", ec);
  if (ec) return drives;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!IsDriveName(name)) continue;
    OpticalDrive drive;
    drive.name = name;
    drive.devicePath = (fs::path(devRoot) / name).string();
    // "device" links to the SCSI device, whose folder is named by its address.
    const fs::path device = entry.path() / "device";
    const fs::path target = fs::read_symlink(device, ec);
    if (!ec) {
      char tail = 0;
      const std::string address = target.filename().string();
      // Needs exactly four numbers with nothing after: "1:0:0:0" gives 4, while any trailing
      // character fills tail and gives 5, leaving addressKnown false.
      if (std::sscanf(address.c_str(), "%d:%d:%d:%d%c", &drive.host, &drive.channel, &drive.target, &drive.lun,
                      &tail) == 4)
        drive.addressKnown = true;
    }
    ec.clear();
    drive.vendor = ReadLine(device / "vendor");
    drive.model = ReadLine(device / "model");
    drive.revision = ReadLine(device / "rev");
    drives.push_back(std::move(drive));
  }
  std::sort(drives.begin(), drives.end(),
            [](const OpticalDrive& a, const OpticalDrive& b) { return NumberOf(a.name) < NumberOf(b.name); });
  return drives;
}

}  // namespace platform
