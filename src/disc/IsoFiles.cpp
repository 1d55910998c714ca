/*
 * Reads the file tree of an ISO 9660 session from an ImageMedium and serves files inside image
 * files as streams. ReadIsoTree asks the medium for the last complete session and collects its
 * volume descriptors. It prefers a Joliet supplementary descriptor and has a Walker flatten the
 * directory hierarchy into IsoTree entries, each folder before its contents. ImageFileMedium
 * stands in as the medium for a plain file, finding sessions by probing for primary descriptors
 * after each volume's end. DiscImageFiles ties this to the archive layer: SplitImagePath finds the
 * image in a path, and Open rebuilds the tree on each call and returns a PieceStream that shares
 * the file descriptor.
 */
#include "disc/IsoFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unordered_set>

#include "archive/ContainedFiles.h"
#include "archive/EArcException.h"
#include "disc/IsoNames.h"
#include "disc/IsoRecords.h"
#include "platform/AsciiCase.h"

namespace disc {
namespace {

constexpr std::uint32_t Sector = 2048;
// Where a later CD session starts after the one before: its lead-out and
// the next lead-in, for the first and for every further session.
constexpr std::uint32_t FirstCdGap = 11'400, LaterCdGap = 6'900;
// Caps on the sessions probed in an image file and on the folder nesting walked.
constexpr int MaxSessions = 99;
constexpr int MaxDepth = 64;

std::uint32_t GetBe32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Joliet escape sequence at bytes 88 to 90 of a supplementary descriptor: "%/" followed by "@",
// "C" or "E", the three UCS-2 levels.
bool IsJolietEscape(const std::uint8_t* d) {
  return d[88] == 0x25 && d[89] == 0x2F && (d[90] == 0x40 || d[90] == 0x43 || d[90] == 0x45);
}

// Standard identifier "CD001" and version 1; callers check the type byte at offset 0 themselves.
bool IsDescriptor(const std::uint8_t* d) { return std::memcmp(d + 1, "CD001", 5) == 0 && d[6] == 1; }

// One walk over a directory tree. seen holds every directory extent already visited across the
// whole walk, not just along one branch.
struct Walker {
  ImageMedium& medium;
  const std::string& what;
  bool ucs2;
  IsoTree& tree;
  std::unordered_set<std::uint32_t> seen;

  // Any unreadable directory sector fails the whole read, so no partial tree is ever returned.
  [[noreturn]] void CutShort(std::uint32_t lba) {
    throw IsoReadError("The disc image " + what + " is damaged or cut short: sector " + std::to_string(lba) +
                       " of its file system cannot be read");
  }

