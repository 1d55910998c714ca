#pragma once
// The profile list that the Mozilla programs keep beside their profiles
// ("profiles.ini"): the web browser's for cookies and bookmarks, the mail
// program's for its mail stores.

#include <string>
#include <vector>

namespace sources {

struct MozillaProfile {
  std::string name;
  std::string folder;  // absolute, no trailing separator
  bool isDefault = false;
};

// The profiles of the profiles.ini in root, in the file's order; none when
// the file is missing. A relative Path is taken under root. The default is
// the one an [Install...] section names, else the one marked Default=1.
std::vector<MozillaProfile> ReadProfilesIni(const std::string& root);

// The default profile's folder when it exists, else the first existing
// one; empty when there is none.
std::string DefaultProfileFolder(const std::string& root);

}  // namespace sources
