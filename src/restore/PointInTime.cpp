/*
 * Turns backup archive names into dated runs, picks the chain that covers a moment and works out
 * which archive supplies each file. Runs come from catalog entries or a folder listing, both
 * parsed by ParseRunArchiveName, and ParseMoment reads the user's moment. ChooseChain sorts the
 * runs, drops those after the moment and keeps the last full backup with the runs after it.
 * FilesAt then replays the chain's names and deletion records into the snapshot. An empty chain or
 * a missing archive is reported through Chain::problem rather than thrown.
 */
#include "restore/PointInTime.h"

#include <dirent.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "engine/Catalog.h"
#include "platform/Paths.h"

namespace restore {
namespace {

// Splits on every dash and keeps empty pieces: "a--b" gives "a", "", "b", and text with no dash
// gives one part.
std::vector<std::string> SplitDashes(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dash = text.find('-', start);
    parts.emplace_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) return parts;
    start = dash + 1;
  }
}

// At most nine characters, so every accepted value fits in an int.
std::optional<int> Number(std::string_view text) {
  int value = 0;
  if (text.empty() || text.size() > 9) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Range checks only; a day of 31 passes for any month, which ParseMoment catches by reading the
// date back.
bool ValidCivil(const platform::CivilDateTime& c) {
  return c.year >= 1900 && c.year <= 9999 && c.month >= 1 && c.month <= 12 && c.day >= 1 && c.day <= 31 &&
         c.hour >= 0 && c.hour <= 23 && c.minute >= 0 && c.minute <= 59 && c.second >= 0 && c.second <= 59;
}

}  // namespace

std::optional<RunArchive> ParseRunArchiveName(const std::string& path) {
  const auto slash = path.rfind('/');
  std::string_view name(path);
  if (slash != std::string::npos) name.remove_prefix(slash + 1);
  // fileName keeps the name with its .HKN for the run; partial archives are refused before the
  // suffix is cut.
  if (!name.ends_with(".HKN") || name.ends_with(".partial.HKN")) return std::nullopt;
  const std::string fileName(name);
  name.remove_suffix(4);
  // Volumes of a split set end "_NNN"; the set is opened by its last file.
  if (name.size() > 4 && name[name.size() - 4] == '_') return std::nullopt;
  RunArchive run;
  if (name.starts_with("BACKUP-FULL-")) {
    name.remove_prefix(12);
  } else if (name.starts_with("BACKUP-INC-")) {
    name.remove_prefix(11);
    run.incremental = true;
  } else {
    return std::nullopt;
  }
  // The computer's name between the number and the date may hold dashes:
  // the date is read from the right.
  const auto parts = SplitDashes(name);
  if (parts.size() < 8) return std::nullopt;
  auto number = Number(parts.front());
  // The run number must be exactly six digits.
  if (!number || parts.front().size() != 6) return std::nullopt;
  run.number = *number;
  int fields[6];
  // The last six parts are day, month, year, hour, minute and second, however many dashes the name
  // between them holds.
  for (int i = 0; i < 6; ++i) {
    auto v = Number(parts[parts.size() - 6 + std::size_t(i)]);
    if (!v) return std::nullopt;
    fields[i] = *v;
  }
  platform::CivilDateTime c;
  c.day = fields[0], c.month = fields[1], c.year = fields[2], c.hour = fields[3], c.minute = fields[4],
  c.second = fields[5];
  if (!ValidCivil(c)) return std::nullopt;
  run.when = platform::EncodeDateTime(c);
  run.name = fileName;
  // archive starts as the parsed path; RunsFromCatalog replaces it with what the catalog records.
  run.archive = path;
  return run;
}

std::vector<RunArchive> RunsFromCatalog(const engine::CatalogPaths& catalog) {
  std::vector<RunArchive> runs;
  for (const auto& item : engine::CatalogItems(catalog)) {
    // The item's last four characters are dropped and ".HKN" added, so the parse always sees an
    // archive name.
    const std::string base = item.size() > 4 ? item.substr(0, item.size() - 4) : item;
    auto run = ParseRunArchiveName(base + ".HKN");
    if (!run) continue;
    const auto details = engine::LoadRunDetails(catalog, base);
    // A run the catalog has no archive for gets an empty path, which ChooseChain and
    // ChainProblemText report.
    run->archive = details.archive.value_or("");
    run->disc = details.disc;
    runs.push_back(*run);
  }
  return runs;
}

