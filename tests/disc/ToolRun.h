/*
 * HaveTool looks for an executable of that name in each directory of PATH. RunTool starts the
 * program through PATH with both output streams on one pipe, reads the pipe to its end, and then
 * waits for the child to get its exit code.
 */
#pragma once
// Runs an outside reader (xorriso, isoinfo, bsdtar) and keeps what it
// printed on both streams, so a test can look for complaints.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace iso_test {

struct ToolResult {
  // Stays -1 when the pipe or the spawn fails, or when the child does not exit normally.
  int code = -1;
  std::string output;
};

inline bool HaveTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // The <= bound means an empty last entry, as after a trailing colon, is tried too, as "/name".
  for (std::size_t pos = 0; pos <= dirs.size();) {
    std::size_t end = dirs.find(':', pos);
    if (end == std::string::npos) end = dirs.size();
    if (::access((dirs.substr(pos, end - pos) + "/" + name).c_str(), X_OK) == 0) return true;
    pos = end + 1;
  }
  return false;
}

inline ToolResult RunTool(const std::vector<std::string>& args) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipefd[1]);
  ToolResult r;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipefd[0], buffer, sizeof buffer)) > 0) r.output.append(buffer, std::size_t(n));
  ::close(pipefd[0]);
  // A failed spawn leaves no child to wait for, so the output is empty and the code stays -1.
  if (spawned != 0) return r;
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace iso_test