  // Reads every sector of the directory and adds entries for its files and subfolders, then
  // recurses into the subfolders in the order found. A repeated extent, or a depth beyond 64, is
  // skipped silently and leaves that folder empty.
  void Directory(std::uint32_t extent, std::uint32_t length, const std::string& folder, int depth) {
    // A damaged disc could point a folder at one of its ancestors.
    if (depth > MaxDepth || !seen.insert(extent).second) return;
    // Rounds up to whole sectors: a 2049-byte directory takes 2 sectors.
    const std::uint32_t sectors = (length + Sector - 1) / Sector;
    std::uint8_t sector[Sector];
    std::vector<std::pair<std::uint32_t, std::uint32_t>> folders;
    std::vector<std::string> folderPaths;
    IsoFileEntry* open = nullptr;  // a file recorded in parts, still taking pieces
    for (std::uint32_t s = 0; s < sectors; ++s) {
      if (!medium.ReadSectors(extent + s, 1, sector)) CutShort(extent + s);
      // Records never cross a sector, so a record needs at least 34 bytes left in this one.
      for (std::uint32_t pos = 0; pos + 34 <= Sector;) {
        const std::uint8_t* r = sector + pos;
        const std::uint32_t len = r[0];
        if (len == 0) break;  // the rest of the sector is padding
        // A length below the fixed 33 bytes plus one identifier byte, or a record that runs past
        // the sector, ends this sector's records.
        if (len < 34 || pos + len > Sector) break;
        pos += len;
        const std::uint32_t idLength = r[32];
        // The identifier must fit inside the record; if it doesn't, the record is skipped and the
        // scan goes on.
        if (33 + idLength > len) continue;
        // A one-byte identifier of 0 or 1 marks the "." and ".." records.
        if (idLength == 1 && (r[33] == 0 || r[33] == 1)) continue;
        std::string name;
        if (ucs2) {
          std::u16string units;
          // UCS-2 is read as big-endian pairs; an odd trailing byte is dropped.
          for (std::uint32_t i = 0; i + 1 < idLength; i += 2) units += char16_t(r[33 + i] << 8 | r[34 + i]);
          name = Utf8FromUnits(units);
        } else {
          name.assign(reinterpret_cast<const char*>(r + 33), idLength);
        }
        const std::uint8_t flags = r[25];
        if (!(flags & 2)) {
          // Files drop the version: "README.TXT;1" becomes "README.TXT".
          if (auto semicolon = name.find(';'); semicolon != std::string::npos) name.resize(semicolon);
          // A name without an extension is written "NAME." on the ISO side.
          if (!ucs2 && name.size() > 1 && name.back() == '.') name.pop_back();
        }
        // A name that decodes to nothing, or holds "/", would break the path syntax, so it is left
        // out.
        if (name.empty() || name.find('/') != std::string::npos) continue;
        const std::string path = (folder == "/" ? "/" : folder + "/") + name;
        // Little-endian halves of the both-endian extent and size fields.
        const IsoFilePiece piece{GetLe32(r + 2), GetLe32(r + 10)};
        if (flags & 2) {
          // A folder ends any file that is still taking pieces; its contents are walked after this
          // directory is done.
          open = nullptr;
          tree.entries.push_back({path, true, 0, {}});
          folders.push_back({piece.extent, piece.size});
          folderPaths.push_back(path);
          continue;
        }
        // Records of the same path join one entry only while the earlier record has bit 7 set: the
        // sizes add up and the pieces keep their disc order.
        if (open && open->path == path) {
          open->pieces.push_back(piece);
          open->size += piece.size;
        } else {
          tree.entries.push_back({path, false, piece.size, {piece}});
          // open always names the newest entry: a folder push clears it first, and a file push
          // resets it afterwards.
          open = &tree.entries.back();
        }
        // Bit 7: more records of this file follow.
        if (!(flags & 0x80)) open = nullptr;
      }
    }
    for (std::size_t i = 0; i < folders.size(); ++i)
      Directory(folders[i].first, folders[i].second, folderPaths[i], depth + 1);
  }
};

// The file inside an image as a read-only stream over its pieces.
class PieceStream final : public archive::ArchiveStream {
 public:
  // The size is the sum of the pieces. fd is shared with the medium that opened the image, so the
  // file stays open after that medium is gone.
  PieceStream(std::shared_ptr<int> fd, std::vector<IsoFilePiece> pieces)
      : fd_(std::move(fd)), pieces_(std::move(pieces)) {
    for (const auto& p : pieces_) size_ += p.size;
  }
  std::size_t Read(void* buffer, std::size_t size) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    // Each pass reads within one piece only, so a read spanning two pieces takes two passes.
    while (done < size && position_ < size_) {
      // The piece holding position_.
      std::uint64_t start = 0;
      const IsoFilePiece* piece = nullptr;
      for (const auto& p : pieces_) {
        if (position_ < start + p.size) {
          piece = &p;
          break;
        }
        start += p.size;
      }
      // Example: pieces of 3000 and 5000 bytes at LBAs 100 and 900, with position 3500, pick the
      // second piece with within 500, so the read starts at byte 900*2048+500.
      const std::uint64_t within = position_ - start;
      const std::size_t want = std::size_t(std::min<std::uint64_t>(size - done, piece->size - within));
      const ssize_t n = ::pread(*fd_, out + done, want, off_t(std::uint64_t(piece->extent) * Sector + within));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "reading the disc image");
      }
      // The caller sees a short count, not an error.
      if (n == 0) break;  // the image ends before the file does
      done += std::size_t(n);
      position_ += std::uint64_t(n);
    }
    return done;
  }
  // The stream is read-only: Write and Truncate throw.
  void Write(const void*, std::size_t) override { throw archive::EArcException(46); }
  // Seeking past the end is accepted; reads there return 0.
  void Seek(std::uint64_t position) override { position_ = position; }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return size_; }
  void Truncate(std::uint64_t) override { throw archive::EArcException(46); }
  void Flush() override {}

 private:
  std::shared_ptr<int> fd_;
  std::vector<IsoFilePiece> pieces_;
  std::uint64_t size_ = 0, position_ = 0;
};

class DiscImageFiles final : public archive::ContainedFiles {
 public:
  // Each call stats the leading parts of the path on disk.
  bool Through(const std::string& path) override { return SplitImagePath(path).has_value(); }

