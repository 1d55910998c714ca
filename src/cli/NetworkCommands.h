#pragma once
// "tallowick-cli network setup": the network server setup dialog.

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>

namespace cli {

void AddNetworkCommands(CLI::App& app, std::function<int()>& run, std::ostream& out);

}  // namespace cli
