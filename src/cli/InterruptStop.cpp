#include "cli/InterruptStop.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace cli {
namespace {

std::atomic<int> wakeFd{-1};

// Only what is safe in a signal handler: one write, and the default action
// back for the next Ctrl+C.
extern "C" void OnInterrupt(int signal) {
  const int fd = wakeFd.load();
  if (fd >= 0) {
    const char stop = 's';
    [[maybe_unused]] ssize_t n = write(fd, &stop, 1);
  }
  if (signal == SIGINT) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(SIGINT, &plain, nullptr);
  }
}

}  // namespace

InterruptStop::InterruptStop() {
  if (pipe2(pipe_, O_CLOEXEC) != 0) return;
  // The stop is asked for on a thread of its own: request_stop is not a
  // call for a signal handler.
  watcher_ = std::thread([this] {
    char c = 0;
    while (read(pipe_[0], &c, 1) == 1 && c == 's') source_.request_stop();
  });
  wakeFd = pipe_[1];
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &oldInt_);
  sigaction(SIGTERM, &action, &oldTerm_);
}

InterruptStop::~InterruptStop() {
  if (pipe_[1] < 0) return;
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  wakeFd = -1;
  const char quit = 'q';
  [[maybe_unused]] ssize_t n = write(pipe_[1], &quit, 1);
  if (watcher_.joinable()) watcher_.join();
  close(pipe_[0]);
  close(pipe_[1]);
}

}  // namespace cli
