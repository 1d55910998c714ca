/*
 * Adds the "archive" command group and runs its four commands. Each subcommand's options fill one
 * shared ArchiveArgs, and its callback stores in run a closure that later calls Create, List, Test
 * or Extract with a copy or reference of those arguments. Each command builds a Session, which
 * ties a TArchiveEngine to the terminal and counts failures, then sets the engine's fields before
 * OpenArchive and reads its results after the run. Exit codes follow one pattern: 0 when
 * everything worked, 1 for a refusal or damage, 2 for bad password input, 3 when some entries
 * failed, and StoppedExitCode after an interrupt.
 */
#include "cli/ArchiveCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <ostream>

#include "archive/ArchiveEngine.h"
#include "archive/Masks.h"
#include "archive/StoredName.h"
#include "cli/ByteSizes.h"
#include "cli/InterruptStop.h"
#include "cli/ScriptPasswords.h"
#include "cli/SettingsCommands.h"
#include "cli/TerminalPort.h"
#include "platform/DateTime.h"

namespace cli {
namespace {

// One instance serves every subcommand, so only the chosen command's options are filled; the
// initial values here are what a command sees when an option is absent.
struct ArchiveArgs {
  std::string archive;
  std::vector<std::string> paths;
  int level = 1;
  std::string password;
  bool passwordGiven = false;  // --password, even an empty one
  std::string passwordFile;
  bool askPassword = false;
  std::string cipher = "aes128";
  bool cipherGiven = false;
  std::string storePath = "relative";
  std::vector<std::string> exclude, noCompress;
  std::string to = ".";
  std::string overwrite = "ask";
  bool originalPlaces = false;
  bool yes = false, no = false;
  bool exactBytes = false;  // archive list --bytes
  // A volumeSize of 0 means a single archive, since Create splits only when it is above 0;
  // firstVolumeSize is passed to the engine unchanged, 0 included.
  std::uint64_t volumeSize = 0, firstVolumeSize = 0;
};

// If getcwd fails, for example because the path does not fit in PATH_MAX, the result is "/".
std::string CurrentFolder() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "/";
}

// A relative or empty path is joined to the current folder before normalizing, so an empty path
// yields the current folder followed by "/".
std::string Absolute(const std::string& path) {
  return archive::NormalizePath(path.empty() || path.front() != '/' ? CurrentFolder() + "/" + path : path);
}

// The DOS date goes in the high 16 bits and the time in the low 16 bits; date 0x5A21 with time
// 0x6000 becomes 0x5A216000. The placeholder is 19 characters, the same width as the list's
// Modified column.
std::string DosText(std::uint16_t date, std::uint16_t time) {
  auto t = platform::DosToDateTime((std::uint32_t(date) << 16) | time);
  return t ? platform::FormatDate(*t) + " " + platform::FormatTime(*t) : std::string("--/--/---- --:--:--");
}

// Wires the engine to the terminal: progress line, failures counted and
// reported, every failure answered with ignore so one bad file never ends
// the whole run.
struct Session {
  std::ostream& err;
  TerminalPort port;
  ProgressLine progress;
  archive::TArchiveEngine engine;
  InterruptStop interrupt;
  int failures = 0;
  std::string current;

