// Writes one file as the track data of a disc through the real write
// engine (cache thread and writer thread) onto the virtual writer, and
// times it: bench/disc_write_bench.sh runs it beside cp of the same bytes.
//
//   disc_write_bench FILE FOLDER MEDIUM verify|noverify
//
// FOLDER holds the virtual writer's disc image (on the file system cp
// writes to); MEDIUM is a virtual writer medium name (cd-r, dvd+r, ...).
// Prints one line "seconds S" and the engine's phases: until the writer
// could start (the queue primed), the data loop, the close (synchronise
// and close the session) and the read-back.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "disc/DiscBurner.h"
#include "disc/DriveSources.h"
#include "disc/VirtualMedium.h"
#include "disc/VirtualWriter.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s FILE FOLDER MEDIUM verify|noverify\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1], folder = argv[2], verify = argv[4];
  const auto medium = disc::VirtualMediumFromName(argv[3]);
  if (!medium) {
    std::fprintf(stderr, "no medium %s; one of %s\n", argv[3], disc::VirtualMediumNames().c_str());
    return 2;
  }
  std::filesystem::remove_all(folder);
  auto writer = std::make_shared<disc::VirtualWriter>(folder);
  if (!writer->NewBlankDisc(*medium)) return 1;
  disc::PassThrough layer(
      {std::make_shared<disc::VirtualDriveSource>(std::vector<std::shared_ptr<disc::VirtualWriter>>{writer})});
  disc::TDiscBurner burner(layer);
  if (!burner.InitializeAndScan(true, "") || !burner.SelectDevice(burner.DeviceList().at(0))) return 1;
  burner.CacheSize = 4194304;
  burner.VerifyAfterWrite = verify == "verify";
  burner.FinalizeDisc = false;

  // The phases, as the writer thread's messages mark them.
  Clock::time_point start, loopStart, closeStart, verifyStart;
  burner.DoDebug = true;
  burner.OnDebugMessage = [&](disc::TSCSIDevice&, const std::string& m, int) {
    if (m.rfind(">>> STARTING WRITE PROCESS", 0) == 0) loopStart = Clock::now();
    if (m.rfind(">>> VERIFYING", 0) == 0) verifyStart = Clock::now();
  };
  burner.OnFinalizingTrack = [&](disc::TDiscBurner&) { closeStart = Clock::now(); };
  std::string error = "<none>";
  burner.OnWriteDone = [&](disc::TDiscBurner&, const std::string& e) { error = e; };

  auto& image = burner.Image();
  image.ClearImage(65535, 8191);
  image.IdVolume = "Backup-1";
  if (image.InsertFile("/", file, false) != 1) {
    std::fprintf(stderr, "cannot add %s to the image\n", file.c_str());
    return 1;
  }
  start = Clock::now();
  if (burner.WriteDisc()) burner.WaitForWrite();
  const double total = Since(start);
  if (!error.empty()) {
    std::fprintf(stderr, "the write failed: %s\n", error.c_str());
    return 1;
  }
  auto span = [](Clock::time_point a, Clock::time_point b) {
    return a == Clock::time_point{} || b == Clock::time_point{} ? 0.0 : std::chrono::duration<double>(b - a).count();
  };
  const auto end = Clock::now();
  std::printf("seconds %.3f\n", total);
  std::printf("  start (layout, header, queue primed, drive set up) %.3f s\n", span(start, loopStart));
  std::printf("  data loop                                      %.3f s\n", span(loopStart, closeStart));
  std::printf("  synchronise and close                          %.3f s\n",
              span(closeStart, burner.VerifyAfterWrite ? verifyStart : end));
  if (burner.VerifyAfterWrite)
    std::printf("  read-back and restore                          %.3f s\n", span(verifyStart, end));
  std::printf("  %llu bytes in a track of %u sectors\n", (unsigned long long)burner.BytesWritten(), burner.TrackSize());
  return 0;
}
