#pragma once
// The program's two ways into the archive engine: TZipMod for backups and
// TRestoreMod for restores, listings, password tests and repairs. Each holds
// one engine named "Archiver" set up the same way, and handlers that show
// progress through the user-interface port and write the run's lists. The
// lists belong to whoever runs the module and are handed in.

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/ArchiveEngine.h"

namespace platform {
class UserPort;
}

namespace archive {

// Text of the status line while files are archived: names of 86 characters
// or more are cut to their first 80 characters and "...".
std::string ArchivedStatusText(const std::string& fileName);

class TZipMod {
 public:
  struct Lists {
    std::vector<std::string>* processedFiles = nullptr;  // "Archived >" lines
    std::vector<std::string>* errors = nullptr;          // "Error (...) Archiving >" lines
    std::vector<std::string>* catalogText = nullptr;     // " - " + each new volume
    std::vector<std::string>* burnList = nullptr;        // each new volume, while discs are written
    // Source paths taken into the archive, and those that failed there.
    std::vector<std::string>* takenSources = nullptr;
    std::vector<std::string>* failedSources = nullptr;
  };

  TZipMod(platform::UserPort* port, Lists lists);
  TZipMod(const TZipMod&) = delete;
  TZipMod& operator=(const TZipMod&) = delete;

  // 0 none, 1 a CD/DVD set (spanning), 2 a split set on a folder; other
  // values leave the mode. Always true.
  bool SetArchiveSpanning(int kind);

  TArchiveEngine Archiver;

 private:
  platform::UserPort* port_;
  Lists lists_;
  // Stored names by source path: a file that fails after it was collected
  // leaves the processed list, which counts what the archive holds.
  std::unordered_map<std::string, std::string> storedBySource_;
};

class TRestoreMod {
 public:
  // deviceLog: appends one line to the program's device log.
  TRestoreMod(platform::UserPort* port, std::function<void(const std::string&)> deviceLog);
  TRestoreMod(const TRestoreMod&) = delete;
  TRestoreMod& operator=(const TRestoreMod&) = delete;

  TArchiveEngine Archiver;

 private:
  platform::UserPort* port_;
  std::function<void(const std::string&)> deviceLog_;
};

}  // namespace archive
