#pragma once
// The file search: walks a folder tree once and reports every file it takes.
// Used for backup selection, for the folder listings of the catalog and for
// the monitor counts that are redone every minute, so it reads each folder
// once and asks for each entry's status once, keeps only the current path's
// folders open, and can be stopped between any two entries.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/DateTime.h"

namespace platform {

// Folders more than this many levels below the root are not entered.
inline constexpr int FileSearchDepthLimit = 999;

struct FileSearchOptions {
  std::string root;  // a trailing "/" is added when missing
  bool includeSubFolders = true;
  int depthLimit = FileSearchDepthLimit;
  // Take only files changed at or after this moment (UTC seconds): written,
  // or with a status change (ctime), see FoundFile::changed.
  std::optional<std::time_t> changedAfter;
  // Folders of the current path kept open at once; deeper trees reopen a
  // folder from the root when the walk comes back to it. Bounds the search's
  // file handles whatever the depth.
  int openFolderLimit = 128;
  // Told each sub-folder a folder holds (its path with a trailing "/"),
  // whether the search enters it or not, before it is entered.
  std::function<void(const std::string& folder)> onSubFolder;
};

struct FoundFile {
  const std::string& path;  // folder with trailing "/" + name; valid during the call only
  std::uint64_t size;
  std::time_t lastWrite;  // UTC seconds
  // The later of lastWrite and the status change time: a file copied in with
  // its old time kept, or renamed, has an old lastWrite but a new ctime.
  std::time_t changed;
};
using FoundFileHandler = std::function<void(const FoundFile&)>;

enum class SearchEnd {
  Complete,
  Cancelled,
  // A folder could not be read for a reason other than being missing or
  // closed to us; what was found up to then stands.
  ListingFailed,
};

struct FileSearchResult {
  std::uint64_t filesFound = 0;
  std::uint64_t bytesFound = 0;
  SearchEnd end = SearchEnd::Complete;
  int error = 0;  // errno of the failure behind ListingFailed
};

// Walks options.root and calls onFound (may be empty) once per file taken.
// Taken: regular files and links to regular files (reported with the
// target's size and time). Passed over, as hidden and system entries: fifos,
// sockets, devices, dangling links and links to folders (never followed).
// Dot-names are only hidden, so they are taken and walked. A root or
// sub-folder that is missing or denied to us counts as empty.
FileSearchResult SearchFiles(const FileSearchOptions& options, const FoundFileHandler& onFound,
                             std::stop_token stop = {});

// The changed-after threshold for a local moment: seconds cut to the even
// second below (file dates keep two-second steps), then local time to UTC.
// nullopt when the moment lies outside 1980-2107, which file dates cannot
// express; callers then take every file.
std::optional<std::time_t> ChangedAfterThreshold(TDateTime localMoment);

}  // namespace platform
