/*
 * Parses freedesktop .desktop files into DesktopEntry values and lists the folders they are kept
 * in. ReadDesktopEntry reads the lines and keeps the key-value pairs of the "[Desktop Entry]"
 * group. It then fills each field, passing every value through Unescaped and looking up localized
 * keys through LocaleKeys. UserLocale supplies the locale when the caller passes none.
 * ExecutableName later works on the stored Exec text, splitting it with ExecWords and skipping an
 * env prefix.
 */
#include "sources/DesktopEntry.h"

#include <cstdlib>
#include <map>

#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace sources {
namespace {

// Returns the first variable that is set and non-empty, in the order LC_ALL, LC_MESSAGES, LANG, so
// LC_ALL wins; an empty result makes LocaleKeys return no keys.
std::string UserLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(name); v && *v) return v;
  return {};
}

// The locale without its encoding: lang_COUNTRY@MODIFIER.
std::vector<std::string> LocaleKeys(std::string locale) {
  // Drops the encoding but keeps a modifier that follows it: "de_DE.UTF-8@euro" becomes
  // "de_DE@euro".
  if (auto dot = locale.find('.'); dot != std::string::npos) {
    auto at = locale.find('@', dot);
    locale = locale.substr(0, dot) + (at == std::string::npos ? std::string() : locale.substr(at));
  }
  // C and POSIX have no translations, so only the plain key is tried for them.
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string lang = locale, country, modifier;
  if (auto at = lang.find('@'); at != std::string::npos) {
    modifier = lang.substr(at);
    lang = lang.substr(0, at);
  }
  if (auto us = lang.find('_'); us != std::string::npos) {
    country = lang.substr(us);
    lang = lang.substr(0, us);
  }
  std::vector<std::string> keys;
  // Country and modifier keep their leading "_" and "@", so they join back without separators:
  // "de_DE@euro" gives de_DE@euro, de_DE, de@euro, de, most specific first.
  if (!country.empty() && !modifier.empty()) keys.push_back(lang + country + modifier);
  if (!country.empty()) keys.push_back(lang + country);
  if (!modifier.empty()) keys.push_back(lang + modifier);
  keys.push_back(lang);
  return keys;
}

// The escapes of a string value.
std::string Unescaped(const std::string& v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A backslash as the last character has nothing to escape and is kept as it is.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    switch (v[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      // Any other escaped character, such as a second backslash or a semicolon, stands for itself.
      default:
        out += v[i];
    }
  }
  return out;
}

// Only spaces and tabs are trimmed, at both ends.
std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// The words of an Exec line, with its quoting undone.
std::vector<std::string> ExecWords(const std::string& exec) {
  std::vector<std::string> words;
  std::string word;
  // any marks that a word has begun, so an empty quoted pair "" still gives an empty word, while
  // runs of blanks give none.
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      // A backslash escapes the next character only inside quotes; outside them it is an ordinary
      // character.
      if (c == '\\' && i + 1 < exec.size()) {
        word += exec[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ' ' || c == '\t') {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

}  // namespace

std::string DesktopEntry::ExecutableName() const {
  auto words = ExecWords(exec);
  // An environment set before the program: "env A=B program".
  std::size_t i = 0;
  // Skips "env" (bare or with a folder) and each NAME=VALUE word after it: "env LANG=C
  // /usr/bin/gedit %U" gives gedit.
  if (i < words.size() && (words[i] == "env" || words[i].ends_with("/env"))) {
    ++i;
    while (i < words.size() && words[i].find('=') != std::string::npos) ++i;
  }
  if (i >= words.size()) return {};
  // For a word without a slash, find_last_of gives npos and npos + 1 wraps to zero, so the whole
  // word is kept.
  std::string program = words[i].substr(words[i].find_last_of('/') + 1);
  // "flatpak run [options] <id> ...": the application is the id.
  if (program == "flatpak") {
    // Finds "run" after flatpak, then returns the first later word not starting with "-": "flatpak
    // run --branch=stable org.x.App" gives org.x.App; without one the result is "flatpak".
    std::size_t j = i + 1;
    while (j < words.size() && words[j] != "run") ++j;
    for (++j; j < words.size(); ++j)
      if (!words[j].starts_with("-")) return words[j];
  }
  return program;
}

std::optional<DesktopEntry> ReadDesktopEntry(const std::string& file, const std::string& id, std::string locale) {
  std::vector<std::string> lines;
  // A file that cannot be read is treated like a file without the group.
  try {
    lines = platform::ReadTextLines(file);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (locale.empty()) locale = UserLocale();
  std::map<std::string, std::string> keys;
  bool inGroup = false, found = false;
  for (const auto& raw : lines) {
    std::string line = Trimmed(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Each group header turns collecting on or off, so keys of other groups are ignored; found
      // records that the group appeared at all.
      inGroup = line == "[Desktop Entry]";
      found = found || inGroup;
      continue;
    }
    if (!inGroup) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // emplace keeps the first value of a repeated key.
    keys.emplace(Trimmed(line.substr(0, eq)), Trimmed(line.substr(eq + 1)));
  }
  if (!found) return std::nullopt;
  // Tries key[l] for each LocaleKeys entry in order, then the plain key; a key that is missing
  // everywhere gives an empty string.
  auto localized = [&](const std::string& key) {
    for (const auto& l : LocaleKeys(locale))
      if (auto it = keys.find(key + "[" + l + "]"); it != keys.end()) return Unescaped(it->second);
    auto it = keys.find(key);
    return it == keys.end() ? std::string() : Unescaped(it->second);
  };
  auto plain = [&](const std::string& key) {
    auto it = keys.find(key);
    return it == keys.end() ? std::string() : Unescaped(it->second);
  };
  DesktopEntry e;
  e.file = file;
  e.id = id;
  e.type = plain("Type");
  e.name = localized("Name");
  e.exec = plain("Exec");
  e.path = plain("Path");
  e.icon = localized("Icon");
  e.comment = localized("Comment");
  // Only the exact text "true" sets these flags.
  e.noDisplay = plain("NoDisplay") == "true";
  e.hidden = plain("Hidden") == "true";
  std::string cats = plain("Categories");
  std::size_t start = 0;
  // Splits on semicolons and skips empty pieces, so "Utility;Editor;" gives two categories.
  while (start < cats.size()) {
    auto semi = cats.find(';', start);
    if (semi == std::string::npos) semi = cats.size();
    if (semi > start) e.categories.push_back(cats.substr(start, semi - start));
    start = semi + 1;
  }
  return e;
}

std::vector<std::string> ApplicationFolders() {
  // The first two folders are built from DataHomeFolder on each call; the rest are fixed paths.
  return {platform::FolderJoin(platform::DataHomeFolder(), "applications"),
          platform::FolderJoin(platform::DataHomeFolder(), "flatpak/exports/share/applications"),
          "/var/lib/flatpak/exports/share/applications",
          "/var/lib/snapd/desktop/applications",
          "/usr/local/share/applications",
          "/usr/share/applications"};
}

}  // namespace sources
