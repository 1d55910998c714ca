/*
 * Reads and writes the backup catalog on disk. WriteRunCatalog stores a run's catalog text and
 * three logs, then appends the run's line to the index. CatalogIndex and LoadRunDetails read that
 * index back through IndexLine::Parse, and CatalogItems lists the ".CAT" files the catalog page
 * offers. Reading is forgiving: an unreadable file reads as empty and a malformed index line is
 * skipped, while a failed write lets std::system_error escape. LoadRunDetails ties a ".CAT" item
 * to its index line by the archive name base + ".HKN".
 */
#include "engine/Catalog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "archive/ContainedFiles.h"
#include "disc/VirtualWriter.h"
#include "platform/AsciiCase.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace engine {
namespace {

// Every comma ends a field, so "a,,b" gives three fields with an empty middle one, and a trailing
// comma gives an empty last field.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = line.find(',', start);
    fields.push_back(line.substr(start, comma - start));
    // With no comma left, comma - start covers the rest of the line, since substr clamps npos.
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

std::optional<std::uint64_t> Number(const std::string& s) {
  // Only digits are accepted, 1 to 20 of them, so a sign, a space or an empty field gives nullopt.
  if (s.empty() || s.size() > 20 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoull(s);
}

// A catalog file that cannot be read shows as an empty list.
std::vector<std::string> ReadOrEmpty(const std::string& path) {
  try {
    return platform::ReadTextLines(path);
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace

std::string IndexLine::Format() const {
  return stamp + "," + destination + "," + target + "," + archiveName + "," + std::to_string(files) + "," +
         std::to_string(bytes);
}

std::optional<IndexLine> IndexLine::Parse(const std::string& line) {
  auto f = Split(line);
  // The first two and the last three fields are needed, so a target needs at least one field.
  if (f.size() < 6) return std::nullopt;
  IndexLine l;
  const size_t n = f.size();
  l.stamp = f[0];
  l.destination = f[1];
  // Fields between the first two and the last three are joined back with commas. For example,
  // "s,1,/b,x,A.HKN,3,10" has seven fields, so the target is "/b,x" and the archive name is
  // "A.HKN".
  for (size_t i = 2; i < n - 3; ++i) l.target += (i > 2 ? "," : "") + f[i];
  l.archiveName = f[n - 3];
  auto files = Number(f[n - 2]), bytes = Number(f[n - 1]);
  // A line whose counts are not plain numbers is rejected whole, not read as zero.
  if (!files || !bytes) return std::nullopt;
  l.files = *files;
  l.bytes = *bytes;
  return l;
}

std::vector<std::string> MonitorBlock(const std::string& opening, const std::string& stamp, const std::string& path,
                                      bool exists, std::uint64_t files, std::uint64_t bytes) {
  std::vector<std::string> block{opening, stamp, "PATH : " + path};
  if (exists) {
    block.push_back("    Files Found : " + std::to_string(files));
    block.push_back("Total Byte Size : " + std::to_string(bytes) + "K");
    block.push_back(DashedLine);
  } else {
    block.push_back("WARNING! This folder does not exist or is currently offline.");
    block.push_back(std::string(61, '-'));
  }
  return block;
}

std::vector<std::string> TotalsBlock(std::uint64_t files, std::uint64_t bytes) {
  return {"Files in all monitors (Excluding Duplicates): " + std::to_string(files),
          "File Size total (Excluding Duplicates) : " + std::to_string(bytes), DashedLine};
}

void WriteRunCatalog(const CatalogPaths& paths, const RunRecord& run) {
  platform::WriteTextLines(paths.CatalogText(run.base), run.catalogText);
  platform::WriteTextLines(paths.FilesLog(run.base), run.files);
  // An empty log still gets a line, so the details page shows a sentence instead of nothing.
  platform::WriteTextLines(paths.ProcessLog(run.base),
                           run.processed.empty() ? std::vector<std::string>{"No Files to Backup."} : run.processed);
  platform::WriteTextLines(paths.ErrorsLog(run.base),
                           run.errors.empty() ? std::vector<std::string>{"No Errors during backup."} : run.errors);
  // The index last: a run is in the catalog only once all its files are.
  std::vector<std::string> index = ReadOrEmpty(paths.Index());
  // The whole index is read, extended by one line and written back.
  index.push_back(run.index.Format());
  platform::WriteTextLines(paths.Index(), index);
}

std::vector<IndexLine> CatalogIndex(const CatalogPaths& paths) {
  std::vector<IndexLine> lines;
  for (const auto& raw : ReadOrEmpty(paths.Index()))
    if (auto line = IndexLine::Parse(raw)) lines.push_back(std::move(*line));
  return lines;
}

std::vector<std::string> CatalogItems(const CatalogPaths& paths) {
  std::vector<std::string> names;
  if (DIR* d = opendir(paths.Folder().c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // The name must be longer than ".cat" itself and end in it in any letter case, and entries
      // other than regular files are left out.
      if (name.size() > 4 && platform::AsciiLower(name.substr(name.size() - 4)) == ".cat" &&
          platform::IsRegularFile(paths.Folder() + name))
        names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string la = platform::AsciiLower(a), lb = platform::AsciiLower(b);
    // Names equal but for case are then ordered exactly, so "A.CAT" comes before "a.CAT" and the
    // order does not depend on the directory.
    return la != lb ? la < lb : a < b;
  });
  return names;
}

RunDetails LoadRunDetails(const CatalogPaths& paths, const std::string& item) {
  RunDetails d;
  // Only an exact upper-case ".CAT" ending is removed. Any other item is used whole as the base.
  std::string base =
      item.size() >= 4 && item.substr(item.size() - 4) == ".CAT" ? item.substr(0, item.size() - 4) : item;
  d.general = ReadOrEmpty(paths.CatalogText(base));
  d.processed = ReadOrEmpty(paths.ProcessLog(base));
  d.errors = ReadOrEmpty(paths.ErrorsLog(base));
  std::unordered_set<std::string> distinct;
  // Exactly: "A.txt" and "a.txt" are two files here, and both were archived.
  for (const auto& line : d.processed) distinct.insert(line);
  d.filesInArchive = distinct.size();

  for (const auto& raw : ReadOrEmpty(paths.Index())) {
    auto line = IndexLine::Parse(raw);
    // Every index line for this archive is tried in turn, so a later matching line overwrites the
    // texts set by an earlier one.
    if (!line || line->archiveName != base + ".HKN") continue;
    d.backedUp = "Backed Up: " + line->stamp;
    // An unknown destination code gives an empty text.
    d.destination = line->destination == "0"   ? "Written to CD/DVD"
                    : line->destination == "1" ? "Backed up to Path"
                    : line->destination == "2" ? "Uploaded to FTP server"
                                               : "";
    d.filesText = "Files in archive : " + std::to_string(d.filesInArchive);
    // For a disc run the target is the disc's image (or its mount point):
    // the archive is read inside it.
    std::string archive = platform::FolderJoin(line->target, line->archiveName);
    if (archive::ArchiveFileExists(archive)) {
      d.archive = archive;
      // The first line whose archive is found ends the search.
      break;
    }
    if (line->destination == "0") {
      // The virtual writer keeps each disc taken out of it beside its
      // image; the run's disc may be one of them by now.
      for (const auto& kept : disc::VirtualWriter::KeptDiscImages(line->target))
        if (archive::ArchiveFileExists(platform::FolderJoin(kept, line->archiveName))) {
          d.archive = platform::FolderJoin(kept, line->archiveName);
          break;
        }
      if (d.archive) break;
      // The disc is recorded only when no kept image held the archive either. The loop then goes
      // on to later lines.
      d.disc = line->target;
    }
  }
  return d;
}

}  // namespace engine
