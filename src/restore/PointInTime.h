#pragma once
// Restoring the monitored files as they were at a moment: the last full
// backup at or before it and every changed-files backup after it, each file
// taken from the newest archive of that chain that holds it, and the files
// a run recorded as deleted left out.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace engine {
struct CatalogPaths;
}

namespace restore {

// One backup run's archive, as its name tells it.
struct RunArchive {
  int number = 0;
  bool incremental = false;
  platform::TDateTime when;  // the run's start, local time
  std::string name;          // the archive's file name
  std::string archive;       // the file to open (the single archive, or a split set's last volume); empty when not here
  std::string disc;          // a disc run's disc image or mount point, when the archive is not found there
};

// "BACKUP-FULL-000003-NAME-13-12-2026-10-49-38.HKN" (the folder part is
// ignored); nullopt for any other name, a volume of a set ("..._002.HKN")
// or a partial archive among them.
std::optional<RunArchive> ParseRunArchiveName(const std::string& path);

// The runs of the catalog; those whose archives are not in a folder here
// (on a disc, an FTP server, deleted) with no archive.
std::vector<RunArchive> RunsFromCatalog(const engine::CatalogPaths& catalog);
// The runs whose archives are in folder.
std::vector<RunArchive> RunsInFolder(const std::string& folder);

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS"; a date alone
// means the end of that day. nullopt for anything else.
std::optional<platform::TDateTime> ParseMoment(const std::string& text);

struct Chain {
  std::vector<RunArchive> runs;  // the full backup first, then its changed-files runs in order
  std::string problem;           // why there is none (or an archive of it is not here); empty when there is
};
// at: nullopt for the latest run.
Chain ChooseChain(std::vector<RunArchive> runs, std::optional<platform::TDateTime> at);

// What one archive of the chain holds.
struct ArchiveContent {
  std::vector<std::string> names;                   // stored names of its files
  std::optional<std::vector<std::string>> deleted;  // its run's deletion record, where it has one
};
struct Snapshot {
  // Stored name -> the index of the chain's archive to take it from.
  std::map<std::string, std::size_t> files;
  // Archives of the chain after the first with no deletion record: files
  // deleted before them may come back.
  std::vector<std::size_t> withoutRecord;
};
Snapshot FilesAt(const std::vector<ArchiveContent>& chain);

}  // namespace restore
