#pragma once
// The files a backup run found gone since the run before it. Each run's
// archive carries its record as an entry of its own, so the state of the
// monitored folders at any run can be rebuilt from the archives alone,
// after the working folder is lost. Kept inside the archive rather than
// beside it: it travels wherever the archive goes (folder, FTP, disc), and
// an encrypted archive keeps the names in it enciphered too.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The entry's stored name. Stored names of files begin with "/" or with a
// folder of the monitored tree, never with this folder, and the restore
// page does not list it.
inline constexpr std::string_view DeletionRecordName = ".tallowick-run/deleted-files";

// The entry's bytes: a header line, then the stored names of the deleted
// files, each ended by a NUL (a file name may hold a line break, never a NUL).
std::string EncodeDeletionRecord(const std::vector<std::string>& storedNames);
// nullopt for bytes that are not a record of this kind.
std::optional<std::vector<std::string>> DecodeDeletionRecord(std::string_view bytes);

// The paths of before that are not in now; both sorted by byte.
std::vector<std::string> GonePaths(const std::vector<std::string>& before, const std::vector<std::string>& now);

}  // namespace engine
