/*
 * Keeps a ring of job slots. Next hands out the slot after the newest one in flight, and Submit
 * either runs it at once (one worker) or posts it to the shared pool. Jobs are delivered strictly
 * from head_, so results come back in submission order even when they finish out of order. done,
 * error and posted_ are shared with pool threads and change only under mutex_, with jobDone_
 * signalling each change. The destructor sets stopping_ and waits for posted_ to reach zero, so
 * queued jobs return without running work.
 */
#include "archive/BlockPipeline.h"

#include <algorithm>
#include <thread>

#include "platform/WorkerPool.h"

namespace archive {

BlockPipeline::BlockPipeline(unsigned workers, Step work, Step deliver)
    : work_(std::move(work)), deliver_(std::move(deliver)) {
  workers = std::max(workers, 1u);
  // With two slots per worker, one job per worker can be queued while another runs. A single
  // worker needs only one slot, because Submit delivers its job before returning.
  slots_.resize(workers == 1 ? 1 : 2 * std::size_t(workers));
  pooled_ = workers > 1;
}

BlockPipeline::~BlockPipeline() {
  // Jobs on the pool refer to this object: wait for each, skipping those
  // that have not started.
  std::unique_lock lock(mutex_);
  stopping_ = true;
  jobDone_.wait(lock, [&] { return posted_ == 0; });
}

unsigned BlockPipeline::WorkersFor(unsigned requested, std::uint64_t blocks) {
  // Example: a request of 0 on 8 hardware threads with 3 blocks gives 3 workers; 0 blocks still
  // gives 1. hardware_concurrency may report 0, hence the max with 1.
  unsigned n = requested != 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::clamp<std::uint64_t>(blocks, 1, n));
}

BlockJob& BlockPipeline::Next() {
  // A full ring blocks here until the oldest job is done and delivered, which is what bounds
  // memory.
  if (inFlight_ == slots_.size()) DeliverOldest();
  return slots_[(head_ + inFlight_) % slots_.size()].job;
}

void BlockPipeline::Submit() {
  std::size_t index = (head_ + inFlight_) % slots_.size();
  Slot& slot = slots_[index];
  ++inFlight_;
  if (!pooled_) {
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
    ++posted_;
  }
  platform::WorkerPool::Shared().Post([this, index] { RunSlot(index); });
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
  // The slot is released before any rethrow, so a job whose work threw does not stay in flight.
  head_ = (head_ + 1) % slots_.size();
  --inFlight_;
  if (slot.error) std::rethrow_exception(slot.error);
  deliver_(slot.job);
}

void BlockPipeline::RunSlot(std::size_t index) {
  Slot& slot = slots_[index];
  bool skip;
  {
    std::lock_guard lock(mutex_);
    // Jobs that start after destruction began skip work but still mark their slot done and count
    // down posted_.
    skip = stopping_;
  }
  std::exception_ptr error;
  if (!skip) {
    try {
      work_(slot.job);
    } catch (...) {
      error = std::current_exception();
    }
  }
  {
    std::lock_guard lock(mutex_);
    slot.error = error;
    slot.done = true;
    --posted_;
    // Under the lock: the destructor may free this object as soon as it
    // sees the count reach zero.
    jobDone_.notify_all();
  }
}

}  // namespace archive
