#pragma once
// The window's CD/DVD writer: the drive layer of the process (the machine's
// drives and, when the settings offer it, the virtual writer) and the burner
// controller over the configured drive, its lines in the device log.

#include <functional>
#include <memory>
#include <string>

namespace disc {
class TBurnerModule;
class VirtualWriter;
}  // namespace disc
namespace platform {
class UserPort;
}
namespace settings {
class TSECURITYINI;
}

namespace ui {

class DiscWriter {
 public:
  DiscWriter(settings::TSECURITYINI& ini, const std::string& workingFolder, platform::UserPort& port,
             std::function<void(const std::string&)> log);
  ~DiscWriter();
  DiscWriter(const DiscWriter&) = delete;
  DiscWriter& operator=(const DiscWriter&) = delete;

  disc::TBurnerModule& Module() { return *module_; }
  // The virtual writer; null when the settings do not offer it.
  disc::VirtualWriter* Virtual() const { return writer_.get(); }

 private:
  std::shared_ptr<disc::VirtualWriter> writer_;
  std::unique_ptr<disc::TBurnerModule> module_;
};

}  // namespace ui
