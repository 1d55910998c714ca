#pragma once
// "tallowick-cli disc ...": the drive list, choosing the writer, and the
// virtual writer's tray and blank discs.

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>

namespace cli {

void AddDiscCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err);

}  // namespace cli
