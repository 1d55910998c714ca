// The image's tree: clearing, adding files, forcing and finding folders.

#include <sys/stat.h>

#include <filesystem>

#include "disc/IsoImage.h"
#include "disc/IsoNames.h"
#include "platform/FileAttributes.h"

namespace disc {
namespace {

std::string AsciiUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return r;
}

// Rounds up to whole sectors: 1 byte gives 2048, and 0 stays 0.
std::uint64_t RoundToSectors(std::uint64_t size) {
  return (size + IsoImage::SectorSize - 1) / IsoImage::SectorSize * IsoImage::SectorSize;
}

// The components of an image folder path; false for one that climbs ("..").
bool SplitPath(const std::string& path, std::vector<std::string>& parts) {
  // Appends to parts without clearing it. Empty parts from "//" and single "." parts are dropped,
  // so "/a//b/./c" gives a, b, c, and "/" gives no parts at all.
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(pos, end - pos);
    if (part == "..") return false;
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    pos = end + 1;
  }
  return true;
}

// A folder's date: now, at the two-second precision of a file date.
IsoMoment FolderMoment() { return MomentOf(std::time(nullptr) & ~std::time_t(1)); }

}  // namespace

IsoImage::IsoImage() {
  // Rendering never reallocates the stream for any usual image, and the
  // reservation stays from one image to the next.
  header_.reserve(64u << 20);
  ClearImage(DefaultFileCapacity, DefaultDirCapacity);
}

void IsoImage::Debug(const std::string& message, int kind) {
  if (DoDebug && OnDebugMessage) OnDebugMessage(message, kind);
}

// Rebuilds the root as folder 0 with no entry of its own. Every earlier index into dirs_ or
// entries_ becomes meaningless after this.
void IsoImage::ClearImage(int fileCapacity, int dirCapacity) {
  fileCapacity_ = fileCapacity;
  dirCapacity_ = dirCapacity;
  dirs_.clear();
  entries_.clear();
  header_.clear();
  headerCopy_.clear();
  isoOrder_.clear();
  jolietOrder_.clear();
  newDataSize_ = 0;
  layout_ = {};
  IsoDirectory root;
  root.shortName = std::string("CD_ROOT");
  root.longName = std::string("CD Root Directory");
  root.jolietName = JolietUnits(root.longName);
  root.path = std::string(1, '/');
  dirs_.push_back(std::move(root));
}

// Returns the folder's index, or -1 if any part is missing, is a file, or climbs with "..". Each
// part is matched after the same Joliet conversion and ASCII upper-casing used when names are
// stored, so "docs" finds "Docs". An empty path or "/" gives 0.
int IsoImage::FindFolder(const std::string& path) const {
  std::vector<std::string> parts;
  if (!SplitPath(path, parts)) return -1;
  int dir = 0;
  for (const auto& part : parts) {
    const auto& d = dirs_[std::size_t(dir)];
    auto it = d.byLongName.find(AsciiUpper(JolietName(part)));
    if (it == d.byLongName.end() || !entries_[std::size_t(it->second)].IsFolder()) return -1;
    dir = entries_[std::size_t(it->second)].directory;
  }
  return dir;
}

// Works like FindFolder, but creates missing parts dated now. Folders made before a failing part
// stay in the image.
int IsoImage::ForceFolder(const std::string& path) {
  std::vector<std::string> parts;
  if (!SplitPath(path, parts)) return -1;
  int dir = 0;
  for (const auto& part : parts) {
    const std::string name = JolietName(part);
    const auto& d = dirs_[std::size_t(dir)];
    auto it = d.byLongName.find(AsciiUpper(name));
    if (it != d.byLongName.end()) {
      const auto& e = entries_[std::size_t(it->second)];
      // A file of that name: a folder beside it would give the folder two
      // entries of one name.
      if (!e.IsFolder()) return -1;
      dir = e.directory;
      continue;
    }
    dir = CreateFolder(dir, name, FolderMoment(), 0);
    if (dir < 0) return -1;
  }
  return dir;
}

