/*
 * Parses a profiles.ini file into a list of profiles and picks a default folder from it.
 * ReadProfilesIni first reads the lines into sections, in file order, each holding its key/value
 * pairs. It then turns each profile section into a folder and decides which profile is the
 * default. DefaultProfileFolder calls it and keeps only folders that exist on disk.
 */
#include "sources/ProfilesIni.h"

#include <map>

#include "platform/AsciiCase.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace sources {
namespace {

// Strips only spaces and tabs at both ends; any other whitespace at the ends, such as a carriage
// return, stays in the string.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

}  // namespace

std::vector<MozillaProfile> ReadProfilesIni(const std::string& root) {
  std::vector<std::string> lines;
  try {
    lines = platform::ReadTextLines(platform::FolderJoin(root, "profiles.ini"));
  } catch (const std::exception&) {
    // A missing or unreadable file gives an empty list, not an error.
    return {};
  }
  // Sections in order, each with its keys.
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> sections;
  for (const auto& raw : lines) {
    std::string line = Trimmed(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // A header is any trimmed line that starts with '[' and ends with ']'; "[Profile0]" gives the
    // section name "Profile0".
    if (line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}});
    } else if (auto eq = line.find('='); eq != std::string::npos && !sections.empty()) {
      // Keys before the first header are dropped. The split is at the first '=', so "a=b=c" gives
      // key "a" and value "b=c". A repeated key keeps its last value.
      sections.back().second[Trimmed(line.substr(0, eq))] = Trimmed(line.substr(eq + 1));
    }
  }
  std::string installDefault;
  // Only the first section whose lowercased name starts with "install" and has a Default key
  // counts; later ones are ignored.
  for (const auto& [name, keys] : sections)
    if (platform::AsciiLower(name).rfind("install", 0) == 0 && keys.count("Default") && installDefault.empty())
      installDefault = keys.at("Default");

  std::vector<MozillaProfile> profiles;
  for (const auto& [name, keys] : sections) {
    if (platform::AsciiLower(name).rfind("profile", 0) != 0 || !keys.count("Path")) continue;
    const std::string path = keys.at("Path");
    // A missing IsRelative, or any value other than "0", counts as relative.
    const bool relative = !keys.count("IsRelative") || keys.at("IsRelative") != "0";
    MozillaProfile p;
    p.name = keys.count("Name") ? keys.at("Name") : path;
    // Trailing '/' characters are trimmed afterwards, but a folder of just "/" is kept.
    p.folder = relative ? platform::FolderJoin(root, path) : path;
    while (p.folder.size() > 1 && p.folder.back() == '/') p.folder.pop_back();
    // An install default is matched against the raw Path text, not the joined folder. Without one,
    // each profile's own Default=1 decides, so more than one profile can be marked.
    p.isDefault = installDefault.empty() ? keys.count("Default") && keys.at("Default") == "1" : path == installDefault;
    profiles.push_back(std::move(p));
  }
  return profiles;
}

std::string DefaultProfileFolder(const std::string& root) {
  std::string first;
  for (const auto& p : ReadProfilesIni(root)) {
    // Profiles whose folder is missing are skipped. The first existing default wins; otherwise the
    // first existing profile; otherwise the result is empty.
    if (!platform::IsFolder(p.folder)) continue;
    if (p.isDefault) return p.folder;
    if (first.empty()) first = p.folder;
  }
  return first;
}

}  // namespace sources
