#include "ui/SignalShutdown.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ui/MainWindow.h"

namespace ui {
namespace {

volatile sig_atomic_t writeEnd = -1;

void OnSignal(int signal) {
  const int saved = errno;
  const char byte = char(signal);
  // Async-signal-safe; a full pipe already holds a request.
  if (writeEnd >= 0) [[maybe_unused]]
    auto n = ::write(writeEnd, &byte, 1);
  errno = saved;
}

}  // namespace

void CloseThenQuit(MainWindow& window, std::function<void()> quit) {
  if (window.close()) {
    quit();
    return;
  }
  // The window stops its work and closes itself once it has ended (its own
  // handler was connected first, so it has closed when this one runs).
  QObject::connect(&window.Work(), &Worker::Finished, &window, std::move(quit), Qt::SingleShotConnection);
}

SignalShutdown::SignalShutdown(std::function<void()> shutdown, QObject* parent)
    : QObject(parent), shutdown_(std::move(shutdown)) {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error(std::string("Could not watch for termination signals: ") + std::strerror(errno));
  writeEnd = pipe_[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT}) ::sigaction(s, &action, nullptr);
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &SignalShutdown::Received);
}

SignalShutdown::~SignalShutdown() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGTERM, SIGINT}) ::sigaction(s, &action, nullptr);
  writeEnd = -1;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void SignalShutdown::Received() {
  char bytes[16];
  while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
  }
  if (shutdown_) shutdown_();
}

}  // namespace ui
