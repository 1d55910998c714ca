#include "platform/ProcessRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace platform {
namespace {

// posix_spawn's attributes, released however the run ends.
struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() { posix_spawnattr_init(&attr); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

// posix_spawn's file actions, released however the run ends.
struct SpawnFileActions {
  posix_spawn_file_actions_t actions;
  SpawnFileActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions); }
};

ProcessResult Spawn(const std::string& program, const std::vector<std::string>& args,
                    const posix_spawn_file_actions_t* actions);

}  // namespace

ProcessResult ProcessRunner::RunToFile(const std::string&, const std::vector<std::string>&, const std::string&) {
  ProcessResult result;
  result.spawnError = ENOSYS;
  return result;
}

ProcessResult SystemProcessRunner::Run(const std::string& program, const std::vector<std::string>& args) {
  return Spawn(program, args, nullptr);
}

ProcessResult SystemProcessRunner::RunToFile(const std::string& program, const std::vector<std::string>& args,
                                             const std::string& outputFile) {
  // Nothing to read, and its complaints are not the user's business: what
  // it could not say shows as its exit code.
  SpawnFileActions files;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files.actions, 2, "/dev/null", O_WRONLY, 0);
  return Spawn(program, args, &files.actions);
}

namespace {

ProcessResult Spawn(const std::string& program, const std::vector<std::string>& args,
                    const posix_spawn_file_actions_t* actions) {
  ProcessResult result;
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // A worker thread may block signals, and a program that writes to sockets
  // may ignore SIGPIPE; neither is the child's business.
  SpawnAttributes spawn;
  sigset_t none, pipe;
  sigemptyset(&none);
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  posix_spawnattr_setsigmask(&spawn.attr, &none);
  posix_spawnattr_setsigdefault(&spawn.attr, &pipe);
  posix_spawnattr_setflags(&spawn.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), actions, &spawn.attr, argv.data(), environ);
  if (rc != 0) {
    result.spawnError = rc;
    return result;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    // The child was reaped elsewhere (SIGCHLD ignored): how it ended is lost.
    return result;
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace

}  // namespace platform
