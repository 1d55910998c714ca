#pragma once
// Small files are coded ahead, several at once, while the archive is being
// written: one file of a few kilobytes is a single block, so coding files
// one after another would leave all cores but one idle. Large files are
// left to the block pipeline, which spreads one file over the cores.

#include <cstdint>
#include <deque>
#include <exception>
#include <future>
#include <string>
#include <vector>

#include "archive/ArcTypes.h"
#include "archive/DataArea.h"
#include "archive/DirItem.h"

namespace archive {

struct CodedEntry {
  bool coded = false;  // false: too large (or not a file): write it the usual way
  std::exception_ptr error;
  std::uint64_t sourceLength = 0;
  std::vector<std::uint8_t> dataArea;  // header and blocks, as they go into the archive
  DataAreaWriteResult result;
};

class EntryPrefetch {
 public:
  struct Settings {
    TArcCompressionAlgorithm algorithm = caZLIB;
    TArcCryptoAlgorithm crypto = caRijndael_128;
    std::string component;
    unsigned threads = 0;  // 0: one per core
  };

  // items: the directory; order: the indexes that will be written, in order.
  EntryPrefetch(const TArcDirArray& items, std::vector<std::size_t> order, Settings settings);
  ~EntryPrefetch();
  EntryPrefetch(const EntryPrefetch&) = delete;
  EntryPrefetch& operator=(const EntryPrefetch&) = delete;

  // The coded entry for the item the writer is at, waiting for it; coded is
  // false for an item that was not taken ahead (or is asked for again after
  // a failure). Items are asked for in directory order; stored names are
  // unique, so they identify the entry even after the writer dropped one.
  CodedEntry Take(const TDirItem& item);

  // Files up to this size are coded ahead.
  static constexpr std::uint64_t SmallFile = 2 * 1024 * 1024;

 private:
  void Fill();

  const TArcDirArray& items_;
  std::vector<std::size_t> order_;
  std::size_t next_ = 0;  // next position of order_ to start
  Settings settings_;
  std::size_t ahead_;
  std::deque<std::pair<std::string, std::future<CodedEntry>>> running_;
};

}  // namespace archive
