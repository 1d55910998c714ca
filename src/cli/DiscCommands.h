#pragma once
// "tallowick-cli disc ...": the drive list, choosing the writer, and the
// virtual writer's tray and blank discs.

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace disc {
class TBurnerModule;
class VirtualWriter;
}  // namespace disc
namespace engine {
class TProgramCore;
}
namespace platform {
class UserPort;
}

namespace cli {

// The burner controller of a command that acts as the program: the drive
// layer (the machine's drives and, when offered, the virtual writer), the
// configured drive selected, its lines in the program's device log.
struct ProgramBurner {
  std::shared_ptr<disc::VirtualWriter> writer;
  std::unique_ptr<disc::TBurnerModule> module;
  ProgramBurner();
  ProgramBurner(ProgramBurner&&) noexcept;
  ProgramBurner& operator=(ProgramBurner&&) noexcept;
  ~ProgramBurner();
};
ProgramBurner StartProgramBurner(engine::TProgramCore& core, platform::UserPort& port);


void AddDiscCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err);

}  // namespace cli
