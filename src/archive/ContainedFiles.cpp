/*
 * Keeps one process-wide container reader behind a mutex and routes existence checks and opens
 * through it. Each helper copies the shared pointer first, so a reader that is replaced or cleared
 * meanwhile stays alive until that call ends. With no reader installed, every path counts as not
 * contained.
 */
#include "archive/ContainedFiles.h"

#include <mutex>
#include <stdexcept>

#include "platform/Paths.h"

namespace archive {
namespace {

std::mutex installedMutex;
std::shared_ptr<ContainedFiles> installed;

}  // namespace

void SetContainedFiles(std::shared_ptr<ContainedFiles> reader) {
  std::lock_guard lock(installedMutex);
  installed = std::move(reader);
}

std::shared_ptr<ContainedFiles> InstalledContainedFiles() {
  std::lock_guard lock(installedMutex);
  return installed;
}

bool IsContained(const std::string& path) {
  auto reader = InstalledContainedFiles();
  return reader && reader->Through(path);
}

bool ArchiveFileExists(const std::string& path) {
  if (platform::IsRegularFile(path)) return true;
  auto reader = InstalledContainedFiles();
  if (!reader || !reader->Through(path)) return false;
  // A read error from the reader means this file is treated as absent rather than passed on as an
  // exception.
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
