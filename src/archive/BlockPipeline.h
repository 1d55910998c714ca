#pragma once
// Runs independent block jobs on the shared worker pool and hands them back
// in the order they were submitted. At most two jobs per worker are in
// flight, and their buffers are reused, so memory stays a few blocks per
// core whatever the length of the entry.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace archive {

struct BlockJob {
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> output;
  std::size_t expectedLength = 0;  // reading: what the block must expand to
  std::uint32_t crc = 0;           // CRC-32 of the block's plain bytes
};

class BlockPipeline {
 public:
  using Step = std::function<void(BlockJob&)>;

  // work runs on a worker; deliver runs on the caller's thread, in order.
  // With one worker everything runs on the caller's thread.
  BlockPipeline(unsigned workers, Step work, Step deliver);
  // Lets running jobs finish and skips queued ones.
  ~BlockPipeline();
  BlockPipeline(const BlockPipeline&) = delete;
  BlockPipeline& operator=(const BlockPipeline&) = delete;

  // A free job to fill; may first deliver finished ones to make room.
  BlockJob& Next();
  // Starts the job returned by the last Next(). An exception of work is
  // thrown from the call that would have delivered its job.
  void Submit();
  // Delivers every job still in flight.
  void Finish();

  // Workers for a request (0 = one per core), never more than there are blocks.
  static unsigned WorkersFor(unsigned requested, std::uint64_t blocks);

 private:
  struct Slot {
    BlockJob job;
    std::exception_ptr error;
    bool done = false;
  };

  void DeliverOldest();
  void RunSlot(std::size_t index);

  Step work_, deliver_;
  std::vector<Slot> slots_;  // a ring: head_ is the oldest job in flight
  std::size_t head_ = 0, inFlight_ = 0;
  bool pooled_ = false;
  std::mutex mutex_;
  std::condition_variable jobDone_;
  std::size_t posted_ = 0;  // jobs on the pool not yet finished
  bool stopping_ = false;
};

}  // namespace archive
