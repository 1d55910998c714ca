// The idle cost of the monitor list: a count every tick over a large tree
// in which nothing changes, kept and watched versus walked in full.
//
//   idle_monitor_bench TREE [TICKS] [SECONDS_BETWEEN_TICKS]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "engine/WatchedCounts.h"
#include "platform/FileSearch.h"

namespace {

// Adds the user and system CPU time of the whole process, seconds plus microseconds: 1 s 250000 µs
// user and 0 s 500000 µs system give 1.75.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: idle_monitor_bench TREE [TICKS] [SECONDS_BETWEEN_TICKS]\n");
    return 2;
  }
  const std::string tree = argv[1];
  // std::atoi gives 0 for text that is not a number, so a bad TICKS skips the loop and leaves wall
  // at 0, which the percentage below guards against.
  const int ticks = argc > 2 ? std::atoi(argv[2]) : 10;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;

  engine::WatchedCounts watched([](const std::string& note) { std::printf("note: %s\n", note.c_str()); });
  const std::vector<std::string> roots{tree};
  double cpu = CpuSeconds();
  // The first count is timed and printed on its own, so the idle figures hold only the later calls
  // on the same WatchedCounts object.
  auto counts = watched.Count(roots, std::nullopt);
  std::printf("first count: %llu files, %.3f s CPU, %zu folders read\n", static_cast<unsigned long long>(counts->files),
              CpuSeconds() - cpu, watched.FoldersRead());

  double idleCpu = 0;
  std::size_t idleReads = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < ticks; ++t) {
    // Each tick wakes at a fixed time, start plus seconds times (t + 1), so the time a count takes
    // never pushes the later ticks back.
    std::this_thread::sleep_until(start + std::chrono::seconds(seconds) * (t + 1));
    cpu = CpuSeconds();
    counts = watched.Count(roots, std::nullopt);
    idleCpu += CpuSeconds() - cpu;
    idleReads += watched.FoldersRead();
  }
  // The planned span, not a measured one: 10 ticks 60 s apart make 600 s, and 0.6 s of CPU is then
  // 0.1 % of one core.
  const double wall = double(ticks) * seconds;
  std::printf("idle: %d ticks %d s apart, %.4f s CPU in all (%.4f %% of one core), %zu folders read\n", ticks, seconds,
              idleCpu, wall > 0 ? 100 * idleCpu / wall : 0.0, idleReads);

  // A change shows at the next tick.
  { std::ofstream(tree + "/idle-bench-new-file") << "x"; }
  const auto before = counts->files;
  counts = watched.Count(roots, std::nullopt);
  std::printf("after one new file: %llu files (%+lld), %zu folders read\n",
              static_cast<unsigned long long>(counts->files), static_cast<long long>(counts->files - before),
              watched.FoldersRead());
  std::remove((tree + "/idle-bench-new-file").c_str());

  // What each tick cost before: the whole tree walked again.
  cpu = CpuSeconds();
  platform::FileSearchOptions options;
  options.root = tree;
  // The handler does nothing, so the time is the walk alone.
  const auto walk = platform::SearchFiles(options, [](const platform::FoundFile&) {});
  // The percentage divides by 60 s, one walk a minute, whatever the SECONDS argument was.
  std::printf("a full walk instead: %llu files, %.3f s CPU per tick (%.3f %% of one core at one a minute)\n",
              static_cast<unsigned long long>(walk.filesFound), CpuSeconds() - cpu, 100 * (CpuSeconds() - cpu) / 60);
  return 0;
}
