#pragma once
// What the entry coders exchange with their callers: where bytes come from
// and go to, progress with cancel, the password question, and the outcome.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace archive {

// Fills up to size bytes; returns fewer only at the end of the data.
using ByteReader = std::function<std::size_t(std::uint8_t* buffer, std::size_t size)>;
// Takes all bytes or throws.
using ByteWriter = std::function<void(const std::uint8_t* data, std::size_t size)>;
// Called before each block with the entry's bytes done so far; true cancels.
using BlockProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;
// Called while the password is wrong: false skips the file; true retries with
// the password the handler left in its argument.
using PasswordRequest = std::function<bool(std::string& password)>;

enum class EntryStatus {
  Ok,
  Cancelled,  // the progress callback asked to stop
  ShortRead,  // writing: the source ended before its announced length
  Skipped,    // reading: the user gave up on the password
};

struct EntryReadOptions {
  std::string password;  // the archiver's current Password
  // false: a size or CRC mismatch is reported in the result instead of
  // thrown (extracting corrupted files on purpose).
  bool verify = true;
  PasswordRequest askPassword;  // none: a wrong password skips the file
  BlockProgress progress;
  std::string_view component;  // the archiver's name for error messages
};

struct EntryReadResult {
  EntryStatus status = EntryStatus::Ok;
  std::uint64_t written = 0;
  std::uint32_t crc = 0;
  bool intact = false;   // size and CRC matched what the archive says
  std::string password;  // the password that opened the entry
};

}  // namespace archive
