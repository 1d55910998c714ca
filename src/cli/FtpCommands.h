#pragma once
// "tallowick-cli ftp test": the settings dialog's "Test Connection".

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>

namespace cli {

void AddFtpCommands(CLI::App& app, std::function<int()>& run, std::ostream& out);

}  // namespace cli
