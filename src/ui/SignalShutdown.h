#pragma once
// SIGTERM and SIGINT end the desktop program as closing it does (the work
// stopped, the core shut down, the lock released) instead of killing it.
// The handler only writes a byte to a pipe; the GUI thread reads it through
// a socket notifier and runs the shutdown there.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace ui {

class MainWindow;

// Closes the window as the user would; quit runs once it has closed, which
// waits for work in progress to stop.
void CloseThenQuit(MainWindow& window, std::function<void()> quit);

class SignalShutdown : public QObject {
  Q_OBJECT
 public:
  // One at a time: the handlers write to this one's pipe. Throws
  // std::runtime_error when the pipe or the handlers cannot be set up.
  explicit SignalShutdown(std::function<void()> shutdown, QObject* parent = nullptr);
  // The default handlers are put back.
  ~SignalShutdown() override;

 private:
  void Received();

  std::function<void()> shutdown_;
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace ui
