#pragma once
// "tallowick-cli assistant ..." and "tallowick-cli snapshot ...": the
// backup assistant's data sets, application folders and e-mail stores, and
// the system snapshot.

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>

namespace cli {

void AddSourceCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err);

}  // namespace cli
