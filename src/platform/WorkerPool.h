#pragma once
// One fixed set of worker threads for the whole process: block coding,
// files coded ahead and entries extracted ahead are queued on it instead
// of each starting threads of its own. Tasks never wait on other tasks, so
// a queue in order is all the scheduling there is.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned workers);
  // Runs what is queued, then joins.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // One worker per core, started on first use. A child made by fork gets a
  // pool of its own, since the parent's threads do not exist there.
  static WorkerPool& Shared();

  unsigned Size() const { return static_cast<unsigned>(threads_.size()); }
  // Queues a task; it must not throw and must not wait for other tasks.
  void Post(std::function<void()> task);

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace platform
