/*
 * Builds the device list, turns a list entry back into an address, and sends commands to the
 * selected drive through a PassThrough layer. Initialisation and RescanDevices probe every
 * adapter, target and LUN with INQUIRY and keep the CD/DVD and write-once devices as list entries.
 * SelectDevice parses one entry, checks its peripheral type, loads the drive's quirks and probes
 * its write modes. Send wraps one command in a request block, and ExecuteCommand addresses that
 * block from the selected address, waits on its completion event and leaves the last error, sense
 * bytes and busy flag for the caller.
 */
#include "disc/ScsiDevice.h"

#include <algorithm>
#include <cctype>

#include "disc/SenseTexts.h"

namespace disc {

std::string DeviceListEntry(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun, const std::string& shortName,
                            std::span<const std::uint8_t> inquiry) {
  // Example: adapter 1, target 0, lun 0 gives "1:0:0,", the same prefix that ParseDeviceId reads
  // back when the entry is selected.
  std::string entry = std::to_string(adapter) + ":" + std::to_string(target) + ":" + std::to_string(lun) + ",";
  entry += (shortName.empty() ? "?" : shortName) + ": ";
  // Vendor (8), product (16) and revision (4) as they stand.
  for (std::size_t i = 8; i < 36; ++i) entry += i < inquiry.size() ? static_cast<char>(inquiry[i]) : ' ';
  // The peripheral type is the low five bits of byte 0; a type 4 device gets the suffix but still
  // stays in the list.
  if (!inquiry.empty() && (inquiry[0] & 0x1F) == 4) entry += " (not supported)";
  return entry;
}

// Reads three decimal fields ended by ':', ':' and ','; anything after the comma, such as the name
// and inquiry text of a list entry, is ignored. A field with no digits, a wrong separator, an id
// that ends early or a value past 253 gives false and leaves address untouched. Example:
// "1:0:0,sr0: ..." gives 1, 0, 0.
bool ParseDeviceId(const std::string& deviceId, DeviceAddress& address) {
  // "adapter:target:lun," with decimal numbers: one digit each as a rule,
  // but a Linux host number can pass 9.
  int parts[3] = {0, 0, 0};
  std::size_t pos = 0;
  for (int i = 0; i < 3; ++i) {
    const char end = i < 2 ? ':' : ',';
    std::size_t start = pos;
    int value = 0;
    while (pos < deviceId.size() && std::isdigit(static_cast<unsigned char>(deviceId[pos]))) {
      value = value * 10 + (deviceId[pos] - '0');
      // The check is made after each digit, so a long run of digits cannot overflow value.
      if (value > 253) return false;
      ++pos;
    }
    // The pos >= size test catches an id cut off before its separator, such as "1:0:0".
    if (pos == start || pos >= deviceId.size() || deviceId[pos] != end) return false;
    ++pos;
    parts[i] = value;
  }
  address = {static_cast<std::uint8_t>(parts[0]), static_cast<std::uint8_t>(parts[1]),
             static_cast<std::uint8_t>(parts[2])};
  return true;
}

TSCSIDevice::TSCSIDevice(PassThrough& layer) : layer_(layer) {
  // With an uninitialised layer the count stays -1 and the list stays empty until
  // InitializeAndScan.
  if (layer_.Initialized()) {
    SRB_HAInquiry ha;
    layer_.SendRequest(ha);
    // -1 marks a failed inquiry; RescanDevices then scans no adapter.
    adapterCount_ = ha.SRB_Status == ss::Comp ? static_cast<std::int8_t>(ha.HA_Count) : -1;
    RescanDevices();
  }
}

void TSCSIDevice::Debug(const std::string& message, int kind) {
  if (OnDebugMessage) OnDebugMessage(*this, message, kind);
}

bool TSCSIDevice::InitializeAndScan(bool useSgIo, const std::string& libraryPath) {
  // Problems of the scan (a drive the user may not open) are errors of
  // their own, not scan lines, so they go out whatever DoDebug says.
  ScanMessage message = [this](const std::string& text, int kind) { Debug(text, kind); };
  if (layer_.InitializeTransport(useSgIo, libraryPath, message)) {
    SRB_HAInquiry ha;
    // Adapter 0 is asked for the number of adapters.
    ha.SRB_HaId = 0;
    layer_.SendRequest(ha);
    adapterCount_ = ha.SRB_Status == ss::Comp ? static_cast<std::int8_t>(ha.HA_Count) : -1;
    RescanDevices();
  } else {
    // The table is empty now: a list from an earlier scan would name drives that are gone.
    deviceList_.clear();
    adapterCount_ = -1;
  }
  // This reports the layer's state, not the result of the initialisation call.
  return layer_.Initialized();
}

bool TSCSIDevice::ReinitializeTransport() {
  return layer_.ReinitializeTransport([this](const std::string& text, int kind) { Debug(text, kind); });
}

void TSCSIDevice::RescanDevices() {
  deviceList_.clear();
  // The scan moves address_ to every candidate, and commands go to the current address, so the
  // selected drive is put back at the end.
  const DeviceAddress remembered = address_;
  if (DoDebug) Debug(">>> " + layer_.LayerName(), msg::Progress);
  // 255 (failed) stays a count of none; 0 is taken as 7.
  int adapters = static_cast<std::uint8_t>(adapterCount_);
  if (adapterCount_ < 0)
    adapters = 0;
  else if (adapters == 0)
    adapters = 7;
  const auto drives = layer_.Drives();
  for (int a = 0; a < adapters; ++a) {
    SRB_HAInquiry ha;
    ha.SRB_HaId = static_cast<std::uint8_t>(a);
    layer_.SendRequest(ha);
    if (DoDebug) {
      std::string id = ha.HA_Identifier;
      while (!id.empty() && id.back() == ' ') id.pop_back();
      std::string manager = ha.HA_ManagerId;
      manager.resize(16, ' ');
      Debug(">>> " + manager + " (" + id + ")", msg::Progress);
    }
    for (int t = 0; t < 8; ++t) {
      for (int l = 0; l < 8; ++l) {
        // The candidate becomes the current address, so both the Inquiry below and DriveLetter
        // refer to it.
        address_ = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(l)};
        std::array<std::uint8_t, 128> answer{};
        // An address without a drive fails the Inquiry and is skipped.
        if (!Inquiry(answer)) continue;
        const int type = answer[0] & 0x1F;
        if (type != 5 && type != 4) continue;
        deviceList_.push_back(DeviceListEntry(address_.adapter, address_.target, address_.lun, DriveLetter(), answer));
      }
    }
  }
  address_ = remembered;
  // Inquiries to empty addresses set errors, and this clears them so the scan leaves none behind.
  lastError_.clear();
}

