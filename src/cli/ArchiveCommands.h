#pragma once
// "tallowick-cli archive ...": create, list, test and extract archives.

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>

namespace cli {

// Adds the "archive" command group; the chosen command's work lands in run.
void AddArchiveCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err);

}  // namespace cli
