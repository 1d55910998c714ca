#pragma once
// "tallowick-cli disc image": the ISO 9660/Joliet image of files and
// folders written to a file, the disc a writer would have made.

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>

namespace cli {

void AddDiscImageCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err);

}  // namespace cli