  // The handlers capture this, so a Session must stay where it was constructed for as long as its
  // engine can call them.
  Session(std::ostream& e, std::optional<bool> fixed) : err(e), port(fixed), engine("Archiver", &port) {
    engine.StopToken = interrupt.Token();
    // Only the name at ppStart is kept, and it labels the overall progress line until the next
    // file starts.
    engine.OnFileProgress = [this](auto&, const std::string& name, double, auto, auto phase, bool&) {
      if (phase == archive::ppStart) current = name;
    };
    engine.OnOverallProgress = [this](auto&, double percent, auto, auto phase, bool&) {
      if (phase == archive::ppEnd)
        progress.Clear();
      else
        progress.Show(percent, current);
    };
    engine.OnProcessFileFailure = [this](auto&, const std::string& name, auto, int, int, const std::string& message,
                                         archive::TArcAction& action) {
      // The progress line is cleared first so the message starts on a clean line, and aaIgnore
      // lets the engine go on with the next file.
      progress.Clear();
      err << "tallowick-cli: " << name << ": " << message << '\n';
      ++failures;
      action = archive::aaIgnore;
    };
  }
};

// An archive without a directory lists what a scan of it finds; say so,
// since the entries after the damage are missing from it.
bool ReportDamage(const archive::TArchiveEngine& e, std::ostream& err) {
  if (!e.Recovered()) return false;
  err << "tallowick-cli: " << e.FileName << " is damaged: its directory cannot be found. A scan of the archive finds "
      << e.FileCount() << " entries; entries stored after the damage may be missing. Run 'tallowick-cli repair "
      << e.FileName << "' to rebuild it.\n";
  return true;
}

// The entries a run did not get through, each named once.
void ReportRun(const archive::TArcRunReport& run, std::ostream& err) {
  // stoppedBy is printed only when it is non-empty, and notReached picks the singular or plural
  // wording: 1 gives "1 entry was", 3 gives "3 entries were".
  if (!run.stoppedBy.empty()) err << "tallowick-cli: stopped: " << run.stoppedBy << '\n';
  if (run.notReached)
    err << "tallowick-cli: " << run.notReached << (run.notReached == 1 ? " entry was" : " entries were")
        << " not reached\n";
}

// Without --ask-password, ScriptPassword is given --password only when it appeared, so an empty
// --password is told apart from none; if nothing yields a password, a.password keeps its value and
// the call still succeeds. With --ask-password there is one prompt, and it fails only when there
// is no terminal.
bool TakePassword(ArchiveArgs& a, std::ostream& err) {
  if (!a.askPassword) {
    if (auto p = ScriptPassword(a.passwordGiven ? std::optional(a.password) : std::nullopt, a.passwordFile))
      a.password = *p;
    return true;
  }
  auto first = ReadSecret("Password: ");
  if (!first) {
    err << "tallowick-cli: no terminal to ask for the password\n";
    return false;
  }
  a.password = *first;
  return true;
}

int Create(ArchiveArgs a, std::ostream& out, std::ostream& err) {
  // The non-interactive password is settled here so the cipher check below can see it; with
  // --ask-password, the prompt waits until every path has been checked.
  if (!a.askPassword && !TakePassword(a, err)) return 2;
  // A cipher without a password would write an archive nobody asked to
  // protect as if it were protected.
  if (a.cipherGiven && a.password.empty() && !a.askPassword) {
    err << "tallowick-cli: --cipher needs a password (--password or --ask-password); --password-file and "
        << PasswordVariable << " give one too\n";
    return 2;
  }
  // Every path is looked at before anything is written: a missing one
  // leaves no archive behind, nor a changed one.
  bool missing = false;
  for (const auto& p : a.paths) {
    struct stat st {};
    if (stat(p.c_str(), &st) == 0) continue;
    err << "tallowick-cli: " << p << ": no such file or folder\n";
    missing = true;
  }
  // A missing path exits with 1 before any prompt or any write.
  if (missing) return 1;
  // With --ask-password, this is the first prompt; the repeat follows, and a differing answer or
  // no terminal gives 2.
  if (!TakePassword(a, err)) return 2;
  if (a.askPassword) {
    auto again = ReadSecret("Repeat password: ");
    if (!again || *again != a.password) {
      err << "tallowick-cli: the passwords differ\n";
      return 2;
    }
  }
  Session s(err, FixedAnswer(a.yes, a.no));
  auto& e = s.engine;
  e.FileName = Absolute(a.archive);
  e.BaseDir = CurrentFolder();
  // --level is range-checked to 0..9 when the command line is parsed.
  e.SetCompressionMode(a.level);
  e.Password = a.password;
  static const std::map<std::string, archive::TArcCryptoAlgorithm> ciphers = {
      {"aes128", archive::caRijndael_128}, {"aes256", archive::caRijndael_256}, {"blowfish", archive::caBlowfish}};
  // The at() lookup below, and the one for store-path modes, cannot miss: the option values are
  // limited by IsMember to exactly these keys, and the initial values are keys too.
  e.CryptoAlgorithm = ciphers.at(a.cipher);
  static const std::map<std::string, archive::TArcStorePathMode> modes = {
      {"full", archive::spFullPath},
      {"full-with-drive", archive::spFullPathWithDrive},
      {"relative", archive::spRelativePath}};
  e.Options.StorePath = modes.at(a.storePath);
  for (const auto& p : a.paths) {
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) {
      // Gone since the check above.
      err << "tallowick-cli: " << p << ": no such file or folder\n";
      ++s.failures;
      continue;
    }
    std::string abs = Absolute(p);
    // A folder means everything in it and below.
    e.FileMasks.push_back(S_ISDIR(st.st_mode) ? (abs == "/" ? "/*.*" : abs + "/*.*") : abs);
  }
  e.ExclusionMasks = a.exclude;
  e.NoCompressionMasks = a.noCompress;
  // A split set is refused if the archive path already exists; each blank volume the engine
  // requests is printed to out as "volume NAME".
  if (a.volumeSize > 0) {
    struct stat st {};
    if (stat(e.FileName.c_str(), &st) == 0) {
      err << "tallowick-cli: " << e.FileName << " exists; a volume set is always written new\n";
      return 2;
    }
    e.SetSpanningMode(archive::smSplitting);
    e.SpanningOptions.VolumeSize = archive::vsCustom;
    e.SpanningOptions.SetCustomVolumeSize(a.volumeSize);
    e.SpanningOptions.FirstVolumeSize = a.firstVolumeSize;
    e.OnRequestBlankVolume = [&out](auto&, int, std::string& name, bool&) { out << "volume " << name << '\n'; };
  }
  struct stat before {};
  // Whether the archive existed is recorded before OpenArchive creates it, so a stopped run knows
  // whether the file is its own to delete.
  const bool existed = stat(e.FileName.c_str(), &before) == 0;
  e.OpenArchive(archive::fmCreate);
  e.AddFiles();
  // The count and the stop state are read before CloseArchive.
  std::size_t count = e.FileCount();
  const bool stopped = e.Stopped();
  e.CloseArchive();
  if (stopped) {
    // The update was rolled back; an archive made by this command goes.
    if (!existed) std::remove(e.FileName.c_str());
    err << "tallowick-cli: stopped; " << (existed ? "the archive is as it was before" : "no archive was made") << '\n';
    return StoppedExitCode;
  }
  out << e.FileName << ": " << count << " entries\n";
  // Partial failures still print the count but exit with 3.
  return s.failures ? 3 : 0;
}

