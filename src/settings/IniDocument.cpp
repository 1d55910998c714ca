/*
 * Parses INI text into an ordered list of sections and entries, edits it in memory and writes it
 * back out. Every lookup goes through Find and SameText, so all name matches ignore ASCII case,
 * and names keep the spelling they were first stored with.
 */
#include "settings/IniDocument.h"

#include <algorithm>

#include "platform/AsciiCase.h"
#include "platform/TextFile.h"

namespace settings {

std::string_view TrimBlanks(std::string_view s) {
  // Only spaces and tabs are removed; any other character at either end stays.
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameText(std::string_view a, std::string_view b) { return platform::AsciiSameText(a, b); }

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  Section* current = nullptr;
  for (const auto& raw : platform::SplitLines(text)) {
    std::string_view line = TrimBlanks(raw);
    if (line.empty()) continue;
    if (line.front() == '[') {
      auto close = line.find(']');
      // The name runs to the first ']', or to the end of the line when there is none. "[ Main ]x"
      // gives "Main".
      std::string_view name = TrimBlanks(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
      // A repeated header continues the section it names.
      current = doc.Find(name);
      if (!current) current = &doc.sections_.emplace_back(Section{std::string(name), {}});
      continue;
    }
    // Lines before any header, and lines without '=', are dropped. The split is at the first '=',
    // so a value may itself contain '='.
    auto eq = line.find('=');
    if (!current || eq == std::string_view::npos) continue;
    std::string_view key = TrimBlanks(line.substr(0, eq));
    auto& entries = current->entries;
    // A key repeated within a section keeps its first value; later ones are ignored.
    bool seen = std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return SameText(e.key, key); });
    if (!seen) entries.push_back({std::string(key), std::string(TrimBlanks(line.substr(eq + 1)))});
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out;
  for (const auto& s : sections_) {
    // The CR LF before each header after the first makes the blank line between sections. An empty
    // section still writes its header.
    if (!out.empty()) out += "\r\n";
    out += "[" + s.name + "]\r\n";
    for (const auto& e : s.entries) out += e.key + "=" + e.value + "\r\n";
  }
  return out;
}

IniDocument::Section* IniDocument::Find(std::string_view name) {
  auto it = std::find_if(sections_.begin(), sections_.end(), [&](const Section& s) { return SameText(s.name, name); });
  return it == sections_.end() ? nullptr : &*it;
}

const IniDocument::Section* IniDocument::Find(std::string_view name) const {
  // The non-const Find only searches, so the cast changes nothing.
  return const_cast<IniDocument*>(this)->Find(name);
}

// An empty value comes back as an empty string. nullopt means the section or the key is absent.
std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  if (const Section* s = Find(section))
    for (const auto& e : s->entries)
      if (SameText(e.key, key)) return e.value;
  return std::nullopt;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  Section* s = Find(section);
  // A missing section is appended at the end. An existing key keeps its place and its first
  // spelling; only its value changes.
  if (!s) s = &sections_.emplace_back(Section{std::string(section), {}});
  for (auto& e : s->entries)
    if (SameText(e.key, key)) {
      e.value = value;
      return;
    }
  s->entries.push_back({std::string(key), std::string(value)});
}

void IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  // Every matching key is removed; a missing section or key changes nothing.
  if (Section* s = Find(section)) std::erase_if(s->entries, [&](const Entry& e) { return SameText(e.key, key); });
}

void IniDocument::EraseSection(std::string_view section) {
  std::erase_if(sections_, [&](const Section& s) { return SameText(s.name, section); });
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = Find(section))
    for (const auto& e : s->entries) keys.push_back(e.key);
  return keys;
}

std::vector<std::string> IniDocument::Sections() const {
  std::vector<std::string> names;
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

}  // namespace settings
