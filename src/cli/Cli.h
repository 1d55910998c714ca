#pragma once
// The command-line front end, callable in-process so tests can drive it.

#include <iosfwd>

namespace cli {

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Overwrites password arguments in the process's own argument memory, so
// they do not show in process listings; call with copies kept for parsing.
void HideSecrets(int argc, char** argv);

}  // namespace cli
