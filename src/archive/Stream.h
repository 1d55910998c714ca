#pragma once
// Byte streams the engine reads and writes archives through. A volume set
// is one more implementation of ArchiveStream, so the engine never needs to
// know whether it works on one file or many.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace archive {

class ArchiveStream {
 public:
  virtual ~ArchiveStream() = default;
  // Reads up to size bytes; fewer only at the end of the data. Throws
  // std::system_error on an I/O failure.
  virtual std::size_t Read(void* buffer, std::size_t size) = 0;
  // Writes all bytes or throws (std::system_error, or EArcException 46 where
  // a volume cannot take them).
  virtual void Write(const void* buffer, std::size_t size) = 0;
  virtual void Seek(std::uint64_t position) = 0;
  virtual std::uint64_t Position() const = 0;
  virtual std::uint64_t Size() const = 0;
  // Cuts (or extends) the stream at position; the position moves there if beyond.
  virtual void Truncate(std::uint64_t size) = 0;
  // Makes what was written durable.
  virtual void Flush() = 0;
  // Hands bytes held back for a larger write to the system, without
  // waiting for the disk as Flush does. A stream that holds none has
  // nothing to do.
  virtual void WriteOut() {}

  // Reads exactly size bytes or returns false (position then undefined).
  bool ReadExact(void* buffer, std::size_t size) { return Read(buffer, size) == size; }
};

// What archives and the engine's scratch files hold back for one write:
// some hundreds of small entries.
inline constexpr std::size_t WriteBehindSize = 1 << 20;

// A file on disk.
class FileStream : public ArchiveStream {
 public:
  enum class Mode { Read, ReadWrite, Create };
  // Throws std::system_error when the file cannot be opened.
  FileStream(const std::string& path, Mode mode);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  std::size_t Read(void* buffer, std::size_t size) override;
  void Write(const void* buffer, std::size_t size) override;
  void Seek(std::uint64_t position) override;
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override;
  void Truncate(std::uint64_t size) override;
  void Flush() override;
  void WriteOut() override;

  // Holds up to capacity written bytes back and writes them in one call, so
  // that many small entries cost one write between them rather than a few
  // each. A write back into what is held (a header finished after its
  // data) is made there. Reading, the size, cutting, WriteOut, Flush and
  // closing write the held bytes first; a write that cannot be made drops
  // them and throws. 0 writes through.
  void HoldWrites(std::size_t capacity);

  const std::string& Path() const { return path_; }
  bool Writable() const { return writable_; }

 private:
  void WriteAt(const void* buffer, std::size_t size, std::uint64_t position);
  void WriteHeld();

  std::string path_;
  int fd_ = -1;
  bool writable_ = false;
  std::uint64_t position_ = 0;
  std::size_t holdCapacity_ = 0;
  std::vector<std::uint8_t> held_;  // the bytes from heldAt_ on, not yet written
  std::uint64_t heldAt_ = 0;
};

// Bytes in memory, for tests and small work.
class MemoryStream : public ArchiveStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> data) : data_(std::move(data)) {}

  std::size_t Read(void* buffer, std::size_t size) override;
  void Write(const void* buffer, std::size_t size) override;
  void Seek(std::uint64_t position) override { position_ = position; }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return data_.size(); }
  void Truncate(std::uint64_t size) override;
  void Flush() override {}

  std::vector<std::uint8_t>& Data() { return data_; }

 private:
  std::vector<std::uint8_t> data_;
  std::uint64_t position_ = 0;
};

// Takes bytes and keeps none: decoding only to test or to count.
class NullStream : public ArchiveStream {
 public:
  std::size_t Read(void*, std::size_t) override { return 0; }
  void Write(const void*, std::size_t size) override { position_ += size; }
  void Seek(std::uint64_t position) override { position_ = position; }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return position_; }
  void Truncate(std::uint64_t) override {}
  void Flush() override {}

 private:
  std::uint64_t position_ = 0;
};

}  // namespace archive
