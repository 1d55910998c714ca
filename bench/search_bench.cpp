// Runs the monitor count the way the program does it every minute and
// prints what it found; bench/search_bench.sh times it against find.
//
//   search_bench [--search-only] FOLDER
//
// By default the count goes through the file selection module with the
// settings a first start leaves (every file, the whole tree), collecting the
// paths into the sorted list. --search-only times the bare file search.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Datamod.h"
#include "platform/FileSearch.h"
#include "platform/UserPort.h"
#include "settings/Passphrases.h"
#include "settings/SecurityIni.h"

int main(int argc, char** argv) {
  bool searchOnly = argc == 3 && std::strcmp(argv[1], "--search-only") == 0;
  if (argc != 2 && !searchOnly) {
    std::fprintf(stderr, "usage: %s [--search-only] FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[argc - 1];
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t files = 0, bytes = 0;
  std::string extra;
  if (searchOnly) {
    platform::FileSearchOptions options;
    options.root = folder;
    std::uint64_t pathBytes = 0;  // touch every path, as any real handler would
    auto result = platform::SearchFiles(options, [&](const platform::FoundFile& f) { pathBytes += f.path.size(); });
    files = result.filesFound;
    bytes = result.bytesFound;
    extra = ", " + std::to_string(pathBytes) + " path bytes";
  } else {
    // A settings file that does not exist reads as the defaults: BackupType 0, every file.
    settings::TSECURITYINI ini("/nonexistent/tallowick-bench.ini", settings::ProgramPassphrases);
    platform::ScriptedPort port;
    engine::TDatamod datamod(ini, "/nonexistent/", port);
    files = datamod.CountFolder(folder);
    bytes = datamod.LastSearch().bytesFound;
    extra = ", " + std::to_string(datamod.CurrentMonitorFiles().Count()) + " distinct paths";
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%llu files, %llu bytes%s\n", static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(bytes), extra.c_str());
  std::fprintf(stderr, "%.1f ms inside the program\n", ms);
  return 0;
}
