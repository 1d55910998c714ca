#pragma once
// "tallowick-cli restore --latest | --at MOMENT": every monitored file as it
// was then, rebuilt from the chain of a full backup and the changed-files
// backups after it.

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/RestorePort.h"
#include "platform/DateTime.h"

namespace engine {
class TProgramCore;
}

namespace cli {

struct PointInTimeRequest {
  std::optional<platform::TDateTime> at;  // nullopt: the latest backup
  std::string from;                       // the archives' folder; empty: the catalog's
  RestoreChoices choices;
};

// The command's exit code; failures that end it at once are thrown.
int RestorePointInTime(const PointInTimeRequest& request, RestorePort& port, engine::TProgramCore& core,
                       std::ostream& out);

}  // namespace cli
