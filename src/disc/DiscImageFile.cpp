/*
 * Writes an ISO image session into an open descriptor at a byte offset, and wraps that to make an
 * image file of its own. WriteSession puts the rendered header first, then streams each new file's
 * data through one 1 MiB buffer, padded to whole sectors, then zero-fills up to the laid-out track
 * size, so layout and header must exist before it runs. WriteImageFile computes both, writes to a
 * ".part" file, syncs and renames it, and deletes the partial file on any failure.
 */
#include "disc/DiscImageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace disc {
namespace {

constexpr std::uint32_t Sector = IsoImage::SectorSize;

// Writing at explicit offsets with pwrite leaves the descriptor's own position untouched.
// Interrupted calls are retried, and a write of zero bytes counts as failure instead of looping
// forever.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t at) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
    at += std::uint64_t(n);
  }
  return true;
}

// This must be called right after the failing call, before anything else can change errno.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::string WriteSession(const IsoImage& image, int fd, std::uint64_t at) {
  const auto& header = image.HeaderStream();
  const IsoLayout& l = image.Layout();
  if (!WriteAll(fd, header.data(), header.size(), at)) return SystemError("cannot write the image");
  std::uint64_t pos = at + header.size();
  std::vector<std::uint8_t> buffer(1 << 20);
  for (const auto& e : image.Entries()) {
    // Folders, imported entries and empty files put no data into the new session.
    if (e.IsFolder() || e.imported || e.size == 0) continue;
    const int in = ::open(e.sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return "CAN'T OPEN FILE \"" + e.sourcePath + "\" OR FILE IS IN USES BY OTHER SOFTWARE";
    std::uint64_t left = e.size;
    std::string error;
    while (left > 0 && error.empty()) {
      const std::size_t want = std::size_t(std::min<std::uint64_t>(left, buffer.size()));
      const ssize_t n = ::read(in, buffer.data(), want);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = SystemError("cannot read " + e.sourcePath);
      } else if (n == 0) {
        error = e.sourcePath + " became shorter after it was added to the image";
      } else {
        std::size_t count = std::size_t(n);
        left -= count;
        // The last piece is padded with zeros to its sector's end.
        if (left == 0 && count % Sector != 0) {
          // For example, with 2048-byte sectors a final 5000 bytes round up to 6144.
          const std::size_t padded = (count + Sector - 1) / Sector * Sector;
          std::memset(buffer.data() + count, 0, padded - count);
          count = padded;
        }
        if (!WriteAll(fd, buffer.data(), count, pos)) error = SystemError("cannot write the image");
        pos += count;
      }
    }
    if (error.empty()) {
      std::uint8_t extra;
      ssize_t n;
      // Reading one more byte past the expected size detects a file that grew.
      while ((n = ::read(in, &extra, 1)) < 0 && errno == EINTR) {
      }
      if (n > 0) error = e.sourcePath + " grew after it was added to the image";
    }
    ::close(in);
    if (!error.empty()) return error;
  }
  // The rest of the track (the post-gap floor) is zeros.
  const std::uint64_t end = at + std::uint64_t(l.trackSize) * Sector;
  if (pos < end) {
    // The buffer still holds file data, so it is zeroed before the tail is written.
    std::fill(buffer.begin(), buffer.end(), 0);
    while (pos < end) {
      const std::size_t count = std::size_t(std::min<std::uint64_t>(end - pos, buffer.size()));
      if (!WriteAll(fd, buffer.data(), count, pos)) return SystemError("cannot write the image");
      pos += count;
    }
  }
  return {};
}

std::string WriteImageFile(IsoImage& image, const std::string& path) {
  if (!image.ComputeLayout(true)) return "the image is too large for a disc";
  image.BuildHeader();
  const std::string part = path + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return SystemError("cannot create " + part);
  std::string error = WriteSession(image, fd, 0);
  // fsync runs before rename so the renamed file holds its data; a close error also fails the
  // write.
  if (error.empty() && ::fsync(fd) != 0) error = SystemError("cannot write " + part);
  if (::close(fd) != 0 && error.empty()) error = SystemError("cannot write " + part);
  if (error.empty() && ::rename(part.c_str(), path.c_str()) != 0) error = SystemError("cannot create " + path);
  // Only the ".part" file is removed, and a file already at path keeps its old contents.
  if (!error.empty()) ::unlink(part.c_str());
  return error;
}

}  // namespace disc