  std::unique_ptr<archive::ArchiveStream> Open(const std::string& path) override {
    auto split = SplitImagePath(path);
    if (!split) return nullptr;
    // The medium lives only for this call; the returned stream keeps the descriptor.
    ImageFileMedium medium(split->image);
    const IsoTree tree = ReadIsoTree(medium, split->image);
    const IsoFileEntry* file = tree.Find(split->inside);
    if (!file || file->folder) throw IsoReadError("The disc image " + split->image + " holds no file " + split->inside);
    // Every non-empty piece must end within the file; empty pieces may carry any extent.
    for (const auto& p : file->pieces)
      if (p.size > 0 && std::uint64_t(p.extent) * Sector + p.size > medium.Size())
        throw IsoReadError("The disc image " + split->image + " is cut short: " + split->inside + " runs past its end");
    return std::make_unique<PieceStream>(medium.Descriptor(), file->pieces);
  }
};

}  // namespace

const IsoFileEntry* IsoTree::Find(std::string_view path) const {
  std::string wanted(path);
  // "docs/readme.txt/" becomes "/docs/readme.txt". An empty path becomes "/", which matches
  // nothing, because the root itself is never an entry.
  if (wanted.empty() || wanted.front() != '/') wanted.insert(wanted.begin(), '/');
  while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
  for (const auto& e : entries)
    if (platform::AsciiSameText(e.path, wanted)) return &e;
  return nullptr;
}

IsoTree ReadIsoTree(ImageMedium& medium, const std::string& what) {
  IsoTree tree;
  // With no session count or no track information, sessionStart stays 0.
  const auto sessions = medium.CompleteSessions();
  if (sessions && *sessions > 0) {
    const auto track = medium.TrackInfo(*sessions);
    if (track) tree.sessionStart = track->start;
  }
  std::vector<std::uint8_t> descriptors;
  std::uint8_t sector[Sector];
  // Descriptors start at sector 16 of the session. At most 32 are kept, stopping after the
  // terminator (type 255) or at the first sector without "CD001".
  for (std::uint32_t i = 0; i < 32; ++i) {
    const std::uint32_t lba = tree.sessionStart + 16 + i;
    if (!medium.ReadSectors(lba, 1, sector)) {
      // Only an unreadable first descriptor sector throws; a later one just ends the set.
      if (i == 0)
        throw IsoReadError("The disc image " + what +
                           " is damaged or cut short: it ends before its volume descriptors");
      break;
    }
    if (!IsDescriptor(sector)) break;
    descriptors.insert(descriptors.end(), sector, sector + Sector);
    if (sector[0] == 255) break;
  }
  if (descriptors.empty()) throw IsoReadError(what + " is not an ISO 9660 disc image");
  // Joliet first, for the long names; the ISO names when there is none.
  for (bool ucs2 : {true, false}) {
    for (std::size_t at = 0; at + Sector <= descriptors.size(); at += Sector) {
      const std::uint8_t* d = descriptors.data() + at;
      if (d[0] == 255) break;
      // Pass one takes the first type 2 descriptor with a Joliet escape, pass two the first
      // primary. The first match builds the tree and returns.
      if (d[0] != (ucs2 ? 2 : 1) || (ucs2 && !IsJolietEscape(d))) continue;
      tree.joliet = ucs2;
      Walker walker{medium, what, ucs2, tree, {}};
      // The root directory record sits at byte 156, with its extent at 158 and its data length at
      // 166.
      walker.Directory(GetLe32(d + 158), GetLe32(d + 166), "/", 0);
      return tree;
    }
  }
  throw IsoReadError("The disc image " + what + " has no primary volume descriptor");
}

// ---- image files ----------------------------------------------------------

ImageFileMedium::ImageFileMedium(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw IsoReadError("The disc image " + path + " cannot be opened: " + std::generic_category().message(errno));
  // Streams from DiscImageFiles::Open copy this pointer; the descriptor is closed when the last
  // copy goes.
  fd_ = std::shared_ptr<int>(new int(fd), [](int* p) {
    ::close(*p);
    delete p;
  });
  struct stat st {};
  // If fstat fails, size_ stays 0: FindSessions then probes no candidate, and Open rejects every
  // non-empty piece.
  if (::fstat(fd, &st) == 0) size_ = std::uint64_t(st.st_size);
}

