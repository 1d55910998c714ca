#pragma once
// Ctrl+C (SIGINT) or SIGTERM during a long command asks it to stop at the
// next file; the command then ends cleanly with exit code 130. A second
// Ctrl+C ends the program at once, as the user then expects.

#include <signal.h>

#include <stop_token>
#include <thread>

namespace cli {

inline constexpr int StoppedExitCode = 130;

class InterruptStop {
 public:
  InterruptStop();
  ~InterruptStop();
  InterruptStop(const InterruptStop&) = delete;
  InterruptStop& operator=(const InterruptStop&) = delete;

  std::stop_token Token() const { return source_.get_token(); }
  bool Requested() const { return source_.stop_requested(); }

 private:
  std::stop_source source_;
  int pipe_[2] = {-1, -1};
  std::thread watcher_;
  struct sigaction oldInt_ {
  }, oldTerm_{};
};

}  // namespace cli
