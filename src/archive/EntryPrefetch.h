#pragma once
// Small files are coded ahead, several at once, while the archive is being
// written: one file of a few kilobytes is a single block, so coding files
// one after another would leave all cores but one idle. Large files are
// left to the block pipeline, which spreads one file over the cores.
//
// Consecutive small files go to the workers in batches: handing each file
// over on its own costs two thread wake-ups per file, which for files of a
// few kilobytes is as much as their coding.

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
    unsigned threads = 0;  // 0: one per core; 1: each file is coded when it is asked for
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

  // Files up to this size (as collected: the item's uncompressedSize until
  // it is written) are coded ahead.
  static constexpr std::uint64_t SmallFile = 2 * 1024 * 1024;
  // One batch: consecutive small files up to this much input, or this many.
  static constexpr std::uint64_t BatchBytes = 256 * 1024;
  static constexpr std::size_t BatchFiles = 32;
  // Input of the batches in flight, whatever the number of cores.
  static constexpr std::uint64_t AheadBytes = 16 * 1024 * 1024;

 private:
  // What coding a file needs, copied: the directory may be changed by the
  // writer meanwhile.
  struct Source {
    std::string name;
    std::string path;
    std::string password;
    int compressionMode = 0;
    std::uint64_t size = 0;  // as collected
  };
  struct Batch {
    std::vector<std::string> names;
    std::uint64_t bytes = 0;
    std::future<std::vector<CodedEntry>> coded;
    std::vector<CodedEntry> entries;  // once coded has been waited for
    bool ready = false;
    std::size_t next = 0;  // the entry the writer takes next
  };

  static bool Eligible(const TDirItem& item);
  static Source SourceOf(const TDirItem& item);
  void Fill();

  const TArcDirArray& items_;
  std::vector<std::size_t> order_;
  std::size_t next_ = 0;  // next position of order_ to start
  Settings settings_;
  std::size_t ahead_;  // batches in flight; 0 codes on the writer's thread
  std::uint64_t aheadBytes_ = 0;
  std::deque<Batch> running_;
};

}  // namespace archive
