#pragma once
// The command-line front end, callable in-process so tests can drive it.

#include <iosfwd>

namespace cli {

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace cli
