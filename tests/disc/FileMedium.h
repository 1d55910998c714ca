#pragma once
// A disc for the image tests: an image file of 2048-byte sectors holding
// the sessions written into it, answering as a drive would.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "disc/DiscImageFile.h"
#include "disc/ImageMedium.h"

namespace iso_test {

class FileMedium final : public disc::ImageMedium {
 public:
  struct Session {
    std::uint32_t start = 0, sectors = 0;
  };

  explicit FileMedium(std::string path, int media = disc::mcCdR) : media_(media), path_(std::move(path)) {}

  std::vector<Session> sessions;
  bool trackInfoFails = false;
  // Where the next session may start; by default right after the last one.
  std::optional<std::uint32_t> nextWritable;
  int lookups = 0;

  int MediaType() override { return media_; }
  std::optional<int> CompleteSessions() override { return int(sessions.size()); }
  std::optional<disc::SessionTrack> TrackInfo(int track) override {
    if (trackInfoFails || track < 1) return std::nullopt;
    // DVD-RW keeps growing its first track.
    const bool growing = media_ == disc::mcDvdRwRestricted || media_ == disc::mcDvdRwSequential;
    if (std::size_t(track) <= sessions.size())
      return disc::SessionTrack{sessions[std::size_t(track) - 1].start, growing ? nextWritable.value_or(0) : 0};
    if (std::size_t(track) != sessions.size() + 1) return std::nullopt;
    std::uint32_t next = sessions.empty() ? 0 : sessions.back().start + sessions.back().sectors;
    if (nextWritable) next = *nextWritable;
    return disc::SessionTrack{next, next};
  }
  bool ReadSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* buffer) override {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t want = ssize_t(count) * 2048;
    const ssize_t n = ::pread(fd, buffer, std::size_t(want), off_t(lba) * 2048);
    ::close(fd);
    return n == want;
  }
  void PrepareAddressLookup() override { ++lookups; }

  // Writes the session of a laid-out, rendered image at its start.
  std::string Write(const disc::IsoImage& image) {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot open " + path_;
    const auto start = image.Layout().sessionStart;
    std::string error = disc::WriteSession(image, fd, std::uint64_t(start) * 2048);
    ::close(fd);
    if (error.empty()) sessions.push_back({start, image.TrackSize()});
    return error;
  }

  const std::string& path() const { return path_; }

 private:
  int media_;
  std::string path_;
};

}  // namespace iso_test
