#include "archive/EntryReadAhead.h"

#include <memory>

#include "archive/ArcSignatures.h"
#include "archive/ArcTypes.h"
#include "platform/WorkerPool.h"

namespace archive {
namespace {

// Bytes read and decoded ahead at most, so memory stays bounded whatever
// the number of cores.
constexpr std::uint64_t MaxBytesAhead = 24 * 1024 * 1024;
// A batch ends at this many entries or bytes.
constexpr std::size_t BatchEntries = 16;
constexpr std::uint64_t BatchBytes = 1024 * 1024;

}  // namespace

EntryReadAhead::EntryReadAhead(const TArcDirArray& items, const std::vector<std::size_t>& order, Wanted wanted,
                               RawReader read, Decoder decode, unsigned workers)
    : items_(items),
      order_(order),
      wanted_(std::move(wanted)),
      read_(std::move(read)),
      decode_(std::move(decode)),
      maxAhead_(workers > 1 ? 2 * BatchEntries * std::size_t(workers) : 0) {}

EntryReadAhead::~EntryReadAhead() {
  // The tasks refer to the decoder, which refers to the engine.
  for (auto& r : running_) r.done.wait();
}

bool EntryReadAhead::Suitable(const TDirItem& item) const {
  if (item.IsDirectory() || item.name.empty() || item.name.back() == '/') return false;
  if (item.uncompressedSize > SmallEntry || item.compressedSize > SmallEntry) return false;
  if (item.method == method::Stored || item.method == method::Deflate) return true;
  return item.method != method::Deflate64 && item.versionNeeded >= VersionNativeMinimum;
}

void EntryReadAhead::Post(std::shared_ptr<Batch> batch, const std::string& password) {
  batch->output.resize(batch->input.size());
  platform::WorkerPool::Shared().Post([this, batch, password] {
    for (std::size_t i = 0; i < batch->input.size(); ++i) {
      batch->output[i] = decode_(batch->input[i].first, std::move(batch->input[i].second), password);
    }
    batch->done.set_value();
  });
}

void EntryReadAhead::Fill(const std::string& password) {
  // Topped up only once half has been taken, so batches stay whole.
  if (running_.size() > maxAhead_ / 2) return;
  std::shared_ptr<Batch> batch;
  std::shared_future<void> done;
  auto post = [&] {
    if (batch) Post(std::move(batch), password);
    batch.reset();
  };
  while (running_.size() < maxAhead_ && bytesAhead_ < MaxBytesAhead && next_ < order_.size()) {
    const std::size_t index = order_[next_++];
    const TDirItem& item = items_[index];
    if (!Suitable(item) || !wanted_(index)) continue;
    auto raw = read_(item);
    if (!raw) continue;
    const std::uint64_t bytes = raw->size() + item.uncompressedSize;
    if (!batch) {
      batch = std::make_shared<Batch>();
      done = batch->done.get_future().share();
    }
    // A copy of the item: the caller may change the directory meanwhile.
    batch->input.emplace_back(item, std::move(*raw));
    batch->bytes += bytes;
    running_.push_back({index, bytes, batch, batch->input.size() - 1, done});
    bytesAhead_ += bytes;
    if (batch->input.size() == BatchEntries || batch->bytes >= BatchBytes) post();
  }
  post();
}

DecodedEntry EntryReadAhead::Take(std::size_t index, const std::string& password) {
  // Entries the run passed over are dropped once their decoding ends.
  while (!running_.empty() && running_.front().index < index) {
    running_.front().done.wait();
    running_.front().batch->output[running_.front().slot] = {};
    bytesAhead_ -= running_.front().bytes;
    running_.pop_front();
  }
  // Reading ahead starts after the entry asked for.
  while (next_ < order_.size() && order_[next_] < index) ++next_;
  if (running_.empty() || running_.front().index != index) {
    if (next_ < order_.size() && order_[next_] == index) ++next_;
    Fill(password);
    return {};
  }
  Running r = std::move(running_.front());
  running_.pop_front();
  r.done.wait();
  DecodedEntry e = std::move(r.batch->output[r.slot]);
  bytesAhead_ -= r.bytes;
  Fill(password);
  return e;
}

}  // namespace archive
