#include "archive/BlockPipeline.h"

#include <algorithm>

namespace archive {

BlockPipeline::BlockPipeline(unsigned workers, Step work, Step deliver)
    : work_(std::move(work)), deliver_(std::move(deliver)) {
  workers = std::max(workers, 1u);
  slots_.resize(workers == 1 ? 1 : 2 * std::size_t(workers));
  if (workers == 1) return;
  try {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { WorkerLoop(); });
  } catch (...) {
    Stop();
    throw;
  }
}

BlockPipeline::~BlockPipeline() { Stop(); }

void BlockPipeline::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workReady_.notify_all();
  for (auto& t : threads_) t.join();
  threads_.clear();
}

unsigned BlockPipeline::WorkersFor(unsigned requested, std::uint64_t blocks) {
  unsigned n = requested != 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp<std::uint64_t>(blocks, 1, n));
}

BlockJob& BlockPipeline::Next() {
  if (inFlight_ == slots_.size()) DeliverOldest();
  return slots_[(head_ + inFlight_) % slots_.size()].job;
}

void BlockPipeline::Submit() {
  std::size_t index = (head_ + inFlight_) % slots_.size();
  Slot& slot = slots_[index];
  ++inFlight_;
  if (threads_.empty()) {
    slot.error = nullptr;
    try {
      work_(slot.job);
    } catch (...) {
      slot.error = std::current_exception();
    }
    slot.done = true;
    DeliverOldest();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    slot.error = nullptr;
    slot.done = false;
    queue_.push_back(index);
  }
  workReady_.notify_one();
}

void BlockPipeline::Finish() {
  while (inFlight_ > 0) DeliverOldest();
}

void BlockPipeline::DeliverOldest() {
  Slot& slot = slots_[head_];
  {
    std::unique_lock lock(mutex_);
    jobDone_.wait(lock, [&] { return slot.done; });
  }
  head_ = (head_ + 1) % slots_.size();
  --inFlight_;
  if (slot.error) std::rethrow_exception(slot.error);
  deliver_(slot.job);
}

void BlockPipeline::WorkerLoop() {
  for (;;) {
    std::size_t index;
    {
      std::unique_lock lock(mutex_);
      workReady_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      index = queue_.front();
      queue_.pop_front();
    }
    Slot& slot = slots_[index];
    std::exception_ptr error;
    try {
      work_(slot.job);
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      slot.error = error;
      slot.done = true;
    }
    jobDone_.notify_all();
  }
}

}  // namespace archive
