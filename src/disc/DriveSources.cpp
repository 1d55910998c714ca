/*
 * Lists drives for the device layer from two sources. The SG_IO source finds the machine's optical
 * drives, opens each one, asks a standard INQUIRY for its identity and closes it again, then hands
 * on a transport with a release hook. The virtual source lists the given writers under one shared
 * identity with an abort hook. Both hooks hold weak pointers, so they never keep a transport
 * alive.
 */
#include "disc/DriveSources.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "disc/VirtualWriter.h"
#include "platform/OpticalDrives.h"

namespace disc {

std::string CannotOpenDriveText(const std::string& devicePath, int error) {
  std::string text = ">>> CANNOT OPEN THE DRIVE " + devicePath + " (" + std::strerror(error) + ")";
  // The group hint is added only for permission errors.
  if (error == EACCES || error == EPERM)
    text += ": ADD YOUR USER TO THE cdrom GROUP (sudo usermod -aG cdrom $USER), THEN LOG IN AGAIN";
  return text;
}

SgIoDriveSource::SgIoDriveSource(std::string sysRoot, std::string devRoot, platform::SgIoTransport::SystemCalls calls)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)), calls_(std::move(calls)) {}

std::vector<DriveSource::Found> SgIoDriveSource::Scan(const ScanMessage& message) {
  std::vector<Found> found;
  for (const auto& drive : platform::FindOpticalDrives(sysRoot_, devRoot_)) {
    auto transport = std::make_shared<platform::SgIoTransport>(drive.devicePath, calls_);
    if (!transport->Open()) {
      // A drive that can't be opened is reported once per source object. Its path is recorded even
      // when no message callback is given, so a later scan stays silent.
      if (reported_.insert(drive.devicePath).second && message)
        message(CannotOpenDriveText(drive.devicePath, transport->OpenError()), 0);
      continue;
    }
    // The standard INQUIRY, asked once and kept.
    std::uint8_t cdb[6] = {0x12, 0, 0, 0, 96, 0};
    std::vector<std::uint8_t> answer(96, 0);
    platform::ScsiCommand inquiry;
    inquiry.cdb = cdb;
    inquiry.direction = platform::ScsiDirection::FromDevice;
    inquiry.data = answer;
    inquiry.timeout = std::chrono::milliseconds(120'000);
    const auto result = transport->Execute(inquiry);
    Found f;
    if (result.Good()) {
      std::copy_n(answer.begin(), f.slot.inquiry.size(), f.slot.inquiry.begin());
    } else {
      // The kernel's copy of the identity will do for the list.
      f.slot.inquiry.fill(' ');
      // Byte 0 is 05h, the CD/DVD device type. Vendor, product and revision go at bytes 8, 16 and
      // 32, cut to their widths and space-padded as in a real answer.
      f.slot.inquiry[0] = 0x05;
      auto put = [&](const std::string& s, std::size_t at, std::size_t width) {
        std::copy_n(s.begin(), std::min(s.size(), width), f.slot.inquiry.begin() + at);
      };
      put(drive.vendor, 8, 8);
      put(drive.model, 16, 16);
      put(drive.revision, 32, 4);
    }
    transport->Close();
    f.slot.adapter = static_cast<std::uint8_t>(drive.host);
    f.slot.target = static_cast<std::uint8_t>(drive.target);
    f.slot.lun = static_cast<std::uint8_t>(drive.lun);
    // If any address part is 254 or more, the address counts as not known.
    f.addressKnown = drive.addressKnown && drive.host < 254 && drive.target < 254 && drive.lun < 254;
    f.slot.shortName = drive.name;
    std::weak_ptr<platform::SgIoTransport> weak = transport;
    f.slot.release = [weak] {
      if (auto t = weak.lock()) t->Close();
    };
    f.slot.transport = std::move(transport);
    found.push_back(std::move(f));
  }
  return found;
}

VirtualDriveSource::VirtualDriveSource(std::vector<std::shared_ptr<VirtualWriter>> writers)
    : writers_(std::move(writers)) {}

std::vector<DriveSource::Found> VirtualDriveSource::Scan(const ScanMessage&) {
  std::vector<Found> found;
  int n = 0;
  for (const auto& writer : writers_) {
    Found f;
    f.addressKnown = false;
    const auto inquiry = VirtualWriter::InquiryData();
    std::copy_n(inquiry.begin(), f.slot.inquiry.size(), f.slot.inquiry.begin());
    // The first writer takes ShortName, and later ones are named "vw1", "vw2" and so on.
    f.slot.shortName = n == 0 ? VirtualWriter::ShortName : "vw" + std::to_string(n);
    ++n;
    std::weak_ptr<VirtualWriter> weak = writer;
    f.slot.abort = [weak] {
      if (auto w = weak.lock()) w->AbortPending();
    };
    f.slot.transport = writer;
    found.push_back(std::move(f));
  }
  return found;
}

}  // namespace disc
