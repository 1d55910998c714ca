#pragma once
// A file to be added, open for reading. It opens only a regular file: a
// folder or a fifo put in a collected file's place is refused, never read
// (reading a folder fails half-way, and a fifo would block the run).

#include <cstdint>
#include <string>

#include "archive/Stream.h"

namespace archive {

class SourceFile : public ArchiveStream {
 public:
  // Throws std::system_error when the path cannot be opened or is not a
  // regular file.
  explicit SourceFile(const std::string& path);
  ~SourceFile() override;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  std::size_t Read(void* buffer, std::size_t size) override;
  // A source is never written.
  void Write(const void* buffer, std::size_t size) override;
  void Seek(std::uint64_t position) override { position_ = position; }
  std::uint64_t Position() const override { return position_; }
  // The length when it was opened.
  std::uint64_t Size() const override { return size_; }
  void Truncate(std::uint64_t size) override;
  void Flush() override {}

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
};

}  // namespace archive
