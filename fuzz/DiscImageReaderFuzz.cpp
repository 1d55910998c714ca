// libFuzzer target: whatever bytes a disc image holds, reading its tree,
// finding its sessions and reading each file where it lies end in success
// or the reader's own error; never a crash, a hang or another exception.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "archive/ContainedFiles.h"
#include "disc/IsoFiles.h"

namespace {

// The input is the image from its volume descriptors (sector 16) on: the
// system area before them is zeros on every disc, and leaving it out keeps
// the inputs small enough for the fuzzer to change what matters.
constexpr std::size_t SystemArea = 16 * 2048;

std::string imagePath;

void RemoveImage() { unlink(imagePath.c_str()); }

const std::string& ImagePath() {
  if (imagePath.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp ? tmp : "/tmp");
    std::string name = folder + "/tallowick-iso-fuzz-XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) std::abort();
    close(fd);
    imagePath = name;
    std::atexit(RemoveImage);
  }
  return imagePath;
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= std::size_t(n);
  }
}

void WriteImage(const std::uint8_t* data, std::size_t size) {
  int fd = open(ImagePath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) std::abort();
  static const std::vector<std::uint8_t> zeros(SystemArea);
  WriteAll(fd, zeros.data(), zeros.size());
  WriteAll(fd, data, size);
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteImage(data, size);
  disc::UseDiscImagePaths();
  try {
    disc::ImageFileMedium medium(ImagePath());
    const disc::IsoTree tree = disc::ReadIsoTree(medium, ImagePath());
    int opened = 0;
    for (const auto& entry : tree.entries) {
      if (entry.folder || opened++ >= 4) continue;
      try {
        auto stream = archive::OpenContained(ImagePath() + entry.path);
        if (!stream) continue;
        std::uint8_t buffer[4096];
        // Bounded: a damaged size may claim far more than the image holds.
        for (int i = 0; i < 64 && stream->Read(buffer, sizeof buffer) > 0; ++i) {
        }
        stream->Seek(stream->Size() / 2);
        stream->Read(buffer, sizeof buffer);
      } catch (const disc::IsoReadError&) {
      } catch (const std::system_error&) {
      }
    }
  } catch (const disc::IsoReadError&) {
  }
  return 0;
}
