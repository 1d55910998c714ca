#pragma once
// A drive that answers from a script: per opcode, the bytes to return or
// the sense to refuse with. It records every command it was sent, so a
// test can check what the device layer put on the wire.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "disc/PassThrough.h"
#include "platform/ScsiTransport.h"

namespace disc::test {

class ScriptedDrive : public platform::ScsiTransport {
 public:
  using Handler = std::function<platform::ScsiResult(const platform::ScsiCommand&)>;

  struct Sent {
    std::vector<std::uint8_t> cdb, dataOut;
  };

  platform::ScsiResult Execute(const platform::ScsiCommand& c) override {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      Sent s{{c.cdb.begin(), c.cdb.end()}, {}};
      if (c.direction == platform::ScsiDirection::ToDevice) s.dataOut.assign(c.data.begin(), c.data.end());
      sent_.push_back(std::move(s));
      auto it = handlers_.find(c.cdb[0]);
      if (it != handlers_.end()) handler = it->second;
    }
    return handler ? handler(c) : Refusal(0x05, 0x20, 0x00);
  }

  void On(std::uint8_t opcode, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[opcode] = std::move(handler);
  }
  // Answers with these bytes (cut to, or padded with zeros to, the room given).
  void Answer(std::uint8_t opcode, std::vector<std::uint8_t> bytes) {
    On(opcode, [bytes](const platform::ScsiCommand& c) {
      std::fill(c.data.begin(), c.data.end(), 0);
      std::copy_n(bytes.begin(), std::min(bytes.size(), c.data.size()), c.data.begin());
      return platform::ScsiResult{};
    });
  }
  void Refuse(std::uint8_t opcode, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    On(opcode, [=](const platform::ScsiCommand&) { return Refusal(key, asc, ascq); });
  }
  void Accept(std::uint8_t opcode) {
    On(opcode, [](const platform::ScsiCommand&) { return platform::ScsiResult{}; });
  }

  static platform::ScsiResult Refusal(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
    platform::ScsiResult r;
    r.status = platform::scsi_status::CheckCondition;
    r.sense = {0x70, 0, key, 0, 0, 0, 0, 10, 0, 0, 0, 0, asc, ascq, 0, 0, 0, 0};
    return r;
  }

  std::vector<Sent> SentWith(std::uint8_t opcode) {
    std::lock_guard lock(mutex_);
    std::vector<Sent> out;
    for (const auto& s : sent_)
      if (s.cdb[0] == opcode) out.push_back(s);
    return out;
  }
  void ClearSent() {
    std::lock_guard lock(mutex_);
    sent_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<std::uint8_t, Handler> handlers_;
  std::vector<Sent> sent_;
};

// The standard INQUIRY answer of a drive with this identity.
inline std::array<std::uint8_t, 40> InquiryOf(std::uint8_t type, const std::string& vendor8,
                                              const std::string& product16, const std::string& revision4) {
  std::array<std::uint8_t, 40> d{};
  d[0] = type;
  std::string id = vendor8 + product16 + revision4;
  id.resize(28, ' ');
  std::copy(id.begin(), id.end(), d.begin() + 8);
  return d;
}

// Puts fixed drives into a layer's table.
class FixedDrives : public DriveSource {
 public:
  void Add(DriveSlot slot, bool addressKnown = true) { drives_.push_back({std::move(slot), addressKnown}); }
  std::vector<Found> Scan(const ScanMessage&) override { return drives_; }

 private:
  std::vector<Found> drives_;
};

}  // namespace disc::test
