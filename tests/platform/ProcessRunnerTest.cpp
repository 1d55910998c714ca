/*
 * Tests SystemProcessRunner against real programs: how they ended, arguments passed without a
 * shell, start failures with their error numbers, the signal state handed to the child, and output
 * sent to a file. FakeRunner stands in for it when testing SystemPowerOff, recording each call and
 * returning a fixed ProcessResult.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/PowerOff.h"
#include "platform/ProcessRunner.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace platform;
using testing_support::TempDir;

namespace {

TEST(SystemProcessRunner, ReportsHowAProgramEnded) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    bool exited;
    int exitCode, signal;
  } cases[] = {
      {"/bin/true", {}, true, 0, 0},
      {"/bin/false", {}, true, 1, 0},
      {"/bin/sh", {"-c", "exit 7"}, true, 7, 0},
      {"sh", {"-c", "exit 3"}, true, 3, 0},  // found along PATH
      {"/bin/sh", {"-c", "kill -TERM $$"}, false, -1, SIGTERM},
  };
  SystemProcessRunner runner;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + (c.args.empty() ? "" : " " + c.args.back()));
    // A program killed by a signal has exited false, exitCode -1 and the signal number; a normal
    // exit has signal 0.
    ProcessResult r = runner.Run(c.program, c.args);
    EXPECT_TRUE(r.Started());
    EXPECT_EQ(r.exited, c.exited);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.signal, c.signal);
    // Succeeded holds only for an exit with code 0.
    EXPECT_EQ(r.Succeeded(), c.exited && c.exitCode == 0);
  }
}

TEST(SystemProcessRunner, ArgumentsReachTheProgramUntouchedByAnyShell) {
  TempDir dir;
  const std::string marker = dir / "marker";
  // $0 is what the program was called; each argument arrives whole, and
  // nothing in one is expanded or run.
  const std::string tricky = "a b; touch " + marker + " $(touch " + marker + ") 'q' \"*\"";
  SystemProcessRunner runner;
  ProcessResult r =
      runner.Run("/bin/sh", {"-c", R"([ "$0" = x ] && [ "$#" = 2 ] && [ "$1" = "$2" ])", "x", tricky, tricky});
  EXPECT_TRUE(r.Succeeded());
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(SystemProcessRunner, AProgramThatCannotStartSaysWhy) {
  TempDir dir;
  const std::string notExecutable = dir / "script";
  std::ofstream(notExecutable) << "#!/bin/sh\nexit 0\n";
  ASSERT_EQ(chmod(notExecutable.c_str(), 0644), 0);

  SystemProcessRunner runner;
  struct Case {
    std::string program;
    int error;
  } cases[] = {
      {dir / "missing", ENOENT},
      {"tallowick-no-such-program", ENOENT},
      {notExecutable, EACCES},
  };
  // A bare name is looked up along PATH and gives ENOENT when absent; a file without execute
  // permission gives EACCES.
  for (const auto& c : cases) {
    ProcessResult r = runner.Run(c.program, {"x"});
    EXPECT_FALSE(r.Started()) << c.program;
    EXPECT_EQ(r.spawnError, c.error) << c.program;
    EXPECT_FALSE(r.Succeeded());
    // A program that failed to start reports exited as false.
    EXPECT_FALSE(r.exited);
  }
}

// A thread that blocks signals, or a process that ignores SIGPIPE, must
// not hand either on: the child would not stop when told to.
TEST(SystemProcessRunner, TheChildStartsWithCleanSignals) {
  sigset_t blocked, old;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &old), 0);
  // Both changes are undone before any expectation is checked, and the ASSERT above returns before
  // anything was changed.
  auto oldPipe = std::signal(SIGPIPE, SIG_IGN);

  SystemProcessRunner runner;
  ProcessResult term = runner.Run("/bin/sh", {"-c", "kill -TERM $$; exit 0"});
  ProcessResult pipe = runner.Run("/bin/sh", {"-c", "kill -PIPE $$; exit 0"});

  std::signal(SIGPIPE, oldPipe);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // Had it kept the blocked or ignored signal, each child would have gone on to exit 0 instead.
  EXPECT_EQ(term.signal, SIGTERM);
  EXPECT_EQ(pipe.signal, SIGPIPE);
}

// Records what it was asked to run and answers as told.
class FakeRunner : public ProcessRunner {
 public:
  // Every Run returns a copy of answer_.
  explicit FakeRunner(ProcessResult answer) : answer_(answer) {}
  ProcessResult Run(const std::string& program, const std::vector<std::string>& args) override {
    calls.push_back({program, args});
    return answer_;
  }
  // Public so tests can check the program and arguments of each call.
  std::vector<std::pair<std::string, std::vector<std::string>>> calls;

 private:
  ProcessResult answer_;
};

TEST(SystemPowerOff, AsksSystemctlAndSaysWhyItFailed) {
  struct Case {
    ProcessResult answer;
    bool ok;
    std::string error;
  } cases[] = {
      {{.exited = true, .exitCode = 0}, true, ""},
      {{.exited = true, .exitCode = 1}, false, "systemctl poweroff failed"},
      {{.signal = SIGKILL}, false, "systemctl poweroff failed"},
      {{.spawnError = ENOENT}, false, "systemctl: No such file or directory"},
  };
  // A non-zero exit and death by a signal give the same message. A start failure gives the program
  // name and the system's text for the error number.
  for (const auto& c : cases) {
    FakeRunner runner(c.answer);
    std::string error;
    EXPECT_EQ(SystemPowerOff(runner, &error), c.ok);
    EXPECT_EQ(error, c.error);
    // SystemPowerOff calls the runner exactly once, with "systemctl poweroff".
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].first, "systemctl");
    EXPECT_EQ(runner.calls[0].second, std::vector<std::string>{"poweroff"});
  }
}

TEST(SystemProcessRunner, RunToFileCatchesOnlyTheOutput) {
  testing_support::TempDir dir;
  SystemProcessRunner runner;
  const std::string out = dir / "out.txt";
  // Only standard output goes to the file; standard error is left out, and standard input reads as
  // empty.
  auto r = runner.RunToFile("sh", {"-c", "echo to the file; echo not there >&2; cat; exit 3"}, out);
  EXPECT_TRUE(r.Started());
  EXPECT_EQ(r.exitCode, 3);
  // Standard input reads as empty, so "cat" ends at once.
  EXPECT_EQ(testing_support::ReadWhole(out), "to the file\n");
  // A program that is not found gives ENOENT, as with Run.
  EXPECT_EQ(runner.RunToFile("no-such-program-here", {}, out).spawnError, ENOENT);
}

}  // namespace
