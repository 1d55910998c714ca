#pragma once
// The one thread long work runs on (a backup, a restore, a repair, the
// monitor recount), so the window keeps answering. The work talks to the
// user through the window's port, which carries every call over to the GUI
// thread; what runs after it runs on the GUI thread.

#include <QObject>
#include <QString>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace ui {

class Worker : public QObject {
  Q_OBJECT
 public:
  using Work = std::function<void(std::stop_token)>;
  explicit Worker(QObject* parent = nullptr) : QObject(parent) {}
  ~Worker() override;

  bool Busy() const { return busy_; }
  // What runs, as the user would name it ("A backup"); empty when idle.
  const std::string& Name() const { return name_; }
  // Starts work on the thread; false when work is running. An exception
  // that leaves work goes to the failure handler on the worker thread
  // (which reports it through the port), then done runs on the GUI thread.
  bool Start(std::string name, Work work, std::function<void()> done = {});
  void RequestStop();
  bool StopRequested() const { return thread_.get_stop_token().stop_requested(); }
  // Waits for the work to end. Only for work that asks the user nothing
  // (a recount): a question would wait on the GUI thread that waits here.
  void Join();
  void OnFailure(std::function<void(const std::string&)> report) { failure_ = std::move(report); }

 signals:
  void Started();
  void Finished();

 private:
  void Finish(unsigned generation);

  std::jthread thread_;
  std::string name_;
  std::function<void()> done_;
  std::function<void(const std::string&)> failure_;
  bool busy_ = false;
  unsigned generation_ = 0;
};

}  // namespace ui
