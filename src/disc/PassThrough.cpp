#include "disc/PassThrough.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace disc {

void CompletionEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  cv_.notify_all();
}

bool CompletionEvent::WaitFor(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, time, [this] { return set_; });
}

bool CompletionEvent::IsSet() {
  std::lock_guard lock(mutex_);
  return set_;
}

void CommandQueue::Post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  if (running_) {
    cv_.notify_one();
    return;
  }
  running_ = true;
  // The thread keeps the queue alive; the layer may go before it ends.
  std::thread([self = shared_from_this()] { self->Loop(); }).detach();
}

void CommandQueue::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!cv_.wait_for(lock, std::chrono::seconds(2), [this] { return !jobs_.empty(); })) {
      running_ = false;
      return;
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what it holds goes now, not with the next command
    lock.lock();
  }
}

// A command running on its drive's command thread. Until it is abandoned the request
// block is alive and its answer goes into it; after that it goes nowhere.
struct PassThrough::Pending {
  std::mutex mutex;
  bool abandoned = false;
  std::shared_ptr<DriveSlot> slot;
};

namespace {

// Sense bytes in descriptor format (72h, 73h) become the fixed format the
// texts and the wait loops read: key at 2, ASC at 12, ASCQ at 13.
std::vector<std::uint8_t> FixedSense(const std::vector<std::uint8_t>& sense) {
  if (sense.size() < 4 || ((sense[0] & 0x7F) != 0x72 && (sense[0] & 0x7F) != 0x73)) return sense;
  std::vector<std::uint8_t> fixed(18, 0);
  fixed[0] = (sense[0] & 0x7F) == 0x72 ? 0x70 : 0x71;
  fixed[2] = sense[1] & 0x0F;
  fixed[7] = 10;
  fixed[12] = sense[2];
  fixed[13] = sense[3];
  return fixed;
}

}  // namespace

void CompleteFromResult(SRB_ExecSCSICmd& srb, const platform::ScsiResult& result) {
  using platform::ScsiTransportError;
  srb.SRB_HaStat = hastat::Ok;
  srb.SRB_TargStat = targstat::Good;
  switch (result.transportError) {
    case ScsiTransportError::None:
      break;
    case ScsiTransportError::BadCommand:
      srb.SRB_Status = ss::InvalidCmd;
      return;
    case ScsiTransportError::NoDevice:
      srb.SRB_Status = ss::NoDevice;
      return;
    case ScsiTransportError::TimedOut:
      srb.SRB_Status = ss::Err;
      srb.SRB_HaStat = hastat::Timeout;
      return;
    case ScsiTransportError::Failed:
      // The system or the host adapter dropped the command on its way.
      srb.SRB_Status = ss::Err;
      srb.SRB_HaStat = hastat::BusFree;
      return;
  }
  if (result.status == platform::scsi_status::Good) {
    srb.SRB_Status = ss::Comp;
    return;
  }
  srb.SRB_Status = ss::Err;
  srb.SRB_TargStat = result.status;
  const auto sense = FixedSense(result.sense);
  srb.SenseArea.fill(0);
  std::copy_n(sense.begin(), std::min<std::size_t>({sense.size(), srb.SRB_SenseLen, srb.SenseArea.size()}),
              srb.SenseArea.begin());
}

PassThrough& PassThrough::Process() {
  static PassThrough layer;
  return layer;
}

PassThrough::PassThrough(std::vector<std::shared_ptr<DriveSource>> sources) : sources_(std::move(sources)) {}

PassThrough::~PassThrough() {
  std::lock_guard lock(mutex_);
  for (auto& slot : slots_)
    if (slot->release) slot->release();
}

void PassThrough::SetSources(std::vector<std::shared_ptr<DriveSource>> sources) {
  std::lock_guard lock(mutex_);
  sources_ = std::move(sources);
}

void PassThrough::ScanLocked(const ScanMessage& message) {
  for (auto& slot : slots_)
    if (slot->release) slot->release();
  slots_.clear();
  std::vector<DriveSource::Found> found;
  for (auto& source : sources_) {
    auto more = source->Scan(message);
    std::move(more.begin(), more.end(), std::back_inserter(found));
  }
  // Drives without an address get adapters above the highest real one, as
  // the table must not have two drives at one address.
  int highest = -1;
  for (auto& f : found)
    if (f.addressKnown) highest = std::max<int>(highest, f.slot.adapter);
  int next = highest + 1;
  for (auto& f : found) {
    if (!f.addressKnown) {
      f.slot.adapter = static_cast<std::uint8_t>(next++);
      f.slot.target = 0;
      f.slot.lun = 0;
    }
    slots_.push_back(std::make_shared<DriveSlot>(std::move(f.slot)));
  }
}

