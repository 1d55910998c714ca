#pragma once
// The producer of a write: reads the header stream and the files of the
// image into a queue of blocks, so the drive is fed at its own pace while
// the disk is read. Private to the write engine.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace disc {

class CacheThread {
 public:
  struct File {
    std::string path;
    std::uint64_t size = 0;
  };
  struct Options {
    std::uint32_t cacheSize = 4194304;
    std::uint32_t blockSize = 65536;
    bool postGap = false;
    std::uint64_t total = 0;  // bytes of the track
  };
  static constexpr std::uint32_t BlockCapacity = 65536;

  CacheThread(Options options, std::vector<std::uint8_t> header, std::vector<File> files);
  ~CacheThread();
  CacheThread(const CacheThread&) = delete;
  CacheThread& operator=(const CacheThread&) = delete;

  // Waits up to ms for the queue to be primed or the cache to fail; true
  // when the writer may start.
  bool WaitPrimed(int ms);
  // One block's storage: BlockCapacity bytes.
  using Buffer = std::unique_ptr<std::uint8_t[]>;
  static Buffer NewBuffer() { return std::make_unique_for_overwrite<std::uint8_t[]>(BlockCapacity); }

  // The next block: its storage is swapped with buffer's (BlockCapacity
  // bytes, of which the count are the block's; every count is whole
  // sectors), so no block is copied on its way to the drive. Its byte
  // count; 0 when everything was taken; -1 when none is queued yet (after
  // a short wait).
  int Take(Buffer& buffer);
  void Stop();
  // An error of the writer ends the cache too; the first error stands.
  void SetError(const std::string& error);
  std::string Error() const;
  std::string FileName() const;
  void Join();
  std::size_t Slots() const { return slots_; }

 private:
  struct Block {
    Buffer data;
    std::uint32_t count = 0;
  };
  void Run();
  // Queues the fill buffer with count bytes; a new one takes its place.
  bool QueueFill(std::uint32_t count);
  bool Fill(const std::uint8_t* data, std::uint32_t count);
  bool ReadFile(const File& file);
  void AdjustPriority(std::size_t used);

  Options options_;
  std::vector<std::uint8_t> header_;
  std::vector<File> files_;
  std::size_t slots_ = 0;
  Buffer fill_;
  std::uint32_t fillPos_ = 0;
  std::uint64_t queued_ = 0;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Block> queue_;
  std::string error_, fileName_;
  bool stop_ = false, primed_ = false, finished_ = false;
  int base_ = 0;
  int level_ = 0;  // 0 normal, 1 and 2 steps below, 3 idle
  std::thread thread_;
};

}  // namespace disc
