/*
 * Turns a list of stored names into an archive entry's bytes and back, and finds which names of
 * one sorted list are missing from a later one.
 */
#include "engine/DeletionRecord.h"

#include <algorithm>
#include <iterator>

namespace engine {
namespace {
constexpr std::string_view Header = "tallowick deleted files 1\n";
}

std::string EncodeDeletionRecord(const std::vector<std::string>& storedNames) {
  std::string bytes(Header);
  for (const auto& name : storedNames) {
    bytes += name;
    bytes += '\0';
  }
  return bytes;
}

std::optional<std::vector<std::string>> DecodeDeletionRecord(std::string_view bytes) {
  // Bytes holding only the header decode to an empty list, not nullopt, and header plus "a\0b\0"
  // gives {"a", "b"}.
  if (!bytes.starts_with(Header)) return std::nullopt;
  bytes.remove_prefix(Header.size());
  std::vector<std::string> names;
  while (!bytes.empty()) {
    const auto end = bytes.find('\0');
    // A record cut short is not one to trust: files would come back or go.
    if (end == std::string_view::npos) return std::nullopt;
    names.emplace_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  return names;
}

std::vector<std::string> GonePaths(const std::vector<std::string>& before, const std::vector<std::string>& now) {
  std::vector<std::string> gone;
  // set_difference relies on both lists being sorted the same way and removes duplicates one for
  // one: before {"a","a"} with now {"a"} leaves {"a"}.
  std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(gone));
  return gone;
}

}  // namespace engine
