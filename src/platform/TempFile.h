#pragma once
// Files made under a unique name that are either renamed into place or
// removed: the temporary file beside a target through which every file the
// program owns is replaced whole, and the scratch files of longer work.
// Whatever goes wrong, nothing is left behind under the temporary name.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Whether a replace is flushed to disk. No still replaces atomically for
// other processes; only a power cut may lose it.
enum class Flush { Yes, No };

class TempFile {
 public:
  // A new empty file named namePrefix + six unique characters in folder,
  // open for writing, mode 0600 (mkostemp). Throws std::system_error
  // carrying the system's error.
  static TempFile InFolder(const std::string& folder, std::string_view namePrefix);
  // The same in the folder that holds target (as written: a bare name
  // means the current folder), so a rename over target stays within one
  // file system.
  static TempFile Beside(const std::string& target, std::string_view namePrefix);
  // A new empty file named namePrefix + six unique characters in the
  // folder open as folderFd (which must stay open as long as this object),
  // created with mode (less the umask). Every later step (the rename
  // included) is relative to that descriptor, so a folder swapped for a
  // link meanwhile cannot redirect it.
  static TempFile InDescriptor(int folderFd, std::string_view namePrefix, unsigned mode);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // Closes the file and removes it, unless it has replaced its target.
  ~TempFile();

  // The name: a path, or relative to the folder's descriptor.
  const std::string& Path() const { return path_; }
  // The open descriptor, or -1 once closed.
  int Descriptor() const { return fd_; }

  // Every one of these throws std::system_error with the system's error.
  void Write(const void* data, std::size_t size);
  // fchmod while open, chmod by name once closed.
  void SetMode(unsigned mode);
  // Flushes the file's data to disk. Other descriptors' writes count too:
  // fsync flushes the file, not the descriptor.
  void Sync();
  // A full disk may show only here (delayed allocation), so the result
  // matters. The descriptor is gone afterwards even when it fails.
  void Close();
  // Renames the file over target, closing it first. Flush::Yes then
  // flushes target's folder so the new name survives a crash too; the
  // file's own data is Sync's. When the rename fails the file is removed.
  // Made by InDescriptor, target is a name in the same folder.
  void ReplaceTarget(const std::string& target, Flush flush);

 private:
  TempFile() = default;
  TempFile(std::string pattern, const std::string& failure);
  void Discard() noexcept;

  int folder_;  // AT_FDCWD, or the descriptor path_ is relative to
  std::string path_;
  int fd_ = -1;
};

// The folder part of path ("/" for a file in the root, "." for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace platform