// Prints a table of the entries, then a totals row; its exit code is 1 only when the directory had
// to be recovered by a scan.
int List(const ArchiveArgs& a, std::ostream& out, std::ostream& err) {
  Session s(err, FixedAnswer(a.yes, a.no));
  auto& e = s.engine;
  e.FileName = Absolute(a.archive);
  e.OpenArchive(archive::fmShareDenyWrite);
  std::uint64_t total = 0, packed = 0;
  std::size_t files = 0;
  if (!e.ArchiveComment().empty()) out << "Comment: " << e.ArchiveComment() << '\n';
  // Readable sizes by default; --bytes gives exact figures for scripts.
  const int width = a.exactBytes ? 14 : 9;
  auto size = [&](std::uint64_t n) { return a.exactBytes ? std::to_string(n) : ReadableSize(n); };
  // The longest row before the name is two 20-digit sizes, 19 date characters and separators,
  // about 64 characters, well inside 160; the name is streamed separately, so it is never
  // truncated.
  char line[160];
  std::snprintf(line, sizeof line, "%*s %*s %-19s %c ", width, "Size", width, "Packed", "Modified", ' ');
  out << line << "Name\n";
  for (const auto& item : e.Items()) {
    std::snprintf(line, sizeof line, "%*s %*s %s %c ", width, size(item.uncompressedSize).c_str(), width,
                  size(item.compressedSize).c_str(), DosText(item.modDate, item.modTime).c_str(),
                  item.IsEncrypted() ? '*' : ' ');
    out << line << item.name << '\n';
    // Folders are listed but left out of the files count and the byte totals, while FileCount in
    // the totals row includes them.
    if (!item.IsDirectory()) {
      ++files;
      total += item.uncompressedSize;
      packed += item.compressedSize;
    }
  }
  std::snprintf(line, sizeof line, "%*s %*s ", width, size(total).c_str(), width, size(packed).c_str());
  out << line << files << " files, " << e.FileCount() << " entries\n";
  return ReportDamage(e, err) ? 1 : 0;
}

