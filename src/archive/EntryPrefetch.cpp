#include "archive/EntryPrefetch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "archive/DataHeader.h"
#include "archive/EArcException.h"
#include "archive/Stream.h"
#include "platform/WorkerPool.h"

namespace archive {
namespace {

// Reads a whole file of up to limit bytes into bytes: open, one read and
// close when it is as long as collecting found it. There is no status
// call, and none is needed to keep what SourceFile keeps out: a folder put
// in the file's place fails to read (EISDIR), a fifo cannot be read at an
// offset (ESPIPE) and, opened non-blocking, never holds the run up. A file
// that changed since collecting is read to its end, as it is now. False
// when it is longer than limit; throws EArcException 33 when it cannot be
// opened or read.
bool ReadSmallFile(const std::string& path, std::uint64_t expected, std::uint64_t limit,
                   std::vector<std::uint8_t>& bytes, std::string_view component) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw EArcException(33, component, path);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  // A byte more than expected, so that one read also tells a file that grew.
  std::size_t capacity = std::size_t(std::min(expected, limit)) + 1;
  bytes.resize(capacity);
  std::size_t length = 0;
  for (;;) {
    const ssize_t n = pread(fd, bytes.data() + length, capacity - length, off_t(length));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EArcException(33, component, path);
    }
    if (n == 0) break;
    length += std::size_t(n);
    // A regular file reads short only at its end: where collecting found it,
    // it needs no second read to be sure. Anywhere else it gets one.
    if (length == expected && length < capacity) break;
    if (length == capacity) {
      if (capacity > limit) return false;
      capacity = std::size_t(std::min<std::uint64_t>(std::max<std::size_t>(2 * capacity, 64 * 1024), limit + 1));
      bytes.resize(capacity);
    }
  }
  bytes.resize(length);
  return true;
}

// Codes one file in memory; coded is false when it turned out longer than limit.
CodedEntry Code(const std::string& path, const std::string& password, int compressionMode, std::uint64_t size,
                std::uint64_t limit, const EntryPrefetch::Settings& s) {
  CodedEntry e;
  try {
    std::vector<std::uint8_t> bytes;
    if (!ReadSmallFile(path, size, limit, bytes, s.component)) return e;
    e.sourceLength = bytes.size();
    TArcDataHeader header =
        MakeDataHeader(compressionMode, s.algorithm,
                       password.empty() ? std::nullopt : std::optional<TArcCryptoAlgorithm>(s.crypto), password,
                       s.component);
    DataAreaWriteOptions options;
    options.password = password;
    options.threads = 1;  // the other files being coded keep the other cores busy
    options.component = s.component;
    MemoryStream area;
    std::size_t at = 0;
    e.result = WriteDataArea(
        area, header, e.sourceLength,
        [&](std::uint8_t* buffer, std::size_t n) {
          n = std::min(n, bytes.size() - at);
          std::memcpy(buffer, bytes.data() + at, n);
          at += n;
          return n;
        },
        options);
    e.dataArea = std::move(area.Data());
  } catch (...) {
    e.error = std::current_exception();
  }
  e.coded = true;
  return e;
}

}  // namespace

EntryPrefetch::EntryPrefetch(const TArcDirArray& items, std::vector<std::size_t> order, Settings settings)
    : items_(items), order_(std::move(order)), settings_(std::move(settings)) {
  unsigned cores = settings_.threads ? settings_.threads : std::max(1u, std::thread::hardware_concurrency());
  // Two batches in flight per core keep every core busy; AheadBytes bounds
  // the memory on machines with many.
  ahead_ = cores > 1 ? 2 * cores : 0;
}

EntryPrefetch::~EntryPrefetch() {
  for (auto& batch : running_)
    if (batch.coded.valid()) batch.coded.wait();
}

bool EntryPrefetch::Eligible(const TDirItem& item) {
  return !item.IsDirectory() && !item.sourceStream && !item.sourcePath.empty() && item.uncompressedSize <= SmallFile;
}

EntryPrefetch::Source EntryPrefetch::SourceOf(const TDirItem& item) {
  return {item.name, item.sourcePath, item.password, item.compressionMode, item.uncompressedSize};
}

void EntryPrefetch::Fill() {
  while (running_.size() < ahead_) {
    while (next_ < order_.size() && !Eligible(items_[order_[next_]])) ++next_;
    if (next_ == order_.size()) return;
    if (!running_.empty() && aheadBytes_ + items_[order_[next_]].uncompressedSize > AheadBytes) return;

    std::vector<Source> files;
    std::uint64_t bytes = 0;
    for (; next_ < order_.size() && files.size() < BatchFiles; ++next_) {
      const TDirItem& item = items_[order_[next_]];
      if (!Eligible(item)) continue;  // the writer asks for it and is told to write it itself
      const std::uint64_t more = bytes + item.uncompressedSize;
      if (!files.empty() && (more > BatchBytes || aheadBytes_ + more > AheadBytes)) break;
      files.push_back(SourceOf(item));
      bytes = more;
    }

    Batch batch;
    batch.bytes = bytes;
    for (const auto& f : files) batch.names.push_back(f.name);
    // A file that grew since it was collected is coded here only while the
    // batch stays within twice what it was planned with; a longer one is
    // left to the writer, so memory stays bounded whatever the files do.
    auto task = std::make_shared<std::packaged_task<std::vector<CodedEntry>()>>(
        [files = std::move(files), budget = std::max(bytes, BatchBytes), s = settings_] {
          std::vector<CodedEntry> coded;
          coded.reserve(files.size());
          std::uint64_t used = 0;
          for (const auto& f : files) {
            const std::uint64_t limit = std::min(SmallFile, std::max(f.size, budget - std::min(used, budget)));
            coded.push_back(Code(f.path, f.password, f.compressionMode, f.size, limit, s));
            used += coded.back().sourceLength;
          }
          return coded;
        });
    batch.coded = task->get_future();
    running_.push_back(std::move(batch));
    aheadBytes_ += bytes;
    platform::WorkerPool::Shared().Post([task] { (*task)(); });
  }
}

CodedEntry EntryPrefetch::Take(const TDirItem& item) {
  if (ahead_ == 0) {
    if (!Eligible(item)) return {};
    return Code(item.sourcePath, item.password, item.compressionMode, item.uncompressedSize, SmallFile, settings_);
  }
  Fill();
  if (running_.empty()) return {};
  Batch& front = running_.front();
  if (front.names[front.next] != item.name) return {};
  if (!front.ready) {
    front.entries = front.coded.get();
    front.ready = true;
  }
  CodedEntry e = std::move(front.entries[front.next++]);
  if (front.next == front.names.size()) {
    aheadBytes_ -= front.bytes;
    running_.pop_front();
    Fill();
  }
  return e;
}

}  // namespace archive
