// The command catalogue as methods of the device: each builds its block
// (MmcCdb), sends it with its data and reads what the layer keeps.

#include <vector>

#include "disc/MediaType.h"
#include "disc/ScsiDevice.h"

namespace disc {

namespace {
// Direction flags for Send; None always goes with a null buffer of length 0.
constexpr std::uint8_t None = 0;
constexpr std::uint8_t In = srbflag::DirIn;
constexpr std::uint8_t Out = srbflag::DirOut;
}  // namespace

// Each method below returns what Send returns; the ones with an output parameter leave it
// untouched when that is false.
bool TSCSIDevice::TestUnitReady(std::uint32_t timeoutMs) {
  return Send(mmc::TestUnitReady(timeoutMs), None, nullptr, 0);
}

bool TSCSIDevice::RezeroUnit() { return Send(mmc::RezeroUnit(), None, nullptr, 0); }

bool TSCSIDevice::RequestSense(std::span<std::uint8_t> answer) {
  // The block carries one allocation byte, so a 300-byte span asks for and receives 255 bytes.
  const auto n = static_cast<std::uint8_t>(std::min<std::size_t>(answer.size(), 255));
  return Send(mmc::RequestSense(n), In, answer.data(), n);
}

bool TSCSIDevice::FormatUnit(std::span<const std::uint8_t, 12> formatList) {
  // A local copy gives Send a writable pointer to the 12 bytes.
  std::array<std::uint8_t, 12> list;
  std::copy(formatList.begin(), formatList.end(), list.begin());
  return Send(mmc::FormatUnit(), Out, list.data(), list.size());
}

bool TSCSIDevice::Inquiry(std::span<std::uint8_t, 128> answer) {
  // The span's 128 bytes match the allocation mmc::Inquiry writes.
  return Send(mmc::Inquiry(), In, answer.data(), answer.size());
}

bool TSCSIDevice::StartStopUnit(bool load) {
  // The drive is let go of around the tray's move, so the system can see
  // the new disc.
  layer_.SetCloseAfterCommand(true);
  // ok is held so the flag is cleared whether the command succeeds or fails; otherwise it would
  // stay set for every later command.
  const bool ok = Send(mmc::StartStopUnit(load), None, nullptr, 0);
  layer_.SetCloseAfterCommand(false);
  return ok;
}

bool TSCSIDevice::PreventAllowMediumRemoval(bool prevent) {
  // Only allowing removal releases the drive around the command; preventing sends it with the flag
  // as it is.
  if (prevent) return Send(mmc::PreventAllowMediumRemoval(true), None, nullptr, 0);
  layer_.SetCloseAfterCommand(true);
  const bool ok = Send(mmc::PreventAllowMediumRemoval(false), None, nullptr, 0);
  layer_.SetCloseAfterCommand(false);
  return ok;
}

bool TSCSIDevice::ReadFormatCapacities(std::uint32_t& capacity) {
  // Zero-filled, so bytes the drive leaves unwritten parse as 0.
  std::array<std::uint8_t, mmc::FormatCapacitiesLength> answer{};
  if (!Send(mmc::ReadFormatCapacities(), In, answer.data(), answer.size())) return false;
  capacity = ChooseFormatCapacity(answer);
  return true;
}

bool TSCSIDevice::ReadCapacity(Capacity& capacity) {
  std::array<std::uint8_t, 8> answer{};
  if (!Send(mmc::ReadCapacity(), In, answer.data(), answer.size())) return false;
  capacity = ParseCapacity(answer);
  return true;
}

bool TSCSIDevice::Read10(std::uint32_t lba, std::uint16_t blocks, std::span<std::uint8_t> data) {
  // Transfer length is the smaller of the span and blocks × 2048; e.g. 16 blocks into a
  // 20,000-byte span move 20,000 bytes, not 32,768. 65,535 blocks × 2048 still fits 32 bits.
  const std::uint32_t length = std::min<std::uint32_t>(static_cast<std::uint32_t>(data.size()), blocks * 2048u);
  return Send(mmc::Read10(lba, blocks), In, data.data(), length);
}

bool TSCSIDevice::Write10(std::uint32_t lba, std::uint16_t blocks, std::span<const std::uint8_t> data) {
  const std::uint32_t length = std::min<std::uint32_t>(static_cast<std::uint32_t>(data.size()), blocks * 2048u);
  // The layer does not write into an outgoing buffer.
  return Send(mmc::Write10(lba, blocks), Out, const_cast<std::uint8_t*>(data.data()), length);
}

bool TSCSIDevice::SynchronizeCache(bool immediate, std::uint32_t timeoutMs) {
  return Send(mmc::SynchronizeCache(immediate, timeoutMs), None, nullptr, 0);
}

bool TSCSIDevice::ReadTocPmaAtip(bool msf, std::uint8_t format, std::uint8_t trackOrSession,
                                 std::span<std::uint8_t> answer) {
  // Same one-byte clamp as RequestSense.
  const auto n = static_cast<std::uint8_t>(std::min<std::size_t>(answer.size(), 255));
  return Send(mmc::ReadTocPmaAtip(msf, format, trackOrSession, n), In, answer.data(), n);
}

bool TSCSIDevice::GetConfiguration(std::uint8_t rt, std::uint16_t startingFeature, std::span<std::uint8_t> answer) {
  // The allocation field is two bytes, so spans over 65,535 bytes are asked for as 65,535.
  const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(answer.size(), 0xFFFF));
  return Send(mmc::GetConfiguration(rt, startingFeature, n), In, answer.data(), n);
}