std::string TSCSIDevice::DriveLetter() const {
  // Looks the current address up in the layer's table on every call, so a drive added by a later
  // scan is found.
  for (const auto& d : layer_.Drives())
    if (d.adapter == address_.adapter && d.target == address_.target && d.lun == address_.lun) return d.shortName;
  return {};
}

void TSCSIDevice::Reject(const std::string& deviceId) {
  // An empty id clears the selection without a message; any other rejected id is reported as an
  // error.
  if (!deviceId.empty()) Debug("INVALID DEVICE ID / NOT A CD OR DVD DRIVE", msg::Error);
  address_ = {};
  deviceId_.clear();
}

bool TSCSIDevice::SelectDevice(const std::string& deviceId) {
  DeviceAddress address;
  // Ids shorter than five characters are rejected before parsing, and ParseDeviceId rejects the
  // other malformed ones.
  if (deviceId.size() < 5 || !ParseDeviceId(deviceId, address)) {
    Reject(deviceId);
    return false;
  }
  // The address is set before the checks because ReadCapabilities and Inquiry are sent to it; a
  // rejection resets it to no address.
  address_ = address;
  deviceId_ = deviceId;
  ReadCapabilities();
  if (!Inquiry(inquiry_)) {
    inquiry_.fill(0);
    inquiry_[0] = 0x1F;  // no device: rejected below
  }
  peripheralType_ = inquiry_[0] & 0x1F;
  if (peripheralType_ != 5 && peripheralType_ != 4) {
    Reject(deviceId);
    return false;
  }
  // Vendor and product are the fixed-width fields of the INQUIRY answer at bytes 8-15 and 16-31,
  // taken with their padding.
  const std::string_view vendor(reinterpret_cast<const char*>(inquiry_.data()) + 8, 8);
  const std::string_view product(reinterpret_cast<const char*>(inquiry_.data()) + 16, 16);
  quirks_ = QuirksFor(vendor, product);
  if (quirks_.underrunProtected) capabilities_ |= cap::UnderrunProtection;
  if (quirks_.slowReadyProcessWide) SetProcessSlowReady(true);
  // Listeners are told before ProbeWriteModes runs, so at that moment WriteModes still holds the
  // earlier drive's value.
  if (OnDeviceChange) OnDeviceChange(*this);
  ProbeWriteModes();
  return true;
}

