/*
 * Lists the ".HKN" archives of a disc: an ISO image is read in place through its directory tree,
 * and any other path must be a folder, walked recursively. Each entry also records whether its
 * name ends in "_NNN", marking an earlier volume of a set.
 */
#include "disc/DiscArchives.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "disc/IsoFiles.h"
#include "platform/AsciiCase.h"

namespace disc {

std::vector<DiscArchive> ArchivesOnDisc(const std::string& where) {
  // The extension test ignores ASCII case, so ".hkn" counts; a bare ".HKN" name does not.
  auto isArchive = [](const std::string& name) {
    return name.size() > 4 && platform::AsciiSameText(std::string_view(name).substr(name.size() - 4), ".HKN");
  };
  auto earlier = [](const std::string& name) {
    // "_NNN" before the extension, as the volumes of a set are named.
    return name.size() > 8 && name[name.size() - 8] == '_' &&
           std::all_of(name.end() - 7, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
  };
  std::vector<DiscArchive> found;
  if (IsIsoImageFile(where)) {
    ImageFileMedium medium(where);
    for (const auto& e : ReadIsoTree(medium, where).entries)
      if (!e.folder && isArchive(e.path)) found.push_back({where + e.path, e.path, e.size, earlier(e.path)});
    return found;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(where, ec))
    throw std::runtime_error(where + " is neither a disc image nor the folder of a disc");
  // A walk error ends the loop quietly, returning what was found so far.
  for (auto it = std::filesystem::recursive_directory_iterator(where, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string path = it->path().string();
    // The name is the path without where's prefix: "/mnt/cd" and "/mnt/cd/A.HKN" give "/A.HKN".
    if (isArchive(path))
      found.push_back({path, path.substr(where.size()), std::uint64_t(it->file_size(ec)), earlier(path)});
  }
  return found;
}

}  // namespace disc