bool PassThrough::InitializeTransport(bool useSgIo, const std::string& /*libraryPath*/, const ScanMessage& message) {
  std::lock_guard lock(mutex_);
  useSgIo_ = useSgIo;
  ScanLocked(message);
  initialized_ = !slots_.empty();
  return initialized_;
}

bool PassThrough::ReinitializeTransport(const ScanMessage& message) {
  bool useSgIo;
  {
    std::lock_guard lock(mutex_);
    useSgIo = useSgIo_;
    initialized_ = false;
  }
  return InitializeTransport(useSgIo, {}, message);
}

bool PassThrough::Initialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

std::string PassThrough::LayerName() const { return SgIoLayerName; }

std::uint8_t PassThrough::AdapterCount() const {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (auto& slot : slots_) count = std::max(count, slot->adapter + 1);
  return static_cast<std::uint8_t>(count);
}

std::vector<DriveSlot> PassThrough::Drives() const {
  std::lock_guard lock(mutex_);
  std::vector<DriveSlot> drives;
  for (auto& slot : slots_) drives.push_back(*slot);
  return drives;
}

std::shared_ptr<DriveSlot> PassThrough::Find(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun) const {
  std::lock_guard lock(mutex_);
  for (auto& slot : slots_)
    if (slot->adapter == adapter && slot->target == target && slot->lun == lun) return slot;
  return nullptr;
}

void PassThrough::SendRequest(SRB_HAInquiry& srb) {
  if (srb.SRB_Cmd != sc::HaInquiry) {
    srb.SRB_Status = ss::Err;
    return;
  }
  const std::uint8_t count = AdapterCount();
  if (srb.SRB_HaId >= count) {
    srb.SRB_Status = ss::InvalidHa;
    return;
  }
  srb.HA_Count = count;
  srb.HA_SCSI_ID = 7;
  srb.HA_ManagerId = "TALLOWICK SG_IO ";
  std::string id = "SGIO " + std::to_string(srb.SRB_HaId);
  id.resize(16, ' ');
  srb.HA_Identifier = id;
  srb.HA_AlignMask = 7;
  srb.HA_MaxTargets = 8;
  srb.HA_MaxTransferLength = 0xFF0000;
  srb.SRB_Status = ss::Comp;
}

void PassThrough::SendRequest(SRB_GDEVBlock& srb) {
  if (srb.SRB_Cmd != sc::GetDevType) {
    srb.SRB_Status = ss::Err;
    return;
  }
  if (Find(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun)) {
    srb.SRB_DeviceType = 5;
    srb.SRB_Status = ss::Comp;
  } else {
    srb.SRB_DeviceType = 0x1F;
    srb.SRB_Status = ss::NoDevice;
  }
}

void PassThrough::SendRequest(SRB_GetDiskInfo& srb) {
  // No drive numbers here: the query never completes.
  srb.SRB_Status = srb.SRB_Cmd == sc::GetDiskInfo ? ss::Pending : ss::Err;
}

void PassThrough::SendRequest(SRB_Abort& srb) {
  if (srb.SRB_Cmd != sc::AbortSrb) {
    srb.SRB_Status = ss::Err;
    return;
  }
  std::shared_ptr<Pending> pending;
  {
    std::lock_guard lock(pending_->mutex);
    auto it = pending_->commands.find(srb.SRB_ToAbort);
    if (it != pending_->commands.end()) {
      pending = it->second;
      pending_->commands.erase(it);
    }
  }
  if (!pending) {
    srb.SRB_Status = ss::AbortFail;
    return;
  }
  {
    std::lock_guard lock(pending->mutex);
    pending->abandoned = true;
  }
  if (pending->slot->abort) pending->slot->abort();
  srb.SRB_Status = ss::Comp;
}