// For each write type it reads the write parameters page (page 5), sets the write and block types
// and sends the page back with MODE SELECT. The mode's bit is set only when the drive accepts the
// page. A failed MODE SENSE skips only that mode.
void TSCSIDevice::ProbeWriteModes() {
  writeModes_ = 0;
  struct Mode {
    std::uint8_t writeType, blockType, bit;
  };
  for (const Mode m : {Mode{1, 0, wm::Tao}, Mode{2, 0, wm::Sao}, Mode{3, 1, wm::Raw}}) {
    std::vector<std::uint8_t> answer(511);
    if (!ModeSense10(0x05, false, answer)) continue;
    const std::size_t at = ModePageOffset(answer, 0x05);
    // The page length byte counts the bytes after it, so adding 2 gives the whole page, capped at
    // what remains of the answer past the page start. Example: a length byte of 50 copies 52
    // bytes.
    const std::size_t pageLength = std::min<std::size_t>(answer[at + 1] + 2, answer.size() - at);
    // An all-zero 8-byte mode parameter header goes in front of the page.
    std::vector<std::uint8_t> list(8, 0);
    list.insert(list.end(), answer.begin() + at, answer.begin() + at + pageLength);
    // Padding to 16 page bytes keeps the writes up to page[15] inside the list.
    if (list.size() < 8 + 16) list.resize(8 + 16, 0);
    std::uint8_t* page = list.data() + 8;
    page[0] &= 0x3F;  // the saveable bit is not sent back
    page[2] = m.writeType;
    page[3] = 0;
    page[4] = m.blockType;
    page[8] = 0;
    page[9] = 0;
    page[14] = 0x00;
    page[15] = 0x96;  // audio pause length 150
    if (ModeSelect10(list)) writeModes_ |= m.bit;
  }
}

void TSCSIDevice::ExecuteCommand(SRB_ExecSCSICmd& srb, std::uint32_t timeoutMs) {
  // The error, sense and busy state are cleared first, so after any call they describe only this
  // command.
  lastError_.clear();
  busy_ = false;
  lastSense_.fill(0);
  // Without a layer or a selected drive the block fails here and is never sent.
  if (!layer_.Initialized() || !DriveSelected()) {
    srb.SRB_Status = ss::NotInitialized;
    return;
  }
  if (srb.SRB_Flags & srbflag::EventNotify) srb.SRB_PostProc = std::make_shared<CompletionEvent>();
  srb.SRB_Cmd = sc::ExecScsiCmd;
  srb.SRB_HaId = address_.adapter;
  srb.SRB_Target = address_.target;
  srb.SRB_Lun = address_.lun;
  srb.SRB_SenseLen = SenseLen;
  // The LUN goes into bits 5-7 of CDB byte 1 and the low five bits are kept; example: LUN 1 and
  // 0x02 give 0x22.
  srb.CDBByte[1] = static_cast<std::uint8_t>((srb.CDBByte[1] & 0x1F) | (address_.lun << 5));
  auto event = srb.SRB_PostProc;
  layer_.SendRequest(srb);
  bool timedOut = false;
  if (event) {
    // The wait is at least ten seconds, so a timeout of 5000 ms still waits 10000.
    const auto wait = std::chrono::milliseconds(std::max<std::uint32_t>(timeoutMs, 10'000));
    if (!event->WaitFor(wait)) {
      SRB_Abort abort;
      abort.SRB_HaId = srb.SRB_HaId;
      abort.SRB_ToAbort = &srb;
      layer_.SendRequest(abort);
      // A completed abort means the command was dropped, and it is reported as a timeout below.
      if (abort.SRB_Status == ss::Comp)
        timedOut = true;
      else
        event->WaitFor(std::chrono::hours(1));  // it finished as we gave up: take its answer
    }
  }
  if (timedOut) {
    // The last error stays empty: nothing came back to describe.
    srb.SRB_Status = ss::Err;
    srb.SRB_HaStat = hastat::Timeout;
  } else if (srb.SRB_Status != ss::Comp && srb.SRB_Status != ss::Pending) {
    // Up to 32 sense bytes are kept; a shorter sense area fills only its own length.
    std::copy_n(srb.SenseArea.begin(), std::min(srb.SenseArea.size(), lastSense_.size()), lastSense_.begin());
    lastError_ = LastErrorText(srb.SRB_Status, srb.SRB_HaStat, srb.SRB_TargStat,
                               std::span<const std::uint8_t>(srb.SenseArea.data(), srb.SRB_SenseLen));
    // Busy is set only when the target status is Busy and the adapter reported no fault, so
    // callers can tell a drive that is occupied from one that failed.
    busy_ = srb.SRB_Status == ss::Err && srb.SRB_HaStat == hastat::Ok && srb.SRB_TargStat == targstat::Busy;
  }
  // The event is dropped so the block holds no completion event after it returns.
  srb.SRB_PostProc.reset();
}

bool TSCSIDevice::Send(const Cdb& cdb, std::uint8_t direction, std::uint8_t* data, std::uint32_t length) {
  SRB_ExecSCSICmd srb;
  // EventNotify is always set, so ExecuteCommand waits for every catalogue command with that
  // command's own timeout.
  srb.SRB_Flags = static_cast<std::uint8_t>(direction | srbflag::EventNotify);
  srb.SRB_BufPointer = data;
  srb.SRB_BufLen = length;
  srb.SRB_CDBLen = cdb.length;
  srb.CDBByte = cdb.bytes;
  ExecuteCommand(srb, cdb.timeoutMs);
  return srb.SRB_Status == ss::Comp;
}

}  // namespace disc
