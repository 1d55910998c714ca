#include "ui/Worker.h"

#include <exception>

namespace ui {

Worker::~Worker() {
  // The window waits for its work before it closes; this only covers an
  // abnormal end.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

bool Worker::Start(std::string name, Work work, std::function<void()> done) {
  if (busy_) return false;
  if (thread_.joinable()) thread_.join();
  busy_ = true;
  const unsigned generation = ++generation_;
  name_ = std::move(name);
  done_ = std::move(done);
  thread_ = std::jthread([this, generation, work = std::move(work)](std::stop_token stop) {
    try {
      work(stop);
    } catch (const std::exception& e) {
      if (failure_) failure_(e.what());
    } catch (...) {
      if (failure_) failure_("An unknown error ended the operation.");
    }
    QMetaObject::invokeMethod(
        this, [this, generation] { Finish(generation); }, Qt::QueuedConnection);
  });
  emit Started();
  return true;
}

void Worker::RequestStop() {
  if (busy_) thread_.request_stop();
}

void Worker::Join() {
  if (busy_) Finish(generation_);
}

void Worker::Finish(unsigned generation) {
  // The call queued by work that Join already finished comes late.
  if (!busy_ || generation != generation_) return;
  if (thread_.joinable()) thread_.join();
  busy_ = false;
  name_.clear();
  auto done = std::move(done_);
  done_ = nullptr;
  if (done) done();
  emit Finished();
}

}  // namespace ui