// Returns a short name not in shortNamesTaken but does not reserve it; AddEntry records it. If
// REPORT.TXT is taken, "report.txt" gets REPORT_1.TXT, and the next clash gets REPORT_2.TXT.
std::string IsoImage::UniqueShortName(IsoDirectory& dir, const std::string& wanted, bool file) {
  const ShortName name = file ? FileShortName(wanted) : FolderShortName(wanted);
  std::string candidate = name.Text();
  if (!dir.shortNamesTaken.contains(candidate)) return candidate;
  // Tails count on from where the last clash of this name stopped, so a
  // folder of many like-named files does not probe from 1 each time.
  unsigned& tail = dir.nextTail[candidate];
  if (tail == 0) tail = 1;
  for (;; ++tail) {
    std::string tailed = WithTail(name, tail);
    if (!dir.shortNamesTaken.contains(tailed)) {
      ++tail;
      return tailed;
    }
  }
}

// Registers the entry in the folder's order list, its upper-cased long-name map and its set of
// taken short names. emplace leaves an existing key untouched, so callers look the name up first.
int IsoImage::AddEntry(int dir, IsoEntry entry) {
  const int index = int(entries_.size());
  auto& d = dirs_[std::size_t(dir)];
  d.entries.push_back(index);
  d.byLongName.emplace(AsciiUpper(entry.longName), index);
  d.shortNamesTaken.insert(entry.shortName);
  entries_.push_back(std::move(entry));
  return index;
}

// Creates both the directory and the entry that lists it in its parent, so both capacities are
// checked. The name must give 1 to 103 units. The parent is not checked for the same name here;
// callers do that. Returns the new directory index or -1.
int IsoImage::CreateFolder(int parent, const std::string& name, const IsoMoment& date, std::uint32_t attributes) {
  if (int(dirs_.size()) >= dirCapacity_) {
    Debug(">>> MAXIMUM DIRECTORIES CAN BE " + std::to_string(dirCapacity_), 3);
    return -1;
  }
  if (int(entries_.size()) >= fileCapacity_) {
    Debug("MAXIMUM FILES CAN BE " + std::to_string(fileCapacity_), 3);
    return -1;
  }
  std::u16string units = JolietUnits(name);
  if (units.empty() || units.size() > MaxJolietFolderName) {
    Debug("INVALID FOLDER NAME: " + name, 4);
    return -1;
  }
  const int index = int(dirs_.size());
  IsoDirectory d;
  d.longName = name;
  d.jolietName = units;
  // The parent references are used only before dirs_.push_back, which may reallocate.
  d.shortName = UniqueShortName(dirs_[std::size_t(parent)], name, false);
  const auto& p = dirs_[std::size_t(parent)];
  // Parent "/DOCS" and "Old" give "/DOCS/OLD", and a child of the root gives "/OLD".
  d.path = (parent == 0 ? "/" : p.path + "/") + AsciiUpper(name);
  d.level = p.level + 1;
  d.parent = parent;
  IsoEntry e;
  e.shortName = d.shortName;
  e.longName = name;
  e.jolietName = std::move(units);
  e.date = date;
  e.attributes = platform::faDirectory | attributes;
  e.directory = index;
  dirs_.push_back(std::move(d));
  dirs_.back().entry = AddEntry(parent, std::move(e));
  return index;
}

