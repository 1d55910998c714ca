#pragma once
// The text layout of an INI file: "[section]" lines and "key=value" lines,
// names matched without regard to ASCII letter case, order kept as written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

class IniDocument {
 public:
  static IniDocument Parse(std::string_view text);
  // CR LF line ends, one blank line between sections.
  std::string Serialize() const;

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  void Set(std::string_view section, std::string_view key, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);
  std::vector<std::string> Keys(std::string_view section) const;
  std::vector<std::string> Sections() const;

 private:
  struct Entry {
    std::string key, value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  Section* Find(std::string_view name);
  const Section* Find(std::string_view name) const;

  std::vector<Section> sections_;
};

bool SameText(std::string_view a, std::string_view b);
// Without the blanks and tabs around it, as the INI layout reads names and
// values.
std::string_view TrimBlanks(std::string_view s);

}  // namespace settings