// An archive with encrypted entries, no password given and no terminal to
// ask for one on: refused before anything is written, with how to give it.
bool RefuseWithoutPassword(const archive::TArchiveEngine& e, const ArchiveArgs& a, std::ostream& err) {
  // Refusal needs all three: an empty password, no terminal, and at least one encrypted item.
  if (!a.password.empty() || TerminalAvailable()) return false;
  for (const auto& item : e.Items())
    if (item.IsEncrypted()) {
      err << "tallowick-cli: " << a.archive << " is encrypted, no password was given and there is no terminal to "
          << "ask for one on: pass --password-file FILE or set " << PasswordVariable << '\n';
      return true;
    }
  return false;
}

// Decodes every entry and reports how many files are intact. Damage gives exit code 1, while
// failures, files not reported intact, or an incomplete run give 3.
int Test(ArchiveArgs a, std::ostream& out, std::ostream& err) {
  if (!TakePassword(a, err)) return 2;
  Session s(err, FixedAnswer(a.yes, a.no));
  auto& e = s.engine;
  e.FileName = Absolute(a.archive);
  e.Password = a.password;
  e.OpenArchive(archive::fmShareDenyWrite);
  if (RefuseWithoutPassword(e, a, err)) return 1;
  std::size_t files = 0;
  for (const auto& item : e.Items()) files += item.IsDirectory() ? 0 : 1;
  // TestFiles' count includes folders, which the subtraction below removes; min keeps it from
  // going below zero.
  std::size_t good = e.TestFiles();
  if (e.Stopped()) {
    err << "tallowick-cli: stopped before every entry was tested\n";
    return StoppedExitCode;
  }
  std::size_t dirs = e.FileCount() - files;
  good -= std::min(good, dirs);  // folders decode to nothing and always pass
  out << good << " of " << files << " files are intact\n";
  const auto& run = e.LastRun();
  // Files neither intact nor reported as failures are counted as unopened encrypted files.
  // Example: 3 files, 2 intact, 0 failures gives 1 skipped; with 1 failure it gives 0.
  if (std::size_t skipped = files - std::min(files, good + std::size_t(s.failures)); skipped > 0)
    err << "tallowick-cli: " << skipped << " encrypted files were not opened: the password is wrong or missing\n";
  ReportRun(run, err);
  if (ReportDamage(e, err)) return 1;
  return (s.failures || good != files || !run.Complete()) ? 3 : 0;
}