ImageFileMedium::~ImageFileMedium() = default;

bool ImageFileMedium::ReadSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* buffer) {
  const std::size_t want = std::size_t(count) * Sector;
  std::size_t done = 0;
  // pread may return fewer bytes than asked, so it loops until the full count. End of file or any
  // error other than EINTR gives false and leaves buffer partly filled.
  while (done < want) {
    const ssize_t n = ::pread(*fd_, buffer + done, want - done, off_t(std::uint64_t(lba) * Sector + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

// Gives the volume space size of the primary descriptor at start+16, which FindSessions treats as
// the absolute LBA where that volume ends. Gives nullopt when no plausible primary is there.
std::optional<std::uint32_t> ImageFileMedium::PrimaryEnd(std::uint32_t start) {
  std::uint8_t d[Sector];
  if (!ReadSectors(start + 16, 1, d) || d[0] != 1 || !IsDescriptor(d)) return std::nullopt;
  const std::uint32_t end = GetLe32(d + 80);
  const std::uint32_t root = GetLe32(d + 158);
  // Both halves agree, and the volume and its root lie after the start.
  if (end != GetBe32(d + 84) || end <= start + 16 || root < start || root >= end) return std::nullopt;
  return end;
}

void ImageFileMedium::FindSessions() {
  // Runs once; later calls reuse sessions_.
  if (searched_) return;
  searched_ = true;
  std::uint32_t start = 0;
  // Session 1 needs a primary at sector 16; without one, sessions_ stays empty.
  auto end = PrimaryEnd(0);
  while (end && sessions_.size() < std::size_t(MaxSessions)) {
    sessions_.push_back(start);
    const std::uint32_t v = *end;
    // Example: a first volume ending at 5000 tries, in order, the first data sector at or after
    // 5000, then 5000, 16400, 5008 and 5024.
    std::vector<std::uint32_t> candidates;
    // A sparse file holds the gap between sessions as a hole.
    const off_t data = ::lseek(*fd_, off_t(std::uint64_t(v) * Sector), SEEK_DATA);
    if (data >= 0) candidates.push_back(std::uint32_t(std::uint64_t(data) / Sector));
    candidates.push_back(v);
    candidates.push_back(v + (sessions_.size() == 1 ? FirstCdGap : LaterCdGap));
    candidates.push_back((v + 15) / 16 * 16);
    candidates.push_back((v + 31) / 32 * 32);
    end.reset();
    for (const std::uint32_t c : candidates) {
      // A damaged size could wrap around: sessions only ever go forward.
      if (c <= start || (std::uint64_t(c) + 17) * Sector > size_) continue;
      if (auto next = PrimaryEnd(c)) {
        start = c;
        end = next;
        break;
      }
    }
  }
}

// Never nullopt: a file with no primary at sector 16 reports 0.
std::optional<int> ImageFileMedium::CompleteSessions() {
  FindSessions();
  return int(sessions_.size());
}

std::optional<SessionTrack> ImageFileMedium::TrackInfo(int track) {
  FindSessions();
  if (track < 1 || std::size_t(track) > sessions_.size()) return std::nullopt;
  // Track n is session n; nextWritable is 0, since a file has no writable address.
  return SessionTrack{sessions_[std::size_t(track) - 1], 0};
}

bool IsIsoImageFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::uint8_t d[6] = {};
  // Only the identifier is checked, not the descriptor type.
  const bool iso = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, d, 6, 16 * Sector) == 6 &&
                   std::memcmp(d + 1, "CD001", 5) == 0;
  ::close(fd);
  return iso;
}

std::optional<ImagePath> SplitImagePath(const std::string& path) {
  // The first leading part that is not a folder decides: a regular file
  // there is the image (or no image at all).
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string head = path.substr(0, slash);
    struct stat st {};
    // A missing leading part ends the search, since nothing below it can exist.
    if (::stat(head.c_str(), &st) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) continue;
    // "x.iso/" with nothing after the slash gives no path inside.
    if (!S_ISREG(st.st_mode) || !IsIsoImageFile(head) || slash + 1 >= path.size()) return std::nullopt;
    return ImagePath{head, path.substr(slash)};
  }
  return std::nullopt;
}

void UseDiscImagePaths() {
  // Installs a DiscImageFiles handler only when archive::InstalledContainedFiles() gives nothing.
  if (!archive::InstalledContainedFiles()) archive::SetContainedFiles(std::make_shared<DiscImageFiles>());
}

}  // namespace disc
