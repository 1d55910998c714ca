/*
 * Runs the foreground scheduler in a forked child whose standard output goes into a pipe, and
 * reads that pipe with ReadUntil. ReadUntil polls with the time that is left and stops once the
 * expected text arrives. While the child runs, a second CLI call must be refused because the child
 * holds the program's lock. A SIGINT must then make the child print its stop line and exit with
 * code 0.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "cli/Cli.h"
#include "support/CliRunner.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads from fd until `text` has arrived or the time is up.
bool ReadUntil(int fd, std::string& got, const std::string& text, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (got.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    // A timeout or a poll failure ends the wait with false. At end of file the result is whether
    // the text has already arrived.
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) return false;
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return got.find(text) != std::string::npos;
    got.append(buffer, size_t(n));
  }
  return true;
}

// The foreground scheduler shows the schedule, holds the program's lock
// while it runs, and stops cleanly on an interrupt.
TEST(CliSchedule, ShowsTheScheduleAndStopsOnInterrupt) {
  testing_support::TempHome home;
  ASSERT_EQ(testing_support::RunCli({"settings", "set", "Main", "BackupMinute", "5"}).code, 0);
  ASSERT_EQ(testing_support::RunCli({"settings", "set", "Main", "Frequency", "1"}).code, 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    const char* argv[] = {"tallowick-cli", "schedule", "--no"};
    // The child runs the CLI in its own process and leaves through _exit, so it never runs the
    // parent's teardown.
    int code = cli::RunCli(3, argv, std::cout, std::cerr);
    std::cout.flush();
    _exit(code);
  }
  // The parent closes its write end, so the pipe reports end of file once the child has exited.
  close(out[1]);
  std::string got;
  // The default BackupHour 16, minute 5 and daily Frequency 1 give 16:05.
  const bool started = ReadUntil(out[0], got, "Next Daily Backup due at: 16:05\n", std::chrono::seconds(30));
  if (started) {
    auto second = testing_support::RunCli({"backup", "--no"});
    EXPECT_EQ(second.code, 1);
    EXPECT_NE(second.err.find("already running"), std::string::npos) << second.err;
  }
  kill(child, SIGINT);
  EXPECT_TRUE(ReadUntil(out[0], got, "Scheduler stopped.\n", std::chrono::seconds(30))) << got;
  int status = 0;
  // Up to 300 checks 100 ms apart, 30 s in all, before the child is killed.
  for (int i = 0; i < 300 && waitpid(child, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the scheduler did not stop";
  }
  close(out[0]);
  EXPECT_TRUE(started) << got;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
