#include "platform/WorkerPool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>

namespace platform {

WorkerPool::WorkerPool(unsigned workers) {
  workers = std::max(workers, 1u);
  try {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Loop(); });
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
    throw;
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void WorkerPool::Loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

namespace {

// Never destroyed: workers blocked at exit cost nothing, and no task can
// outlive a pool torn down by static destruction.
std::atomic<WorkerPool*> shared{nullptr};
std::mutex sharedMutex;

void LockForFork() { sharedMutex.lock(); }
void UnlockAfterFork() { sharedMutex.unlock(); }
void ForgetInChild() {
  // The parent's workers are not in the child; its pool is left as it is.
  shared.store(nullptr);
  sharedMutex.unlock();
}

}  // namespace

WorkerPool& WorkerPool::Shared() {
  if (WorkerPool* pool = shared.load(std::memory_order_acquire)) return *pool;
  std::lock_guard lock(sharedMutex);
  if (WorkerPool* pool = shared.load()) return *pool;
  static const bool registered = [] { return pthread_atfork(LockForFork, UnlockAfterFork, ForgetInChild) == 0; }();
  (void)registered;
  auto* pool = new WorkerPool(std::max(1u, std::thread::hardware_concurrency()));
  shared.store(pool, std::memory_order_release);
  return *pool;
}

}  // namespace platform
