#pragma once
// "tallowick-cli monitors ...": the folder monitors, as the monitor list
// and its dialog show them.

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>

namespace cli {

void AddMonitorCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err);

}  // namespace cli
