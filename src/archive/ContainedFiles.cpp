#include "archive/ContainedFiles.h"

#include <atomic>
#include <stdexcept>

#include "platform/Paths.h"

namespace archive {
namespace {

std::shared_ptr<ContainedFiles>& Installed() {
  static std::shared_ptr<ContainedFiles> reader;
  return reader;
}

}  // namespace

void SetContainedFiles(std::shared_ptr<ContainedFiles> reader) { std::atomic_store(&Installed(), std::move(reader)); }

std::shared_ptr<ContainedFiles> InstalledContainedFiles() { return std::atomic_load(&Installed()); }

bool IsContained(const std::string& path) {
  auto reader = InstalledContainedFiles();
  return reader && reader->Through(path);
}

bool ArchiveFileExists(const std::string& path) {
  if (platform::IsRegularFile(path)) return true;
  auto reader = InstalledContainedFiles();
  if (!reader || !reader->Through(path)) return false;
  try {
    return reader->Open(path) != nullptr;
  } catch (const std::runtime_error&) {
    return false;
  }
}

std::unique_ptr<ArchiveStream> OpenContained(const std::string& path) {
  auto reader = InstalledContainedFiles();
  return reader ? reader->Open(path) : nullptr;
}

}  // namespace archive
