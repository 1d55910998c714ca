#pragma once
// Reading the files of a disc back without mounting it: the last session's
// volume descriptors (the Joliet tree where there is one, the ISO names
// otherwise), its folders walked, and each file given as where its bytes
// lie on the disc. An archive on a disc is then read where it lies.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "disc/ImageMedium.h"

namespace disc {

// A disc or image that cannot be read as a file system, with a text for
// the user.
class IsoReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct IsoFilePiece {
  std::uint32_t extent = 0;  // first LBA
  std::uint32_t size = 0;    // bytes
};

struct IsoFileEntry {
  std::string path;  // "/FOLDER/NAME", without a version
  bool folder = false;
  std::uint64_t size = 0;
  // Where the bytes lie: one piece, or several for a file recorded in parts.
  std::vector<IsoFilePiece> pieces;
};

struct IsoTree {
  std::uint32_t sessionStart = 0;
  bool joliet = false;
  std::vector<IsoFileEntry> entries;  // a folder before what it holds

  // Matched without regard to ASCII case, as names on the disc are made.
  const IsoFileEntry* Find(std::string_view path) const;
};

// Reads the last session's tree. Throws IsoReadError when the disc holds no
// ISO 9660 session, or when a sector the tree needs cannot be read.
IsoTree ReadIsoTree(ImageMedium& medium, const std::string& what);

// An image file as a disc. A file knows nothing of sessions, so they are
// found by their descriptors: the first at LBA 0, each next one after the
// volume space of the one before (its first sector of data, or where a CD
// session would start after its lead-out and lead-in, or the next 16 or 32
// block boundary).
class ImageFileMedium final : public ImageMedium {
 public:
  // Throws IsoReadError when the file cannot be opened.
  explicit ImageFileMedium(const std::string& path);
  ~ImageFileMedium() override;
  ImageFileMedium(const ImageFileMedium&) = delete;
  ImageFileMedium& operator=(const ImageFileMedium&) = delete;

  int MediaType() override { return mcUnknown; }
  std::optional<int> CompleteSessions() override;
  std::optional<SessionTrack> TrackInfo(int track) override;
  bool ReadSectors(std::uint32_t lba, std::uint32_t count, std::uint8_t* buffer) override;

  std::uint64_t Size() const { return size_; }
  // The descriptor, shared with the streams read from it.
  std::shared_ptr<int> Descriptor() const { return fd_; }

 private:
  void FindSessions();
  std::optional<std::uint32_t> PrimaryEnd(std::uint32_t start);

  std::shared_ptr<int> fd_;
  std::uint64_t size_ = 0;
  std::vector<std::uint32_t> sessions_;
  bool searched_ = false;
};

// Whether the regular file at path holds an ISO 9660 image: "CD001" at
// sector 16.
bool IsIsoImageFile(const std::string& path);

// A path through a disc image: the image file and the path inside it;
// nullopt when no leading part of path is an image file.
struct ImagePath {
  std::string image, inside;
};
std::optional<ImagePath> SplitImagePath(const std::string& path);

// Lets every archive open read "IMAGE.iso/PATH/IN/IMAGE.HKN" straight from
// the image. Each program calls it once at start.
void UseDiscImagePaths();

}  // namespace disc