std::vector<RunArchive> RunsInFolder(const std::string& folder) {
  std::vector<RunArchive> runs;
  // A folder that cannot be opened gives no runs; entries such as "." and ".." fail the parse and
  // are skipped.
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (auto run = ParseRunArchiveName(platform::FolderJoin(folder, e->d_name))) runs.push_back(*run);
    closedir(d);
  }
  return runs;
}

std::optional<platform::TDateTime> ParseMoment(const std::string& text) {
  platform::CivilDateTime c;
  char tail = 0;
  // tail is filled only if text follows the seconds, making the count 7, which no case accepts.
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &c.year, &c.month, &c.day, &c.hour, &c.minute,
                      &c.second, &tail);
  // The length checks reject short fields: "2026-1-5" yields three numbers but is not ten
  // characters long.
  if (n == 3 && text.size() == 10) {
    // A date alone stands for the last second of that day.
    c.hour = 23, c.minute = 59, c.second = 59;
  } else if (n == 5 && text.size() == 16) {
    c.second = 0;
  } else if (n != 6 || text.size() != 19) {
    return std::nullopt;
  }
  if (!ValidCivil(c)) return std::nullopt;
  const auto when = platform::EncodeDateTime(c);
  // 31 February and the like: the date must read back as written.
  const auto back = platform::DecodeDateTime(when);
  if (back.day != c.day || back.month != c.month) return std::nullopt;
  return when;
}

Chain ChooseChain(std::vector<RunArchive> runs, std::optional<platform::TDateTime> at) {
  // Ordered by run number, then start time; the moment filter applies after sorting.
  std::sort(runs.begin(), runs.end(), [](const RunArchive& a, const RunArchive& b) {
    return std::tie(a.number, a.when) < std::tie(b.number, b.when);
  });
  if (at) std::erase_if(runs, [&](const RunArchive& r) { return r.when > *at; });
  Chain chain;
  if (runs.empty()) {
    chain.problem = at ? "no backup was made at or before that moment" : "there is no backup to restore";
    return chain;
  }
  // The last full run at or before the moment, searched from the end.
  auto full = std::find_if(runs.rbegin(), runs.rend(), [](const RunArchive& r) { return !r.incremental; });
  if (full == runs.rend()) {
    chain.problem =
        "no full backup was made at or before that moment; changed-files backups alone do not hold every file";
    return chain;
  }
  // prev(full.base()) is the forward position of that full run, so the chain is it and every later
  // run: runs 1 full, 2 inc, 3 full, 4 inc, 5 inc give 3, 4 and 5.
  chain.runs.assign(std::prev(full.base()), runs.end());
  // Only the first run without an archive is reported; one recorded on a disc gets the disc
  // message.
  for (const auto& run : chain.runs)
    if (run.archive.empty() && !run.disc.empty()) {
      chain.problem = "the archive " + run.name + " was written to the disc " + run.disc +
                      ", which is not there or does not hold it now (moved, deleted or another disc); put that disc "
                      "back, or copy the archives into a folder and restore with --from FOLDER";
      break;
    } else if (run.archive.empty()) {
      chain.problem = "the archive " + run.name +
                      " is not in a folder on this computer; copy it (and the rest of the backups) into a folder "
                      "and restore with --from FOLDER";
      break;
    }
  return chain;
}

Snapshot FilesAt(const std::vector<ArchiveContent>& chain) {
  Snapshot snapshot;
  for (std::size_t i = 0; i < chain.size(); ++i) {
    const auto& content = chain[i];
    // The record is applied before this archive's names, so a file deleted and written again in
    // the same run stays.
    if (content.deleted) {
      for (const auto& name : *content.deleted) snapshot.files.erase(name);
    } else if (i > 0) {
      snapshot.withoutRecord.push_back(i);
    }
    // Later archives overwrite earlier entries, so each name ends on the newest archive that holds
    // it.
    for (const auto& name : content.names) snapshot.files[name] = i;
  }
  return snapshot;
}

}  // namespace restore
