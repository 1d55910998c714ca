/*
 * Turns lstat and stat results into the program's DOS-style attribute bits: folders, regular
 * files, and everything else marked hidden and system. A name starting with a dot adds hidden, and
 * a missing owner write bit adds read-only.
 */
#include "platform/FileAttributes.h"

#include <sys/stat.h>

#include <string_view>

namespace platform {
namespace {

bool HiddenName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "." has length one and ".." is excluded, so only real dot-names count: "/a/.cache/" gives
  // ".cache", which is hidden.
  return name.size() > 1 && name.front() == '.' && name != "..";
}

}  // namespace

std::optional<FileInfo> GetFileInfo(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  FileInfo info;
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    // A link is followed only when its target exists and is not a folder; otherwise the link's own
    // times are reported, with size 0.
    if (stat(path.c_str(), &target) != 0 || S_ISDIR(target.st_mode)) {
      // Dangling links and links to folders are never followed.
      info.attributes = faHidden | faSysFile;
      info.lastWrite = st.st_mtim.tv_sec;
      info.lastWriteNs = st.st_mtim.tv_nsec;
      return info;
    }
    st = target;
  }
  info.attributes = AttributesFor(path, st.st_mode);
  if (S_ISREG(st.st_mode)) info.size = std::uint64_t(st.st_size);
  info.lastWrite = st.st_mtim.tv_sec;
  info.lastWriteNs = st.st_mtim.tv_nsec;
  return info;
}

std::uint32_t FileGetAttr(const std::string& path) {
  auto info = GetFileInfo(path);
  return info ? info->attributes : 0xFFFFFFFFu;
}

std::uint32_t AttributesFor(const std::string& path, unsigned mode) {
  std::uint32_t attributes = 0;
  if (S_ISDIR(mode))
    attributes = faDirectory;
  else if (S_ISREG(mode))
    attributes = faArchive;
  else
    attributes = faHidden | faSysFile;  // fifos, sockets and devices: nothing a backup can copy
  if ((mode & S_IWUSR) == 0) attributes |= faReadOnly;
  if (HiddenName(path)) attributes |= faHidden;
  return attributes;
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  // Read-only clears the write bits of owner, group and others, but clearing read-only restores
  // only the owner's; stat follows links, so the target changes.
  mode_t mode = readOnly ? (st.st_mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
  return chmod(path.c_str(), mode & 07777) == 0;
}

}  // namespace platform
