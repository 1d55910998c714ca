// libFuzzer target: whatever bytes an archive file holds, opening, listing,
// password tests, testing and decoding end in success or the engine's own
// exception; never a crash, a hang or another exception.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/ArchiveEngine.h"
#include "archive/EArcException.h"
#include "archive/Stream.h"
#include "platform/UserPort.h"

namespace {

using namespace archive;

// The engine reads archives from files: one file per process, in memory
// where /dev/shm is there.
std::string inputPath;

void RemoveInput() { unlink(inputPath.c_str()); }

const std::string& InputPath() {
  if (inputPath.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp ? tmp : "/tmp");
    std::string name = folder + "/tallowick-fuzz-XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) std::abort();
    close(fd);
    inputPath = name;
    std::atexit(RemoveInput);
  }
  return inputPath;
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
  int fd = open(InputPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) std::abort();
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= std::size_t(n);
  }
  close(fd);
}

template <typename Operation>
void Tolerate(Operation operation) {
  try {
    operation();
  } catch (const EArcException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteInput(data, size);
  // No passwords queued: every password question is answered by skipping.
  platform::ScriptedPort port;
  TArchiveEngine engine("Archiver", &port);
  engine.FileName = InputPath();
  engine.Password = "pw";  // the seed archives' password, so their blocks are decoded too
  engine.Threads = 1;
  engine.OnProcessFileFailure = [](TArchiveEngine&, const std::string&, TArcProcessOperation, int, int,
                                   const std::string&, TArcAction& action) { action = aaIgnore; };
  Tolerate([&] {
    engine.OpenArchive(fmShareDenyWrite);
    TArcArchiveItem item;
    for (bool found = engine.FindFirst("*.*", item, 0xFF); found; found = engine.FindNext(item))
      Tolerate([&] { engine.IsFilePasswordValid(item.StoredPath + item.FileName, "pw"); });
    engine.TestFiles();
    NullStream sink;
    for (std::size_t i = 0; i < engine.FileCount() && i < 4; ++i)
      Tolerate([&] { engine.ExtractToStream(engine.Items()[i].name, sink); });
  });
  return 0;
}
