#pragma once
// Entries decoded ahead, several at once, while extraction or testing goes
// on in order: most entries of a home folder are a single small block, so
// decoding them one after another would leave all cores but one idle. The
// caller reads each entry's bytes (the archive is read in order, through
// its own stream) and the worker pool decodes them; the caller then takes
// each entry's plain bytes in order. What a worker could not decode whole
// (a password to ask for, damage, a method it does not take) is left to
// the caller's own path, so every question and every error is met exactly
// where it was before.

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/DirItem.h"

namespace archive {

struct DecodedEntry {
  bool ready = false;  // false: decode it the usual way
  std::vector<std::uint8_t> data;
};

class EntryReadAhead {
 public:
  // The entry's bytes from its local header to the end of its data, read
  // on the caller's thread; nullopt to leave it to the caller.
  using RawReader = std::function<std::optional<std::vector<std::uint8_t>>(const TDirItem&)>;
  // Decodes those bytes on a worker; it must not call back into anything
  // that asks or reports.
  using Decoder =
      std::function<DecodedEntry(const TDirItem&, std::vector<std::uint8_t>&& raw, const std::string& password)>;
  // Whether the run will take the entry at all.
  using Wanted = std::function<bool(std::size_t index)>;

  // order: the indexes of items the run goes through, ascending.
  EntryReadAhead(const TArcDirArray& items, const std::vector<std::size_t>& order, Wanted wanted, RawReader read,
                 Decoder decode, unsigned workers);
  ~EntryReadAhead();
  EntryReadAhead(const EntryReadAhead&) = delete;
  EntryReadAhead& operator=(const EntryReadAhead&) = delete;

  // The decoded entry at index, waiting for it; ready is false when it was
  // not decoded ahead. password: the one the run uses now, for the entries
  // read ahead from here on.
  DecodedEntry Take(std::size_t index, const std::string& password);

  // Entries up to this size, packed and plain, are decoded ahead.
  static constexpr std::uint64_t SmallEntry = 2 * 1024 * 1024;

 private:
  // Consecutive entries decoded by one task, so a tree of small files costs
  // one hand-over per batch rather than per file.
  struct Batch {
    std::vector<std::pair<TDirItem, std::vector<std::uint8_t>>> input;
    std::vector<DecodedEntry> output;
    std::uint64_t bytes = 0;
    std::promise<void> done;
  };
  struct Running {
    std::size_t index;
    std::uint64_t bytes;
    std::shared_ptr<Batch> batch;
    std::size_t slot;
    std::shared_future<void> done;
  };
  void Fill(const std::string& password);
  void Post(std::shared_ptr<Batch> batch, const std::string& password);
  bool Suitable(const TDirItem& item) const;

  const TArcDirArray& items_;
  const std::vector<std::size_t>& order_;
  Wanted wanted_;
  RawReader read_;
  Decoder decode_;
  std::size_t next_ = 0;  // next position of order_ to look at
  std::size_t maxAhead_;
  std::uint64_t bytesAhead_ = 0;
  std::deque<Running> running_;
};

}  // namespace archive
