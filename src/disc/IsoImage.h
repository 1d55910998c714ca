#pragma once
// The disc image: the tree of files and folders the next session of a disc
// is to hold, laid out as ISO 9660 with Joliet, and rendered into a header
// (everything up to the first file byte) that is written before the files'
// own data. Earlier sessions can be read back into the tree, so a new
// session shows old and new files together.
//
// Folder paths inside the image use "/" and are matched without regard to
// ASCII case; "/" (or an empty path) is the root.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "disc/ImageMedium.h"
#include "disc/IsoDates.h"

namespace disc {

// One per folder, in creation order; the root is the first.
struct IsoDirectory {
  std::string shortName, longName;
  std::u16string jolietName;
  std::string path;  // upper-case long names joined by "/"; the root's is "/"
  int level = 1;
  int parent = 0;                                 // the root is its own parent
  int entry = -1;                                 // its file entry in the parent's list; none for the root
  std::vector<int> entries;                       // file entries, in insertion order
  std::uint32_t isoSize = 0, jolietSize = 0;      // bytes, whole sectors
  std::uint32_t isoOffset = 0, jolietOffset = 0;  // sectors into the directory areas
  int isoNumber = 0, jolietNumber = 0;            // 1-based, in the path tables
  // Lookups: ASCII upper-case long name to entry, and the short names taken.
  std::unordered_map<std::string, int> byLongName;
  std::unordered_set<std::string> shortNamesTaken;
  std::unordered_map<std::string, unsigned> nextTail;
};

// One per file and one per folder, in its parent's list.
struct IsoEntry {
  std::string shortName;  // the ISO identifier without the version
  std::string longName;   // the Joliet name in UTF-8, without the version
  std::u16string jolietName;
  std::string sourcePath;  // files only
  bool imported = false;   // its data is already on the disc
  IsoMoment date;
  std::uint64_t size = 0;
  std::uint32_t extent = 0;  // new files: sectors after the first file sector; imported: the LBA
  std::uint32_t attributes = 0;
  int directory = -1;  // a folder's entry: its directory
  bool IsFolder() const { return directory >= 0; }
};

// What OnAddFile sees of a file about to be added, and may change.
struct AddFileRequest {
  std::string fullPath;
  std::string longName, shortName;
  std::time_t dateTime = 0;
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;
  bool skip = false;
};

// Every position of the session, as absolute sectors.
struct IsoLayout {
  std::uint32_t sessionStart = 0;
  std::uint32_t primary = 0, joliet = 0, terminator = 0;
  std::uint32_t isoPathTableSize = 0, jolietPathTableSize = 0;  // bytes
  std::uint32_t isoL = 0, isoM = 0, jolietL = 0, jolietM = 0;
  std::uint32_t isoDirectories = 0, jolietDirectories = 0;
  std::uint32_t firstFileSector = 0;
  std::uint32_t volumeSpaceSize = 0;
  std::uint32_t trackSize = 0;
};

// Why the last InsertFile left the tree as it was, or what it did.
enum class InsertOutcome {
  added,
  replaced,
  invalidDestination,
  sourceNotFound,
  alreadyThere,  // an entry of that name is in the folder
  skipped,       // by OnAddFile, or for a name of 110 characters or more
  nameTooLong,   // the name would not fit a directory record
  tooLarge,      // 4 GiB or more
  full,          // the file-entry capacity is exhausted
};

class IsoImage {
 public:
  static constexpr std::uint32_t SectorSize = 2048;
  static constexpr int DefaultFileCapacity = 65535;
  static constexpr int DefaultDirCapacity = 8191;
  // Files of this size or more cannot be described: the size field is 32 bits.
  static constexpr std::uint64_t MaxFileSize = 0xFFFFFFFFull;

  IsoImage();

  // Properties that shape the image.
  bool JolietFileSystem = true;
  std::string IdVolume, IdSystem, IdVolumeSet, IdPublisher, IdPreparer, IdApplication;
  std::string FileCopyright, FileAbstract, FileBibliographic;
  // Dates of the Joliet descriptor; not recorded ones take the moment of
  // the primary descriptor.
  IsoMoment DateCreation, DateModification;
  bool ReplaceFile = false;
  bool WritePostGap = true;
  // 0 none, -1 the last session, n session n.
  std::int16_t SessionToImport = 0;
  bool DoDebug = true;
  std::function<void(AddFileRequest&)> OnAddFile;
  std::function<void(const std::string& message, int kind)> OnDebugMessage;

