#include "archive/EntryPrefetch.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>

#include "archive/DataHeader.h"
#include "archive/EArcException.h"
#include "archive/SourceFile.h"
#include "archive/Stream.h"
#include "platform/WorkerPool.h"

namespace archive {
namespace {

CodedEntry Code(const TDirItem& item, const EntryPrefetch::Settings& s) {
  CodedEntry e;
  try {
    std::unique_ptr<SourceFile> source;
    try {
      source = std::make_unique<SourceFile>(item.sourcePath);
    } catch (const std::system_error&) {
      throw EArcException(33, s.component, item.sourcePath);
    }
    e.sourceLength = source->Size();
    if (e.sourceLength > EntryPrefetch::SmallFile) return e;
    TArcDataHeader header =
        MakeDataHeader(item.compressionMode, s.algorithm,
                       item.password.empty() ? std::nullopt : std::optional<TArcCryptoAlgorithm>(s.crypto),
                       item.password, s.component);
    DataAreaWriteOptions options;
    options.password = item.password;
    options.threads = 1;  // the other files being coded keep the other cores busy
    options.component = s.component;
    MemoryStream area;
    SourceFile& src = *source;
    e.result = WriteDataArea(
        area, header, e.sourceLength,
        [&](std::uint8_t* buf, std::size_t size) {
          try {
            return src.Read(buf, size);
          } catch (const std::system_error&) {
            throw EArcException(33, s.component, item.sourcePath);
          }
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
  // Two in flight per core keeps every core busy while bounding memory to a
  // few small files per core.
  ahead_ = cores > 1 ? 2 * cores : 0;
}

EntryPrefetch::~EntryPrefetch() {
  for (auto& r : running_) r.second.wait();
}

void EntryPrefetch::Fill() {
  while (running_.size() < ahead_ && next_ < order_.size()) {
    std::size_t index = order_[next_++];
    const TDirItem& item = items_[index];
    if (item.IsDirectory() || item.sourceStream || item.sourcePath.empty()) continue;
    // A copy: the directory array may be changed by the writer meanwhile.
    auto task = std::make_shared<std::packaged_task<CodedEntry()>>([item, s = settings_] { return Code(item, s); });
    running_.emplace_back(item.name, task->get_future());
    platform::WorkerPool::Shared().Post([task] { (*task)(); });
  }
}

CodedEntry EntryPrefetch::Take(const TDirItem& item) {
  Fill();
  if (running_.empty() || running_.front().first != item.name) return {};
  CodedEntry e = running_.front().second.get();
  running_.pop_front();
  Fill();
  return e;
}

}  // namespace archive
