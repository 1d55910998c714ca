#pragma once
// Running another program and waiting for it: the power-off request and the
// system snapshot's tool. Arguments go to the program as they are, never
// through a shell, so a file name with spaces or quotes is one argument.
// The interface lets tests stand in for the system.

#include <string>
#include <vector>

namespace platform {

// How a run ended.
struct ProcessResult {
  // The system's error when the program could not be started (not found,
  // not executable); nothing ran then. 0 when it started.
  int spawnError = 0;
  // It ended by itself with exitCode; otherwise, if it started, the signal
  // signal ended it (0 when how it ended could not be learnt).
  bool exited = false;
  int exitCode = -1;
  int signal = 0;

  bool Started() const { return spawnError == 0; }
  // Started, ended by itself, and said it succeeded.
  bool Succeeded() const { return Started() && exited && exitCode == 0; }
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Starts program with args (program itself is the first argument it
  // sees) and waits for it to end. A program named without "/" is looked
  // for along PATH. It inherits the environment, the standard streams and
  // the working folder.
  virtual ProcessResult Run(const std::string& program, const std::vector<std::string>& args) = 0;
  // The same, with the program's output written to outputFile (created
  // 0600, or emptied) instead of this process's; it reads nothing and its
  // errors go nowhere. A runner that cannot redirect says ENOSYS.
  virtual ProcessResult RunToFile(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& outputFile);
};

// posix_spawn and waitpid. The child starts with no signals blocked and
// SIGPIPE at its default, whatever this process set for itself.
class SystemProcessRunner final : public ProcessRunner {
 public:
  ProcessResult Run(const std::string& program, const std::vector<std::string>& args) override;
  ProcessResult RunToFile(const std::string& program, const std::vector<std::string>& args,
                          const std::string& outputFile) override;
};

}  // namespace platform