void PassThrough::Run(const std::shared_ptr<DriveSlot>& slot, SRB_ExecSCSICmd& srb, bool closeAfter) {
  platform::ScsiCommand command;
  command.cdb = std::span<const std::uint8_t>(srb.CDBByte.data(), std::min<std::size_t>(srb.SRB_CDBLen, 16));
  if (srb.SRB_Flags & srbflag::DirIn)
    command.direction = platform::ScsiDirection::FromDevice;
  else if (srb.SRB_Flags & srbflag::DirOut)
    command.direction = platform::ScsiDirection::ToDevice;
  if (command.direction != platform::ScsiDirection::None && srb.SRB_BufPointer)
    command.data = std::span<std::uint8_t>(srb.SRB_BufPointer, srb.SRB_BufLen);
  // The drive's own time-out is the emulation's 120 s; the layer's wait
  // for the event decides when the caller stops waiting.
  command.timeout = std::chrono::milliseconds(120'000);
  platform::ScsiResult result;
  {
    std::lock_guard busy(*slot->busy);
    result = slot->transport->Execute(command);
    if (closeAfter && slot->release) slot->release();
  }
  CompleteFromResult(srb, result);
}

void PassThrough::SendRequest(SRB_ExecSCSICmd& srb) {
  // Whatever ends at once still signals the caller's event.
  auto answered = [&srb](std::uint8_t status) {
    srb.SRB_Status = status;
    if (srb.SRB_PostProc) srb.SRB_PostProc->Set();
  };
  if (srb.SRB_Cmd != sc::ExecScsiCmd) return answered(ss::Err);
  auto slot = Find(srb.SRB_HaId, srb.SRB_Target, srb.SRB_Lun);
  if (!slot) return answered(ss::NoDevice);
  // INQUIRY comes from the answer kept at the scan: a busy or sleeping drive
  // still says what it is.
  if (srb.CDBByte[0] == 0x12 && (srb.SRB_Flags & srbflag::DirIn) && srb.SRB_BufPointer) {
    std::memset(srb.SRB_BufPointer, 0, srb.SRB_BufLen);
    std::memcpy(srb.SRB_BufPointer, slot->inquiry.data(), std::min<std::size_t>(36, srb.SRB_BufLen));
    srb.SRB_HaStat = hastat::Ok;
    srb.SRB_TargStat = targstat::Good;
    return answered(ss::Comp);
  }
  srb.SRB_Status = ss::Pending;
  const bool closeAfter = CloseAfterCommand();
  if (!srb.SRB_PostProc) {
    Run(slot, srb, closeAfter);
    return;
  }
  if (slot->transport->AnswersAtOnce()) {
    // Nothing to give up on: the caller's thread sends it, which spares
    // every WRITE of a track two thread switches.
    Run(slot, srb, closeAfter);
    srb.SRB_PostProc->Set();
    return;
  }
  // With an event the command runs on the drive's command thread, so a caller can
  // stop waiting for a drive that does not answer. The thread works on its
  // own copy of the data and hands the answer over only while the request
  // block is still wanted.
  auto pending = std::make_shared<Pending>();
  pending->slot = slot;
  {
    std::lock_guard lock(pending_->mutex);
    pending_->commands[&srb] = pending;
  }
  auto copy = std::make_shared<SRB_ExecSCSICmd>(srb);
  std::vector<std::uint8_t> data;
  if (srb.SRB_BufPointer && srb.SRB_BufLen) data.assign(srb.SRB_BufPointer, srb.SRB_BufPointer + srb.SRB_BufLen);
  SRB_ExecSCSICmd* target = &srb;
  slot->commands->Post([table = pending_, slot, pending, copy, data = std::move(data), target, closeAfter]() mutable {
    copy->SRB_BufPointer = data.empty() ? nullptr : data.data();
    copy->SRB_PostProc.reset();
    Run(slot, *copy, closeAfter);
    std::lock_guard lock(pending->mutex);
    if (pending->abandoned) return;
    {
      std::lock_guard commands(table->mutex);
      table->commands.erase(target);
    }
    if (!data.empty() && (copy->SRB_Flags & srbflag::DirIn))
      std::memcpy(target->SRB_BufPointer, data.data(), data.size());
    target->SRB_HaStat = copy->SRB_HaStat;
    target->SRB_TargStat = copy->SRB_TargStat;
    target->SenseArea = copy->SenseArea;
    auto event = target->SRB_PostProc;
    target->SRB_Status = copy->SRB_Status;
    if (event) event->Set();
  });
}

std::uint32_t PassThrough::SupportInfo() const {
  const std::uint8_t count = AdapterCount();
  return count == 0 ? (std::uint32_t(ss::NoAdapters) << 8) : ((std::uint32_t(ss::Comp) << 8) | count);
}

void PassThrough::SetCloseAfterCommand(bool on) {
  std::lock_guard lock(mutex_);
  closeAfterCommand_ = on;
}

bool PassThrough::CloseAfterCommand() const {
  std::lock_guard lock(mutex_);
  return closeAfterCommand_;
}

}  // namespace disc
