#pragma once
// The backup catalog: one index line per run that took files, and per run
// its catalog text, the files given to the archiver, the files archived and
// the errors, all in the working folder's "catalog" folder.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Folders and files of the catalog, from the working folder (ending in "/").
struct CatalogPaths {
  std::string working;

  std::string Folder() const { return working + "catalog/"; }
  std::string Index() const { return Folder() + "catalog.log"; }
  std::string DeviceLog() const { return Folder() + "devicelog.log"; }
  std::string CatalogText(const std::string& base) const { return Folder() + base + ".CAT"; }
  std::string FilesLog(const std::string& base) const { return Folder() + "files/" + base + ".log"; }
  std::string ProcessLog(const std::string& base) const { return Folder() + "process/" + base + ".log"; }
  std::string ErrorsLog(const std::string& base) const { return Folder() + "errors/" + base + ".log"; }
  std::string FileList(int monitor) const { return Folder() + "filelists/Job" + std::to_string(monitor) + ".lst"; }
  // The monitor's folder and files at the last catalogued run.
  std::string RunFileList(int monitor) const {
    return Folder() + "filelists/Job" + std::to_string(monitor) + ".run.lst";
  }
};

inline const std::string DashedLine(54, '-');

// One line of the catalog index.
struct IndexLine {
  std::string stamp;        // when the totals were computed
  std::string destination;  // "0" CD/DVD, "1" path, "2" FTP
  std::string target;       // drive, backup folder as stored, or "FTP"
  std::string archiveName;  // base + ".HKN"
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;

  std::string Format() const;
  // The first two fields from the left and the last three from the right,
  // so a backup folder with a comma in it stays whole. nullopt for a line of
  // fewer than six fields.
  static std::optional<IndexLine> Parse(const std::string& line);
};

// The catalog text blocks a run writes.
std::vector<std::string> MonitorBlock(const std::string& opening, const std::string& stamp, const std::string& path,
                                      bool exists, std::uint64_t files, std::uint64_t bytes);
std::vector<std::string> TotalsBlock(std::uint64_t files, std::uint64_t bytes);

// What a run that took files leaves in the catalog.
struct RunRecord {
  std::string base;  // archive base name
  IndexLine index;
  std::vector<std::string> catalogText;
  std::vector<std::string> files;      // final run list
  std::vector<std::string> processed;  // "Archived >" lines
  std::vector<std::string> errors;     // "Error (...) Archiving >" lines
};

// Writes the run's four files and appends its index line; every file is
// replaced atomically. Throws std::system_error.
void WriteRunCatalog(const CatalogPaths& paths, const RunRecord& run);

// The catalog page: names of the ".CAT" files, sorted without regard to
// letter case.
std::vector<std::string> CatalogItems(const CatalogPaths& paths);

// Every line of the catalog index that reads as one, in the order written.
std::vector<IndexLine> CatalogIndex(const CatalogPaths& paths);

// One run's details, as the catalog page shows them.
struct RunDetails {
  std::vector<std::string> general, processed, errors;
  std::size_t filesInArchive = 0;      // distinct processed lines, compared without regard to case
  std::string backedUp;                // "Backed Up: " + stamp, or empty
  std::string destination;             // "Written to CD/DVD" ...
  std::string filesText;               // "Files in archive : " + count
  std::optional<std::string> archive;  // the archive to restore, when it exists
  std::string disc;                    // a disc run's disc (image or mount point) when the archive was not found on it
};
RunDetails LoadRunDetails(const CatalogPaths& paths, const std::string& item);

}  // namespace engine
