/*
 * Works out the program's folders from the environment: home from HOME or the password database,
 * documents from the user-dirs file or home/Documents, and the working folder beneath that. The
 * per-user temporary folder is kept in a mutex-guarded map, so each temporary root gets one folder
 * for the program's life. The file also joins names with one separator, creates folders, tests
 * paths with stat or lstat, and renames a file and then fsyncs the target's folder.
 */
#include "platform/Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

namespace platform {
namespace {

// Keeps a lone "/" so the root stays a path: "/" stays "/", and "/home/u//" gives "/home/u".
std::string WithoutTrailingDelimiter(std::string s) {
  while (s.size() > 1 && s.back() == PathDelim) s.pop_back();
  return s;
}

// The value of XDG_DOCUMENTS_DIR as user-dirs.dirs spells it: "$HOME/..." or
// an absolute path, in double quotes.
std::string XdgDocumentsFolder(const std::string& home) {
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  // An empty or relative XDG_CONFIG_HOME is passed over in favour of home/.config.
  std::string file = (cfg && *cfg == '/') ? std::string(cfg) : home + "/.config";
  std::ifstream in(file + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    // "$HOME/Docs" becomes home + "/Docs"; a value that is still not absolute after this is
    // skipped, and the next matching line is tried.
    if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
    if (!v.empty() && v.front() == '/') return WithoutTrailingDelimiter(v);
  }
  return {};
}

}  // namespace

std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return WithoutTrailingDelimiter(h);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return WithoutTrailingDelimiter(pw->pw_dir);
  return "/";
}

std::string DataHomeFolder() {
  const char* d = std::getenv("XDG_DATA_HOME");
  return (d && *d == '/') ? WithoutTrailingDelimiter(d) : FolderJoin(HomeFolder(), ".local/share");
}

std::string FolderJoin(std::string_view folder, std::string_view name) {
  std::string r(folder);
  if (r.empty() || r.back() != PathDelim) r += PathDelim;
  r += name;
  return r;
}

std::string IncludeTrailingDelimiter(std::string_view folder) {
  std::string r(folder);
  if (r.empty() || r.back() != PathDelim) r += PathDelim;
  return r;
}

std::string DocumentsFolder() {
  std::string home = HomeFolder();
  std::string xdg = XdgDocumentsFolder(home);
  return xdg.empty() ? FolderJoin(home, "Documents") : xdg;
}

// Joined, not appended: the documents folder may be "/" itself.
std::string WorkingFolder() { return IncludeTrailingDelimiter(FolderJoin(DocumentsFolder(), "Tallowick Backup")); }

std::string EnsureWorkingFolder() {
  std::string folder = WorkingFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Creating a folder that already exists is no error; any other failure throws with the path.
  if (ec) throw std::system_error(ec, "cannot create the working folder " + folder);
  return folder;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ForceDirectories(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return !ec && std::filesystem::is_directory(folder, ec);
}

std::string PrivateTempFolder(const std::string& base) {
  std::string name = FolderJoin(base, "tallowick-" + std::to_string(geteuid()));
  // EEXIST lets an existing folder of that name be used, but only after the checks below.
  if (mkdir(name.c_str(), 0700) == 0 || errno == EEXIST) {
    // lstat is used, not stat, so a link bearing the folder's name is judged as the link itself
    // and fails S_ISDIR.
    struct stat st {};
    // Only a real folder of ours that nobody else can enter, and that we can use, will do.
    if (lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0777) == 0700)
      return name + PathDelim;
  }
  // Otherwise mkdtemp replaces the six Xs with random characters and creates the folder with mode
  // 0700.
  std::string tmpl = name + "-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr)
    throw std::system_error(errno, std::generic_category(), "cannot create a temporary folder under " + base);
  return tmpl + PathDelim;
}

std::string UserTempFolder() {
  // Made once per temporary root: a fallback mkdtemp folder must stay the
  // same for the whole program.
  static std::mutex mutex;
  static std::map<std::string, std::string> folders;
  const char* t = std::getenv("TMPDIR");
  const std::string root = (t && *t == '/') ? WithoutTrailingDelimiter(t) : "/tmp";
  std::lock_guard lock(mutex);
  auto found = folders.find(root);
  // The first call for a root creates the folder while holding the lock; a throw from
  // PrivateTempFolder leaves no entry, so a later call tries again.
  if (found == folders.end()) found = folders.emplace(root, PrivateTempFolder(root)).first;
  return found->second;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

void RenameDurably(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0)
    throw std::system_error(errno, std::generic_category(), "Cannot rename \"" + from + "\" to \"" + to + "\"");
  const auto slash = to.rfind('/');
  // "a" gives ".", "/a" gives "/", and "/x/a" gives "/x": the folder whose entry the rename
  // changed.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  // A folder that cannot be opened leaves the rename in place but unflushed, and no error is
  // reported.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace platform
