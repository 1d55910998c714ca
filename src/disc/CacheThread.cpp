#include "disc/CacheThread.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "disc/DiscBurner.h"

namespace disc {
namespace {

constexpr std::uint32_t Sector = 2048;
constexpr std::uint64_t PostGapBytes = 300ull * Sector;

// The cache thread's priority steps as nice values over the writer's: the
// writer keeps the process's own priority, so the reader can only yield to
// it. An unprivileged thread cannot climb back once it went down, so the
// steps stay small: a reader sunk to the bottom would starve the drive on a
// busy machine.
constexpr int NiceForLevel[] = {0, 1, 2, 3};

void SetOwnNice(int base, int level) {
  // Per-thread on Linux: the thread id names just this thread.
  errno = 0;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), base + NiceForLevel[level]);
}

}  // namespace

CacheThread::CacheThread(Options options, std::vector<std::uint8_t> header, std::vector<File> files)
    : options_(options), header_(std::move(header)), files_(std::move(files)), fill_(NewBuffer()) {
  options_.blockSize = std::min(options_.blockSize, BlockCapacity);
  slots_ = std::max<std::size_t>(2, options_.cacheSize / options_.blockSize);
  thread_ = std::thread([this] { Run(); });
}

CacheThread::~CacheThread() {
  Stop();
  Join();
}

void CacheThread::Join() {
  if (thread_.joinable()) thread_.join();
}

bool CacheThread::WaitPrimed(int ms) {
  std::unique_lock lock(lock_);
  changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return primed_ || !error_.empty(); });
  return primed_ && error_.empty();
}

int CacheThread::Take(Buffer& buffer) {
  std::unique_lock lock(lock_);
  if (queue_.empty()) {
    if (finished_ || !error_.empty()) return 0;
    changed_.wait_for(lock, std::chrono::milliseconds(20));
    if (queue_.empty()) return (finished_ || !error_.empty()) ? 0 : -1;
  }
  Block block = std::move(queue_.front());
  queue_.pop_front();
  const bool emptied = queue_.empty();
  lock.unlock();
  // Only the end of the cache waits for the queue to empty; a full queue
  // is looked at by its producer.
  if (emptied) changed_.notify_all();
  buffer.swap(block.data);
  return int(block.count);
}

void CacheThread::Stop() {
  {
    std::lock_guard lock(lock_);
    stop_ = true;
  }
  changed_.notify_all();
}

void CacheThread::SetError(const std::string& error) {
  {
    std::lock_guard lock(lock_);
    if (error_.empty()) error_ = error;
    stop_ = true;
  }
  changed_.notify_all();
}

std::string CacheThread::Error() const {
  std::lock_guard lock(lock_);
  return error_;
}

std::string CacheThread::FileName() const {
  std::lock_guard lock(lock_);
  return fileName_;
}

void CacheThread::AdjustPriority(std::size_t used) {
  int wanted;
  if (used >= slots_ - 1)
    wanted = 3;
  else if (used < slots_ / 4)
    wanted = 0;
  else if (used < slots_ / 2)
    wanted = 1;
  else
    wanted = 2;
  if (wanted != level_) {
    level_ = wanted;
    SetOwnNice(base_, level_);
  }
}

// Queues the fill buffer as one block; waits while the queue is full.
// False on a stop.
bool CacheThread::QueueFill(std::uint32_t count) {
  Block block{std::exchange(fill_, NewBuffer()), count};
  std::unique_lock lock(lock_);
  if (stop_) return false;
  queue_.push_back(std::move(block));
  queued_ += count;
  AdjustPriority(queue_.size());
  if (queue_.size() >= slots_ - 1) {
    primed_ = true;
    changed_.notify_all();
    // A look every millisecond, not a wake-up for every block taken: the
    // queue is then refilled a run of blocks at a time while the writer
    // goes on with what is queued.
    while (!stop_ && queue_.size() >= slots_ - 1) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lock.lock();
    }
  } else {
    changed_.notify_all();
  }
  return !stop_;
}

// Adds bytes at the fill position; a full block is queued.
bool CacheThread::Fill(const std::uint8_t* data, std::uint32_t count) {
  while (count > 0) {
    const std::uint32_t piece = std::min(count, options_.blockSize - fillPos_);
    std::memcpy(fill_.get() + fillPos_, data, piece);
    fillPos_ += piece;
    data += piece;
    count -= piece;
    if (fillPos_ == options_.blockSize) {
      if (!QueueFill(fillPos_)) return false;
      fillPos_ = 0;
    }
  }
  return true;
}

bool CacheThread::ReadFile(const File& file) {
  const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetError(writeerror::CannotOpen(file.path));
    return false;
  }
  {
    std::lock_guard lock(lock_);
    fileName_ = file.path;
  }
  std::uint64_t left = file.size;
  bool ok = true;
  while (left > 0 && ok) {
    // Read straight into the fill buffer: the room left in the block.
    const std::uint32_t room = options_.blockSize - fillPos_;
    const std::uint32_t want = std::uint32_t(std::min<std::uint64_t>(left, room));
    std::uint32_t got = 0;
    while (got < want) {
      const ssize_t n = ::read(fd, fill_.get() + fillPos_ + got, want - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += std::uint32_t(n);
    }
    if (got < want) {
      // The layout has the file's size; a short file would shift every
      // sector after it.
      SetError(writeerror::CannotOpen(file.path));
      ok = false;
      break;
    }
    left -= want;
    std::uint32_t advance = want;
    if (left == 0 && want % Sector != 0) {
      advance = (want + Sector - 1) / Sector * Sector;
      std::memset(fill_.get() + fillPos_ + want, 0, advance - want);
    }
    fillPos_ += advance;
    if (fillPos_ == options_.blockSize) {
      if (!QueueFill(fillPos_)) ok = false;
      fillPos_ = 0;
    }
  }
  ::close(fd);
  return ok;
}

void CacheThread::Run() {
  errno = 0;
  base_ = ::getpriority(PRIO_PROCESS, 0);
  SetOwnNice(base_, 1);
  level_ = 1;
  bool ok = Fill(header_.data(), std::uint32_t(header_.size()));
  header_.clear();
  header_.shrink_to_fit();
  for (const auto& file : files_) {
    if (!ok) break;
    ok = ReadFile(file);
  }
  if (ok && fillPos_ > 0) {
    ok = QueueFill(fillPos_);
    fillPos_ = 0;
  }
  if (ok && options_.postGap) {
    while (ok && queued_ < PostGapBytes) {
      const auto n = std::uint32_t(std::min<std::uint64_t>(options_.blockSize, PostGapBytes - queued_));
      std::memset(fill_.get(), 0, n);
      ok = QueueFill(n);
    }
  }
  std::unique_lock lock(lock_);
  if (ok && !stop_) {
    finished_ = true;
    primed_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return stop_ || queue_.empty(); });
  }
  // A stop after the writer took the last block is no abort.
  if (stop_ && !(ok && queue_.empty())) {
    queue_.clear();
    if (error_.empty()) error_ = writeerror::Aborted;
  }
  finished_ = true;
  changed_.notify_all();
}

}  // namespace disc
