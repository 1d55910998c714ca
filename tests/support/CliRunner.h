/*
 * Gives tests the exit code and both output streams of one CLI call, without starting a process.
 */
#pragma once
// Runs tallowick-cli in-process and keeps what it printed.

#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace testing_support {

struct CliResult {
  int code;
  std::string out, err;
};

inline CliResult RunCli(std::vector<std::string> args) {
  // The program name goes first, as argv[0], the way a shell would pass it.
  args.insert(args.begin(), "tallowick-cli");
  std::vector<const char*> argv;
  for (auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  int code = cli::RunCli(int(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

}  // namespace testing_support
