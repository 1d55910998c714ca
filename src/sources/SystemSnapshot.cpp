/*
 * Builds a gzip tar archive of the system's configuration and of several tools' outputs, keeps a
 * list of these archives with pruning, and unpacks one into a folder the user chooses. Take writes
 * the tool outputs and a manifest into a scratch folder and walks root_/etc to list the names it
 * can read. It then runs tar once over both the staged files and that list. Record appends the
 * result to the list file in the snapshot folder and removes the oldest archives first.
 * SnapshotSource wraps Take and Record as a run step, SnapshotUnpacker remembers a snapshot file
 * for each folder, and TRegistryForm edits the three settings that Record and KeepNumber read.
 */
#include "sources/SystemSnapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "engine/Catalog.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/TextFile.h"
#include "platform/UserPort.h"
#include "settings/Keys.h"
#include "settings/SecurityIni.h"

namespace sources {
namespace fs = std::filesystem;
namespace {

// A scratch folder for one snapshot, removed however the snapshot ends.
class Staging {
 public:
  // mkdtemp replaces the trailing XXXXXX in place, so the template must be writable; it creates
  // the folder with mode 0700. On failure it throws, so a Staging never exists without its folder.
  Staging() {
    std::string tmpl = platform::UserTempFolder() + "snapshot-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::system_error(errno, std::generic_category(), "snapshot staging folder");
    path_ = tmpl;
  }
  // Errors are ignored because a destructor must not throw; everything staged, the list file
  // included, goes with the folder.
  ~Staging() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Copying is deleted so that only one object ever removes the folder.
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// What the configuration walk found: the names tar takes (relative to the
// system's root) and those it could not read.
struct ConfigWalk {
  // In depth-first order with names sorted; each folder comes before its contents, and links are
  // stored as links.
  std::vector<std::string> names;
  // Files tar would fail on; unreadable folders end with "/".
  std::vector<std::string> unreadable;
  std::vector<std::string> skipped;  // not files, folders or links
};

// Readability is tested by actually opening the path, so the process's real rights count, not just
// the mode bits. O_NOFOLLOW refuses links, and the descriptor is closed at once.
bool Readable(const std::string& path, bool folder) {
  int fd = open(path.c_str(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A folder's names in a stable order; links to folders are not followed.
void Walk(const std::string& root, const std::string& relative, ConfigWalk& walk) {
  // With an empty root the leading "/" makes this "/etc/...".
  const std::string full = root + "/" + relative;
  struct stat st {};
  // A name that vanished or cannot be stat'ed is dropped and reported nowhere.
  if (lstat(full.c_str(), &st) != 0) return;
  // A link is listed without looking at its target, whatever it points to.
  if (S_ISLNK(st.st_mode)) {
    walk.names.push_back(relative);
    return;
  }
  if (S_ISREG(st.st_mode)) {
    (Readable(full, false) ? walk.names : walk.unreadable).push_back(relative);
    return;
  }
  // Sockets, FIFOs and device nodes land here.
  if (!S_ISDIR(st.st_mode)) {
    walk.skipped.push_back(relative);
    return;
  }
  // The folder is listed even when unreadable, so tar still stores the folder entry itself. Its
  // contents are then not walked, and it is also reported as unreadable.
  walk.names.push_back(relative);
  if (!Readable(full, true)) {
    walk.unreadable.push_back(relative + "/");
    return;
  }
  std::vector<std::string> children;
  // If opendir fails after the readability check, the folder simply has no children and nothing is
  // reported.
  if (DIR* d = opendir(full.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") children.push_back(name);
    }
    closedir(d);
  }
  // Sorting makes the archive's order independent of the order the folder returns names in.
  std::sort(children.begin(), children.end());
  for (const auto& c : children) Walk(root, relative + "/" + c, walk);
}

// One piece of the snapshot from a tool's output; the manifest says which
// could not be had and why, and the snapshot goes on without it.
struct Piece {
  const char* file;  // under the staging folder
  const char* program;
  std::vector<std::string> args;
  const char* what;
};

// Joined with single spaces and no quoting; used only for the manifest's text.
std::string CommandText(const Piece& p) {
  std::string text = p.program;
  for (const auto& a : p.args) text += " " + a;
  return text;
}

void EnsureFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw std::system_error(ec, folder);
}

std::string HostName() {
  char name[256] = {};
  // Passing one byte less than the zeroed buffer leaves a terminating zero even if the name is
  // truncated.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// Every name under the staging folder, parents first, in a stable order.
std::vector<std::string> StagedNames(const std::string& staging) {
  // recursive_directory_iterator throws on an error. Sorting puts a parent before its contents, so
  // "snapshot" comes before "snapshot/packages".
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(staging))
    names.push_back(e.path().lexically_relative(staging).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string SnapshotName(platform::TDateTime moment) {
  const auto c = platform::DecodeDateTime(moment);
  // Fields are not zero-padded, so names can differ in length and their text order is not their
  // time order.
  return "SystemStateBackup-" + std::to_string(c.day) + "-" + std::to_string(c.month) + "-" + std::to_string(c.year) +
         "-" + std::to_string(c.hour) + "-" + std::to_string(c.minute) + "-" + std::to_string(c.second);
}

bool ProgramOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  // With PATH unset, only "/usr/bin:/bin" is searched.
  std::string list = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    // An empty entry, including one from a leading, doubled or trailing ':', means ".". "/a::/b"
    // checks /a, ., /b. The `<=` condition lets a trailing ':' produce that last entry.
    const std::string folder = end > start ? list.substr(start, end - start) : std::string(".");
    // Succeeds for anything this process may execute, not only regular files.
    if (access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string FailedToExecute(int errorCode) {
  return "Failed to excecute program. Error Code " + std::to_string(errorCode);
}

TSystemSnapshot::TSystemSnapshot(settings::TSECURITYINI& ini, platform::ProcessRunner& runner,
                                 platform::ActivityPort& port, std::string workingFolder, std::string systemRoot)
    : ini_(ini),
      runner_(runner),
      port_(port),
      working_(std::move(workingFolder)),
      root_(std::move(systemRoot)),
      now_([] { return platform::Now(); }) {}

// The order matters. The status is shown first, the folder is made before the name is built, and
// the staging folder lives until tar has finished. It is removed when Take returns or throws.
std::string TSystemSnapshot::Take() {
  port_.SetStatus(PerformingSnapshot);
  // One moment names the file and stamps the manifest, so the two agree.
  const platform::TDateTime moment = now_();
  EnsureFolder(Folder());
  const std::string file = Folder() + SnapshotName(moment) + ".bkf";

  Staging staging;
  // Everything taken from staging sits under "snapshot", so the archive's top level holds
  // "snapshot/..." next to "etc/...".
  const std::string top = staging.path() + "/snapshot";
  EnsureFolder(top + "/packages");
  EnsureFolder(top + "/services");
  const std::vector<Piece> pieces{
      {"packages/dpkg-selections.txt", "dpkg", {"--get-selections"}, "the package selections"},
      {"packages/apt-manual.txt", "apt-mark", {"showmanual"}, "the packages installed by hand"},
      {"services/enabled.txt",
       "systemctl",
       {"list-unit-files", "--state=enabled", "--no-legend", "--no-pager"},
       "the enabled services"},
      {"crontab.txt", "crontab", {"-l"}, "this user's crontab"},
  };
  std::vector<std::string> manifest{
      "Tallowick Backup system snapshot",
      "Taken : " + platform::DateTimeStamp(moment),
      "Computer : " + HostName(),
      "",
      "Contents :",
      "etc/ : the system configuration (" + root_ + "/etc), every file this user may read"};
  std::vector<std::string> missing;
  // Each tool writes to its file whether or not it succeeds. Every piece is listed in the
  // manifest, and failures are only noted in missing. A tool killed by a signal is reported as 128
  // plus the signal number.
  for (const auto& p : pieces) {
    const auto r = runner_.RunToFile(p.program, p.args, top + "/" + p.file);
    manifest.push_back(std::string("snapshot/") + p.file + " : " + p.what + " (" + CommandText(p) + ")");
    if (!r.Started())
      missing.push_back(std::string("snapshot/") + p.file + " : " + CommandText(p) + " could not be started (" +
                        std::generic_category().message(r.spawnError) + ")");
    else if (!r.Succeeded())
      missing.push_back(std::string("snapshot/") + p.file + " : " + CommandText(p) + " ended with code " +
                        std::to_string(r.exited ? r.exitCode : 128 + r.signal));
  }
  // The mount table as the system has it now.
  manifest.push_back("snapshot/mounts.txt : the mount table");
  try {
    // Read under root_, so a test root supplies its own proc/self/mounts.
    platform::WriteFileAtomic(top + "/mounts.txt", platform::ReadFileText(root_ + "/proc/self/mounts"), 0600);
  } catch (const std::exception& e) {
    missing.push_back(std::string("snapshot/mounts.txt : ") + e.what());
  }

  ConfigWalk walk;
  // The walk starts at the relative name "etc", so the listed names match tar's "-C root" below.
  Walk(root_.empty() ? "" : root_, "etc", walk);
  if (!missing.empty()) {
    manifest.push_back("");
    manifest.push_back("Could not be had :");
    manifest.insert(manifest.end(), missing.begin(), missing.end());
  }
  manifest.push_back("");
  // The count line is always written, even when it is zero.
  manifest.push_back("Not readable by this user, so not in this snapshot : " + std::to_string(walk.unreadable.size()));
  for (const auto& n : walk.unreadable) manifest.push_back("/" + n);
  if (!walk.skipped.empty()) {
    manifest.push_back("");
    manifest.push_back("Not files, so not in this snapshot :");
    for (const auto& n : walk.skipped) manifest.push_back("/" + n);
  }
  // The manifest is written under "snapshot/" in staging, so it is archived with the rest.
  platform::WriteTextLines(staging.path() + "/" + ManifestName, manifest, 0600);

  const std::string list = staging.path() + "/etc.list";
  {
    std::string names;
    // Names are NUL-separated to match --null, so a name containing a newline survives.
    for (const auto& n : walk.names) names += n + '\0';
    platform::WriteFileAtomic(list, names, 0600);
  }
  std::vector<std::string> args{"--create", "--gzip",      "--file", file, "--no-recursion", "--ignore-failed-read",
                                "-C",       staging.path()};
  // With --no-recursion every folder and file must be named; only staged names starting with
  // "snapshot" are passed, which leaves etc.list out of the archive.
  for (auto& n : StagedNames(staging.path()))
    if (n.rfind("snapshot", 0) == 0) args.push_back(std::move(n));
  // The five appended items are "-C", "", "--null", "--verbatim-files-from", "--files-from". The
  // "" sits four from the end and the next line fills it with the root, so the list's names are
  // read relative to that root. --verbatim-files-from keeps a name starting with '-' from being
  // taken as an option.
  for (const char* a : {"-C", "", "--null", "--verbatim-files-from", "--files-from"}) args.push_back(a);
  args[args.size() - 4] = root_.empty() ? "/" : root_;
  args.push_back(list);
  {
    // The snapshot holds the system's configuration, secrets among them
    // when taken by root: it is the owner's alone before tar writes a byte
    // (tar keeps the mode of a file that exists).
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A file that cannot be created stops the snapshot before tar runs; a failed fchmod goes
    // unchecked.
    if (fd < 0) throw std::system_error(errno, std::generic_category(), file);
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  // Only a failure to start throws; any other result is judged below.
  const auto r = runner_.Run(SnapshotTool, args);
  if (!r.Started()) throw std::runtime_error(FailedToExecute(r.spawnError));
  // Code 1 only says a file changed while it was read; anything worse
  // leaves no snapshot to trust, so none is left at all.
  // An empty file is one tar never wrote (a compressed archive never is).
  std::error_code sizeError;
  // The file is kept only when tar exited with 0 or 1 and the file is non-empty and its size could
  // be read. The path is returned either way, so callers must check that it exists.
  if (!(r.exited && r.exitCode <= 1) || fs::file_size(file, sizeError) == 0 || sizeError) {
    std::error_code ec;
    fs::remove(file, ec);
  }
  return file;
}

std::vector<std::string> TSystemSnapshot::List() const {
  try {
    auto lines = platform::ReadTextLines(Folder() + SnapshotListName);
    // Blank lines are removed, so a trailing empty line never becomes an entry.
    lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
    return lines;
  } catch (const std::exception&) {
    return {};
  }
}

int TSystemSnapshot::KeepNumber() const {
  // Any Keepfiles value other than 1 keeps only the newest snapshot.
  if (ini_.Read(settings::keys::systemstate::Keepfiles) != 1) return 1;
  // Days 0 gives 1 and Days 40 gives 31.
  return std::clamp(ini_.Read(settings::keys::systemstate::Days), 1, 31);
}

void TSystemSnapshot::Record(const std::string& file) {
  auto list = List();
  // With snapshots off nothing is pruned, and the list only grows.
  if (ini_.Read(settings::keys::systemstate::BackupSystemState)) {
    // Room for the new one within the keep number.
    while (list.size() > std::size_t(KeepNumber() - 1)) {
      std::error_code ec;
      fs::remove(list.front(), ec);
      list.erase(list.begin());
    }
  }
  list.push_back(file);
  platform::WriteTextLines(Folder() + SnapshotListName, list);
}

std::string TSystemSnapshot::TakeNow() {
  // With snapshots off, the whole folder is wiped, list file included, so Record then starts a
  // fresh list holding only the new file.
  if (!ini_.Read(settings::keys::systemstate::BackupSystemState)) {
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    EnsureFolder(Folder());
  }
  const std::string file = Take();
  Record(file);
  return file;
}

namespace {

// The run step: Take, then catalog lines, then Record.
class SnapshotSource : public engine::RunSource {
 public:
  SnapshotSource(TSystemSnapshot snapshot, std::string workingFolder)
      : snapshot_(std::move(snapshot)), working_(std::move(workingFolder)) {}
  // The time and the stop token are ignored.
  engine::RunContribution Collect(std::optional<std::time_t>, std::vector<std::string>& catalogText,
                                  std::stop_token) override {
    const std::string file = snapshot_.Take();
    std::error_code ec;
    // If tar failed, the file is missing: file_size throws here, so a failed snapshot is neither
    // cataloged nor recorded.
    const auto size = fs::file_size(file, ec);
    if (ec) throw std::system_error(ec, file);
    catalogText.push_back("System State Backup : ");
    catalogText.push_back(platform::DateTimeStamp());
    catalogText.push_back("Location : " + working_ + SnapshotFolderName + fs::path(file).filename().string());
    // A row of 54 dashes ends the catalog entry.
    catalogText.push_back(std::string(54, '-'));
    snapshot_.Record(file);
    return {{file}, size, true};
  }

 private:
  TSystemSnapshot snapshot_;
  std::string working_;
};

}  // namespace

engine::SnapshotSourceFactory SnapshotSourceFor(platform::ProcessRunner& runner, platform::ActivityPort& port,
                                                std::string workingFolder, std::string systemRoot,
                                                std::function<platform::TDateTime()> clock) {
  // runner and port are captured by reference and must outlive the factory; the folders and the
  // clock are copied.
  return [&runner, &port, workingFolder, systemRoot,
          clock](settings::TSECURITYINI& ini) -> std::unique_ptr<engine::RunSource> {
    // The tool's presence is checked each time the factory is called, not once.
    if (!SnapshotsAvailable()) return nullptr;
    TSystemSnapshot snapshot(ini, runner, port, workingFolder, systemRoot);
    // Without a clock, the default one set in the constructor stays.
    if (clock) snapshot.SetClock(clock);
    return std::make_unique<SnapshotSource>(std::move(snapshot), workingFolder);
  };
}

UnpackedSnapshot UnpackSnapshot(platform::ProcessRunner& runner, const std::string& snapshotFile,
                                const std::string& targetFolder) {
  UnpackedSnapshot result;
  std::error_code ec;
  // weakly_canonical resolves "..", "." and links in existing parts, so "/tmp/.." becomes "/" and
  // is refused.
  const fs::path target = fs::weakly_canonical(targetFolder, ec);
  // The snapshot holds "etc/...": unpacked at the root it would replace the
  // running system's configuration, which is never this program's to do.
  if (ec || targetFolder.empty() || target == fs::path("/")) {
    result.lines.push_back("A snapshot is never unpacked into " + (targetFolder.empty() ? "/" : targetFolder) +
                           ": choose an empty folder of your own.");
    return result;
  }
  // An error here is ignored; tar then fails and that is reported instead.
  fs::create_directories(target, ec);
  const auto r = runner.Run(SnapshotTool, {"--extract", "--gzip", "--file", snapshotFile, "-C", target.string(),
                                           "--no-same-owner", "--no-same-permissions"});
  if (!r.Started()) {
    result.lines.push_back(FailedToExecute(r.spawnError));
    return result;
  }
  // Here any non-zero exit counts as failure, unlike Take, which accepts code 1.
  if (!r.Succeeded()) {
    result.lines.push_back("The snapshot " + snapshotFile + " could not be unpacked completely (" + SnapshotTool +
                           " ended with code " + std::to_string(r.exited ? r.exitCode : 128 + r.signal) + ").");
    return result;
  }
  result.ok = true;
  const std::string folder = target.string();
  result.lines.push_back("The snapshot was unpacked into " + folder + ".");
  try {
    // The manifest is the archived "snapshot/MANIFEST.txt", read back from the unpacked tree.
    for (auto& line : platform::ReadTextLines(folder + "/" + ManifestName)) result.lines.push_back(std::move(line));
  } catch (const std::exception&) {
    result.lines.push_back("It has no list of its contents.");
  }
  const std::string packages = folder + "/snapshot/packages/";
  result.lines.push_back("");
  result.lines.push_back("Nothing of this computer was changed. To reapply the package selections, as root:");
  result.lines.push_back("  dpkg --set-selections < '" + packages + "dpkg-selections.txt'");
  result.lines.push_back("  apt-get dselect-upgrade");
  result.lines.push_back("  xargs apt-mark manual < '" + packages + "apt-manual.txt'");
  result.lines.push_back("The configuration files are under " + folder +
                         "/etc: compare them with /etc and copy back only what you need.");
  return result;
}

bool SnapshotUnpacker::CreateLauncher(const std::string& folder, const std::string& snapshotFile) {
  // The folder must exist. Each folder keeps one entry, and a later call replaces its snapshot
  // file.
  if (!platform::IsFolder(folder)) return false;
  auto at = std::find_if(launchers_.begin(), launchers_.end(), [&](const auto& l) { return l.first == folder; });
  if (at != launchers_.end())
    at->second = snapshotFile;
  else
    launchers_.emplace_back(folder, snapshotFile);
  return true;
}

bool SnapshotUnpacker::OpenLauncher(const std::string& folder) {
  auto at = std::find_if(launchers_.begin(), launchers_.end(), [&](const auto& l) { return l.first == folder; });
  // Reset on every call and set only when the picker returns nothing. An unknown folder or a
  // missing picker returns false without counting as a cancel.
  cancelled_ = false;
  if (at == launchers_.end() || !pick_) return false;
  auto target = pick_(at->second);
  if (!target) {
    cancelled_ = true;
    return false;
  }
  auto unpacked = UnpackSnapshot(runner_, at->second, *target);
  std::string text;
  for (const auto& line : unpacked.lines) text += line + "\n";
  // The lines are shown whether or not unpacking succeeded; LastTarget changes only on success.
  port_.ShowMessage({}, text);
  if (unpacked.ok) lastTarget_ = *target;
  return unpacked.ok;
}

TRegistryForm::TRegistryForm(settings::TSECURITYINI& ini) : ini_(ini) {
  BackupReg = ini_.Read(settings::keys::systemstate::BackupSystemState);
  // Keepfiles is reduced to 0 or 1 for the two choices.
  RadioGroup1 = ini_.Read(settings::keys::systemstate::Keepfiles) == 1 ? 1 : 0;
  Days = std::clamp(ini_.Read(settings::keys::systemstate::Days), 1, 31);
}

std::string TRegistryForm::Done() {
  // All three writes happen while the batch object is alive.
  settings::TSECURITYINI::Batch batch(ini_);
  ini_.Write(settings::keys::systemstate::BackupSystemState, BackupReg);
  ini_.Write(settings::keys::systemstate::Keepfiles, RadioGroup1);
  // Days is clamped again, since the field may have been set outside 1 to 31.
  ini_.Write(settings::keys::systemstate::Days, std::clamp(Days, 1, 31));
  return BackupReg ? Enabled : Disabled;
}

}  // namespace sources