int Extract(ArchiveArgs a, std::ostream& out, std::ostream& err) {
  if (!TakePassword(a, err)) return 2;
  Session s(err, FixedAnswer(a.yes, a.no));
  auto& e = s.engine;
  e.FileName = Absolute(a.archive);
  e.Password = a.password;
  e.BaseDir = Absolute(a.to);
  static const std::map<std::string, archive::TArcOverwriteMode> modes = {{"always", archive::omAlways},
                                                                          {"never", archive::omNever},
                                                                          {"if-newer", archive::omIfNewer},
                                                                          {"if-older", archive::omIfOlder},
                                                                          {"ask", archive::omPrompt}};
  e.Options.OverwriteMode = modes.at(a.overwrite);
  // With no masks given, "*" selects every entry.
  e.FileMasks = a.paths.empty() ? std::vector<std::string>{"*"} : a.paths;
  e.ExclusionMasks = a.exclude;
  // Names stored from an absolute path go under the target folder like any
  // other, unless the archive's own places were asked for.
  if (!a.originalPlaces)
    e.OnExtractFile = [](archive::TArchiveEngine&, std::string& name, std::uint32_t&, const std::string&) {
      name = archive::WithoutRoot(name);
    };
  e.OpenArchive(archive::fmShareDenyWrite);
  if (RefuseWithoutPassword(e, a, err)) return 1;
  // Damage is reported before extracting, but extraction still goes ahead, and the exit code
  // becomes 3.
  const bool damaged = ReportDamage(e, err);
  e.ExtractFiles();
  const auto& run = e.LastRun();
  if (e.Stopped()) {
    // After an interrupt, the counts say how much was left, and no summary follows.
    err << "tallowick-cli: stopped; " << run.notReached << " of " << run.selected << " entries were not extracted\n";
    return StoppedExitCode;
  }
  for (const auto& f : run.failed)
    if (f.reason == "the password is wrong or missing") err << "tallowick-cli: " << f.name << ": " << f.reason << '\n';
  ReportRun(run, err);
  const std::size_t notDone = run.failed.size();
  if (notDone)
    err << "tallowick-cli: " << notDone << " of " << run.selected << (notDone == 1 ? " entries was" : " entries were")
        << " not extracted\n";
  // The target line is printed even when some entries failed.
  out << "extracted to " << (a.originalPlaces ? std::string("their own places, else ") : std::string()) << e.BaseDir
      << '\n';
  // A run whose stoppedBy names a cause, without Stopped() having been true, exits with 1.
  if (!run.stoppedBy.empty()) return 1;
  return (damaged || notDone || s.failures) ? 3 : 0;
}

// Sizes on the command line go through the one parser: the option then
// holds plain bytes.
CLI::Validator SizeArgument() {
  // The validator rewrites the text to its byte count so the option parses a plain integer; a
  // non-empty returned string marks the value as invalid.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        auto bytes = ParseSize(text);
        if (!bytes) return "not a size: " + text + " (give bytes, or a number with K, M, G or T, as in 700K or 4.7G)";
        text = std::to_string(*bytes);
        return {};
      },
      "SIZE");
}

// A password given on the command line is wiped from the process's
// argument memory at once, so it does not show in process listings.
void HidePasswordArguments(int argc, char** argv) {
  // Both forms are covered: "--password VALUE" overwrites the next argument, and
  // "--password=VALUE" overwrites everything after its 11-character prefix. Each argument keeps
  // its length, and only its characters become 'x'. A trailing "--password" with no value is left
  // alone.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--password" && i + 1 < argc) {
      std::fill(argv[i + 1], argv[i + 1] + std::strlen(argv[i + 1]), 'x');
    } else if (arg.rfind("--password=", 0) == 0) {
      std::fill(argv[i] + 11, argv[i] + arg.size(), 'x');
    }
  }
}

}  // namespace

void AddArchiveCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err) {
  // The callbacks below hold the shared_ptr, so the arguments outlive this function; out, err and
  // run are captured by reference and must outlive the stored closure.
  auto args = std::make_shared<ArchiveArgs>();
  auto* group = app.add_subcommand("archive", "Create, list, test or extract an archive");
  group->require_subcommand(1);

  // The archive path is required for every command. Only commands that can read or write encrypted
  // data get password options, and --ask-password excludes both --password and the password file.
  auto common = [&](CLI::App* c, bool withPassword) {
    c->add_option("archive", args->archive, "The archive (for a volume set, its last volume)")->required();
    if (withPassword) {
      auto* password = c->add_option("--password", args->password, "Password (it is hidden from process listings)");
      auto* file = AddPasswordFile(c, password, args->passwordFile);
      c->add_flag("--ask-password", args->askPassword, "Ask for the password without echo")
          ->excludes(password)
          ->excludes(file);
    }
    c->add_flag("--yes", args->yes, "Answer every question with yes")
        ->excludes(c->add_flag("--no", args->no, "Answer every question with no"));
  };

  auto* create = group->add_subcommand("create", "Create an archive, or add to an existing one");
  common(create, true);
  create->add_option("paths", args->paths, "Files and folders to add")->required();
  create->add_option("--level", args->level, "Compression mode: 0 none, 1 fastest ... 9 maximum")
      ->check(CLI::Range(0, 9));
  auto* cipher = create->add_option("--cipher", args->cipher, "Cipher when a password is given")
                     ->check(CLI::IsMember({"aes128", "aes256", "blowfish"}));
  create->add_option("--store-path", args->storePath, "How paths are stored")
      ->check(CLI::IsMember({"full", "full-with-drive", "relative"}));
  create->add_option("--exclude", args->exclude, "Leave out files matching this mask (repeatable)");
  create->add_option("--no-compress", args->noCompress, "Store files matching this mask uncompressed (repeatable)");
  create
      ->add_option("--volume-size", args->volumeSize,
                   "Write a split set of volumes of at most this size (bytes, or 700K, 100M, 4.7G)")
      ->transform(SizeArgument())
      ->check(CLI::Range(std::uint64_t(65536), std::numeric_limits<std::uint64_t>::max()));
  create->add_option("--first-volume-size", args->firstVolumeSize, "Size of the first volume of a split set")
      ->transform(SizeArgument())
      ->needs("--volume-size");
  // The callback runs after parsing. It records whether --cipher and --password appeared, because
  // their values alone cannot show it: "aes128" is also the default, and an empty password is a
  // valid one.
  create->callback([&run, &out, &err, args, cipher, create] {
    args->cipherGiven = cipher->count() > 0;
    args->passwordGiven = create->count("--password") > 0;
    run = [&out, &err, args] { return Create(*args, out, err); };
  });

  auto* list = group->add_subcommand("list", "List the entries");
  common(list, false);
  list->add_flag("--bytes", args->exactBytes, "Sizes as exact byte counts instead of 1.2 MB and the like");
  // list takes no password options, so its run uses ArchiveArgs as parsed.
  list->callback([&run, &out, &err, args] { run = [&out, &err, args] { return List(*args, out, err); }; });

  auto* test = group->add_subcommand("test", "Decode every entry and check it");
  common(test, true);
  test->callback([&run, &out, &err, args, test] {
    args->passwordGiven = test->count("--password") > 0;
    run = [&out, &err, args] { return Test(*args, out, err); };
  });

  auto* extract = group->add_subcommand("extract", "Extract entries");
  common(extract, true);
  extract->add_option("masks", args->paths, "Entry masks (default: everything)");
  extract->add_option("--to", args->to, "Folder to extract into (default: here)");
  extract->add_flag("--original-places", args->originalPlaces,
                    "Put entries stored with an absolute path back at that path instead of under the folder");
  extract->add_option("--overwrite", args->overwrite, "What to do with existing files")
      ->check(CLI::IsMember({"always", "never", "if-newer", "if-older", "ask"}));
  extract->add_option("--exclude", args->exclude, "Leave out entries matching this mask (repeatable)");
  extract->callback([&run, &out, &err, args, extract] {
    args->passwordGiven = extract->count("--password") > 0;
    run = [&out, &err, args] { return Extract(*args, out, err); };
  });
}

// Covers both the archive password options and the secrets of the settings commands.
void HideSecrets(int argc, char** argv) {
  HidePasswordArguments(argc, argv);
  HideSettingSecrets(argc, argv);
}

}  // namespace cli
