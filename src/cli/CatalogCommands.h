#pragma once
// "tallowick-cli catalog ..." and "tallowick-cli log ...": the backup
// catalog and the device log, as the windows show them.

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>

namespace cli {

void AddCatalogCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err);

}  // namespace cli