// Returns 1 whenever AddFile was reached, even if it refused the file; lastOutcome_ tells the
// result. Returns 0 for a bad destination and 255 for a missing or non-regular source. With
// keepPath, the source's own absolute folder path is recreated in the image.
int IsoImage::InsertFile(const std::string& destFolder, const std::string& sourceFile, bool keepPath) {
  struct stat st {};
  auto notFound = [&] {
    lastOutcome_ = InsertOutcome::sourceNotFound;
    return 255;
  };
  auto invalidDestination = [&] {
    Debug("INVALID DESTINATION PATH", 4);
    lastOutcome_ = InsertOutcome::invalidDestination;
    return 0;
  };
  std::string path = sourceFile;
  int dir;
  if (keepPath) {
    // The source must be there before its folders are made for it.
    std::error_code ec;
    // lexically_normal removes "..", which SplitPath would otherwise reject.
    path = std::filesystem::absolute(sourceFile, ec).lexically_normal().string();
    if (ec || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return notFound();
    dir = ForceFolder(std::filesystem::path(path).parent_path().string());
    if (dir < 0) return invalidDestination();
  } else {
    dir = FindFolder(destFolder);
    if (dir < 0) return invalidDestination();
    // Only regular files: a folder has no data, and a fifo or device would
    // block or never end when read.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return notFound();
  }
  AddFile(dir, path, std::filesystem::path(path).filename().string(), st.st_mtime,
          platform::AttributesFor(path, st.st_mode), std::uint64_t(st.st_size));
  return 1;
}

void IsoImage::AddFile(int dir, const std::string& sourcePath, const std::string& name, std::time_t mtime,
                       std::uint32_t attributes, std::uint64_t size) {
  if (size > MaxFileSize) {
    Debug("FILE TOO LARGE FOR THE DISC IMAGE (4 GB OR MORE): " + sourcePath, 4);
    lastOutcome_ = InsertOutcome::tooLarge;
    return;
  }
  AddFileRequest req;
  req.fullPath = sourcePath;
  req.longName = JolietName(name);
  // The short name is proposed before the hook runs. If the hook leaves it unchanged it is used as
  // is; otherwise the hook's name is upper-cased and made unique.
  const std::string proposed = UniqueShortName(dirs_[std::size_t(dir)], req.longName, true);
  req.shortName = proposed;
  req.dateTime = mtime;
  req.attributes = attributes;
  req.size = size;
  // 110 characters or more, and from 104 on as well: readers would cut it.
  req.skip = JolietUnits(req.longName).size() > MaxJolietFileName;
  if (OnAddFile) OnAddFile(req);
  if (req.skip) {
    lastOutcome_ = InsertOutcome::skipped;
    return;
  }
  // Recomputed because the hook may have changed the long name after the first check.
  std::u16string units = JolietUnits(req.longName);
  if (units.empty() || units.size() > MaxJolietFileName) {
    Debug("FILE NAME TOO LONG FOR THE DISC: " + sourcePath, 4);
    lastOutcome_ = InsertOutcome::nameTooLong;
    return;
  }
  const std::string longName = Utf8FromUnits(units);
  auto& d = dirs_[std::size_t(dir)];
  if (auto it = d.byLongName.find(AsciiUpper(longName)); it != d.byLongName.end()) {
    IsoEntry& e = entries_[std::size_t(it->second)];
    if (!ReplaceFile || e.IsFolder()) {
      lastOutcome_ = InsertOutcome::alreadyThere;
      return;
    }
    // newDataSize_ counts only new-session files, so only those subtract their old size. A
    // replaced entry keeps its short name.
    if (!e.imported) newDataSize_ -= RoundToSectors(e.size);
    e.longName = longName;
    e.jolietName = std::move(units);
    e.sourcePath = sourcePath;
    e.imported = false;
    e.date = MomentOf(req.dateTime);
    e.size = size;
    // Now that the entry is no longer imported, ComputeLayout assigns it a fresh extent.
    e.extent = 0;
    e.attributes = req.attributes;
    newDataSize_ += RoundToSectors(size);
    lastOutcome_ = InsertOutcome::replaced;
    return;
  }
  if (int(entries_.size()) >= fileCapacity_) {
    Debug("MAXIMUM FILES CAN BE " + std::to_string(fileCapacity_), 3);
    lastOutcome_ = InsertOutcome::full;
    return;
  }
  IsoEntry e;
  e.shortName = req.shortName == proposed ? proposed : UniqueShortName(d, AsciiUpper(req.shortName), true);
  e.longName = longName;
  e.jolietName = std::move(units);
  e.sourcePath = sourcePath;
  e.date = MomentOf(req.dateTime);
  e.size = size;
  e.attributes = req.attributes;
  AddEntry(dir, std::move(e));
  newDataSize_ += RoundToSectors(size);
  lastOutcome_ = InsertOutcome::added;
}

}  // namespace disc
