#pragma once
// The archives a disc holds, for the front ends to offer: every ".HKN"
// file of a disc image (read in place) or of the folder a disc is mounted
// at.

#include <cstdint>
#include <string>
#include <vector>

namespace disc {

// path is what an archive command opens: "IMAGE.iso/NAME.HKN" for an image.
struct DiscArchive {
  std::string path, name;  // name: its path on the disc
  std::uint64_t size = 0;
  bool earlierVolume = false;  // "NAME_001.HKN": a volume of a set, not the file it is opened by
};

// In disc order. Throws std::runtime_error (IsoReadError for an image that
// cannot be read) when where is neither a readable image nor a folder.
std::vector<DiscArchive> ArchivesOnDisc(const std::string& where);

}  // namespace disc
