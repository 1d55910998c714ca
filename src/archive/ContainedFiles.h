#pragma once
// Archives that are not files of their own but lie inside another file, such
// as a disc image: "IMAGE.iso/BACKUP.HKN". The archive layer cannot read such
// a container itself; the layer that can installs a reader here, and the
// engine opens those archives (and the volumes of their sets) read-only
// through it, where they lie.

#include <memory>
#include <string>

#include "archive/Stream.h"

namespace archive {

class ContainedFiles {
 public:
  virtual ~ContainedFiles() = default;
  // Whether path runs through a container at all (its leading part is a
  // container file); says nothing about the file inside.
  virtual bool Through(const std::string& path) = 0;
  // The file inside as a read-only stream; nullptr when path does not run
  // through a container. Throws std::runtime_error with a text for the user
  // when the container cannot be read or holds no such file.
  virtual std::unique_ptr<ArchiveStream> Open(const std::string& path) = 0;
};

// Installs the reader every later open uses (nullptr: none). Done once at
// start by each program; safe from any thread.
void SetContainedFiles(std::shared_ptr<ContainedFiles> reader);
std::shared_ptr<ContainedFiles> InstalledContainedFiles();

// Whether path is inside a container (as opposed to a file of its own).
bool IsContained(const std::string& path);
// A regular file, or a file inside a container.
bool ArchiveFileExists(const std::string& path);
// Opens a file inside a container; nullptr when path is none. Throws
// std::runtime_error as ContainedFiles::Open does.
std::unique_ptr<ArchiveStream> OpenContained(const std::string& path);

}  // namespace archive
