#pragma once
// "tallowick-cli backup": one backup with the current settings.

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>

namespace cli {

void AddBackupCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err);

}  // namespace cli