bool TSCSIDevice::ReadDiscInformation(DiscInformation& info) {
  std::array<std::uint8_t, mmc::DiscInformationLength> answer{};
  if (!Send(mmc::ReadDiscInformation(), In, answer.data(), answer.size())) return false;
  info = ParseDiscInformation(answer);
  return true;
}

bool TSCSIDevice::ReadTrackInformation(std::uint32_t track, TrackInformation& info) {
  std::array<std::uint8_t, mmc::TrackInformationLength> answer{};
  if (!Send(mmc::ReadTrackInformation(track), In, answer.data(), answer.size())) return false;
  info = ParseTrackInformation(answer);
  return true;
}

bool TSCSIDevice::ReserveTrack(std::uint32_t blocks) { return Send(mmc::ReserveTrack(blocks), None, nullptr, 0); }

bool TSCSIDevice::SendOpcInformation() { return Send(mmc::SendOpcInformation(), None, nullptr, 0); }

bool TSCSIDevice::ModeSelect10(std::span<const std::uint8_t> parameters) {
  // Copied so Send gets a writable pointer; the block's parameter length is the size cut to 16
  // bits.
  std::vector<std::uint8_t> list(parameters.begin(), parameters.end());
  return Send(mmc::ModeSelect10(static_cast<std::uint16_t>(list.size())), Out, list.data(),
              static_cast<std::uint32_t>(list.size()));
}

bool TSCSIDevice::ModeSense10(std::uint8_t page, bool defaultValues, std::span<std::uint8_t> answer) {
  const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(answer.size(), 0xFFFF));
  return Send(mmc::ModeSense10(page, defaultValues, n), In, answer.data(), n);
}

bool TSCSIDevice::CloseTrackSession(bool immediate, std::uint8_t function, std::uint8_t track) {
  // The quirk reads the process-wide last detected media, not this drive's; since IsCdMedia is
  // true for every code below DvdRom, Unknown (0) also counts as CD here and loses the immediate
  // bit.
  if (immediate && quirks_.noImmediateCdClose && IsCdMedia(LastDetectedMediaType())) immediate = false;
  return Send(mmc::CloseTrackSession(immediate, function, track), None, nullptr, 0);
}

bool TSCSIDevice::ReadBufferCapacity() {
  std::array<std::uint8_t, mmc::BufferCapacityLength> answer{};
  if (!Send(mmc::ReadBufferCapacity(), In, answer.data(), answer.size())) {
    // On failure only the free figure is zeroed; DeviceBufferSize keeps its earlier value.
    DeviceFreeBufferSize = 0;
    return false;
  }
  // A free figure of FFFFFFFFh arrives here already replaced by the buffer size.
  const auto c = ParseBufferCapacity(answer);
  DeviceBufferSize = c.size;
  DeviceFreeBufferSize = c.free;
  return true;
}

bool TSCSIDevice::Blank(std::uint8_t blankingType, bool immediate) {
  return Send(mmc::Blank(blankingType, immediate), None, nullptr, 0);
}

bool TSCSIDevice::SetStreaming(std::span<const std::uint8_t, 28> descriptor) {
  // A copy of the one 28-byte performance descriptor, matching the default parameter length of
  // mmc::SetStreaming.
  std::array<std::uint8_t, 28> d;
  std::copy(descriptor.begin(), descriptor.end(), d.begin());
  return Send(mmc::SetStreaming(), Out, d.data(), d.size());
}

bool TSCSIDevice::SetCdSpeed(std::uint16_t readKBs, std::uint16_t writeKBs) {
  // 0 for either speed is sent as FFFFh by the builder.
  return Send(mmc::SetCdSpeed(readKBs, writeKBs), None, nullptr, 0);
}

bool TSCSIDevice::SendDvdStructure(std::uint8_t format, std::span<const std::uint8_t> data) {
  // Copied for a writable pointer; the length sent in the block is the size cut to 16 bits.
  std::vector<std::uint8_t> d(data.begin(), data.end());
  return Send(mmc::SendDvdStructure(format, static_cast<std::uint16_t>(d.size())), Out, d.data(),
              static_cast<std::uint32_t>(d.size()));
}

}  // namespace disc
