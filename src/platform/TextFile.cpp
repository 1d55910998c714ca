/*
 * Reads and writes whole text files with POSIX calls. Writes go through WriteFileAtomic, which
 * leaves alone a target that already holds the content. Otherwise a TempFile beside the target is
 * filled, optionally flushed, closed, handed to the test hook and renamed over the target. A throw
 * at any step lets the TempFile remove itself.
 */
#include "platform/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace platform {
namespace {

// Atomic, so storing the hook and loading it in WriteFileAtomic may happen on different threads.
std::atomic<BeforeRenameHook> beforeRename{nullptr};

[[noreturn]] void ThrowErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one line end: "a\r\nb\rc\n" gives a, b, c, and "a\n\nb" gives a, an empty
    // line, then b.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string ReadFileText(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno("cannot read " + path);
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved across close so that the exception carries the read's error.
      int e = errno;
      close(fd);
      errno = e;
      ThrowErrno("cannot read " + path);
    }
    text.append(buf, size_t(n));
  }
  close(fd);
  return text;
}

std::vector<std::string> ReadTextLines(const std::string& path) { return SplitLines(ReadFileText(path)); }

namespace {

// True when the regular file at path holds exactly content.
bool SameContent(const std::string& path, const struct stat& st, std::string_view content) {
  if (!S_ISREG(st.st_mode) || std::uint64_t(st.st_size) != content.size()) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  std::size_t at = 0;
  bool same = true;
  while (same) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = n == 0 && at == content.size();
      break;
    }
    // Bytes beyond the expected size, from a file that grew since stat, also count as different.
    same = at + std::size_t(n) <= content.size() && std::memcmp(buffer, content.data() + at, std::size_t(n)) == 0;
    at += std::size_t(n);
  }
  close(fd);
  return same;
}

}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view content, unsigned mode, Flush flush) {
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0) {
    // Writing what is already there would only cost two flushes to disk.
    if (SameContent(path, existing, content)) return false;
    // The permission bits of the existing file, setuid and sticky included, override the mode
    // argument.
    mode = existing.st_mode & 07777;
  }

  const auto slash = path.rfind('/');
  // The temporary name is the target's base name plus ".tmp-" and six characters, for example
  // settings.ini.tmp- followed by them, in the target's folder.
  TempFile temp = TempFile::Beside(path, (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp-");
  // The mode is set before any content is written, replacing mkostemp's 0600.
  temp.SetMode(mode);
  temp.Write(content.data(), content.size());
  if (flush == Flush::Yes) temp.Sync();
  temp.Close();
  if (auto hook = beforeRename.load()) hook(temp.Path());
  temp.ReplaceTarget(path, flush);
  return true;
}

void WriteTextLines(const std::string& path, const std::vector<std::string>& lines, unsigned mode, Flush flush) {
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += "\r\n";
  }
  // The changed-or-not result is dropped, and an empty list writes an empty file.
  WriteFileAtomic(path, text, mode, flush);
}

void SetBeforeRenameHook(BeforeRenameHook hook) { beforeRename.store(hook); }

}  // namespace platform
