#pragma once
// "tallowick-cli restore" and "tallowick-cli repair": the Restore page and
// the repair utility on a terminal, with the texts the windows show.

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>

namespace cli {

// Adds the "restore" and "repair" commands; the chosen command's work lands in run.
void AddRestoreCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err);

}  // namespace cli