  // The drive the image is made for; none for an image written to a file.
  void SetMedium(ImageMedium* medium) { medium_ = medium; }

  void ClearImage(int fileCapacity = DefaultFileCapacity, int dirCapacity = DefaultDirCapacity);
  // 0: the destination folder does not exist; 255: the source file was not
  // found (or is not a regular file); 1 otherwise, also when the file was
  // declined (LastOutcome says why).
  int InsertFile(const std::string& destFolder, const std::string& sourceFile, bool keepPath = false);
  InsertOutcome LastOutcome() const { return lastOutcome_; }
  // The folder's directory index, created with its missing levels; -1 when
  // it cannot be (full, or a file holds one of its names).
  int ForceFolder(const std::string& path);
  // -1 when there is no such folder.
  int FindFolder(const std::string& path) const;
  int DirectoryCount() const { return int(dirs_.size()) - 1; }
  int FileCount() const { return int(entries_.size()); }
  // Bytes of new file data, each file rounded up to whole sectors.
  std::uint64_t NewDataSize() const { return newDataSize_; }

  // Positions of everything. Unless skipDrive the medium is asked for its
  // type, for the session start (findSessionStart: while a write is being
  // prepared) and for the session to import into the folder importInto.
  // False when the session would not fit the 32-bit sector numbers.
  bool ComputeLayout(bool skipDrive, const std::string& importInto = "/", bool findSessionStart = false);
  // Renders the header of the last layout into HeaderStream().
  void BuildHeader();
  std::uint32_t TrackSize() const { return layout_.trackSize; }
  void ImportPreviousSession(int session, int intoDir = 0);

  const IsoLayout& Layout() const { return layout_; }
  int MediaType() const { return mediaType_; }
  const std::vector<std::uint8_t>& HeaderStream() const { return header_; }
  // The system area and descriptors in a 64 KiB block filled with FFh, for
  // LBA 0 of overwritable media.
  const std::vector<std::uint8_t>& HeaderCopy() const { return headerCopy_; }
  const std::vector<IsoDirectory>& Directories() const { return dirs_; }
  const std::vector<IsoEntry>& Entries() const { return entries_; }
  // Directory numbers in path-table order.
  const std::vector<int>& IsoPathOrder() const { return isoOrder_; }
  const std::vector<int>& JolietPathOrder() const { return jolietOrder_; }

 private:
  void Debug(const std::string& message, int kind);
  int CreateFolder(int parent, const std::string& name, const IsoMoment& date, std::uint32_t attributes);
  std::string UniqueShortName(IsoDirectory& dir, const std::string& wanted, bool file);
  int AddEntry(int dir, IsoEntry entry);
  void AddFile(int dir, const std::string& sourcePath, const std::string& name, std::time_t mtime,
               std::uint32_t attributes, std::uint64_t size);
  std::uint32_t FindSessionStart();
  void ComputePathTables();
  bool ImportDirectory(std::uint32_t extent, std::uint32_t length, int dir, bool ucs2,
                       std::unordered_set<std::uint32_t>& seen, int depth);
  void RenderDirectory(std::uint8_t* out, const IsoDirectory& d, bool joliet, const std::uint8_t* now) const;

  ImageMedium* medium_ = nullptr;
  int fileCapacity_ = DefaultFileCapacity, dirCapacity_ = DefaultDirCapacity;
  std::vector<IsoDirectory> dirs_;
  std::vector<IsoEntry> entries_;
  std::uint64_t newDataSize_ = 0;
  InsertOutcome lastOutcome_ = InsertOutcome::added;
  int mediaType_ = mcUnknown;
  IsoLayout layout_;
  std::vector<int> isoOrder_, jolietOrder_;
  std::vector<std::uint8_t> header_, headerCopy_;
};

}  // namespace disc
