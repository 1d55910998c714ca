#include "platform/ScsiTransport.h"

namespace platform {

std::optional<ScsiResult::SenseCode> ScsiResult::Sense() const {
  if (sense.empty()) return std::nullopt;
  switch (sense[0] & 0x7F) {
    case 0x70:  // fixed format, current or deferred
    case 0x71:
      // The additional sense code and qualifier are at 12 and 13; a device
      // may send fewer bytes, and then only the key is known.
      if (sense.size() < 3) return std::nullopt;
      return SenseCode{std::uint8_t(sense[2] & 0x0F), sense.size() > 12 ? sense[12] : std::uint8_t(0),
                       sense.size() > 13 ? sense[13] : std::uint8_t(0)};
    case 0x72:  // descriptor format
    case 0x73:
      if (sense.size() < 4) return std::nullopt;
      return SenseCode{std::uint8_t(sense[1] & 0x0F), sense[2], sense[3]};
    default:
      return std::nullopt;
  }
}

const char* ScsiCommandProblem(const ScsiCommand& command) {
  if (command.cdb.empty()) return "the command has no bytes";
  if (command.cdb.size() > ScsiCommand::MaxCdbLength) return "the command is longer than 16 bytes";
  if (command.direction == ScsiDirection::None && !command.data.empty()) return "data without a direction";
  if (command.direction != ScsiDirection::None && command.data.empty()) return "a direction without data";
  return nullptr;
}

}  // namespace platform
