/*
 * Runs the restore and repair commands on a terminal. AddRestoreCommands registers both with
 * CLI11, and each callback only checks the options and stores a closure in run. When called, that
 * closure starts the program core, does the work and shuts the core down on every path, throwing
 * again after the shutdown. A restore names one archive or a disc image holding one, or with
 * --latest or --at it hands off to RestorePointInTime. Both routes meet in RestoreListed, which
 * lists a dry run's plan through PrintPlanLines, or restores and maps the outcome to an exit code.
 */
#include "cli/RestoreCommands.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "cli/ByteSizes.h"
#include "cli/DiscCommands.h"
#include "cli/InterruptStop.h"
#include "cli/PointInTimeRestore.h"
#include "cli/RestorePort.h"
#include "cli/ScriptPasswords.h"
#include "cli/TerminalPort.h"
#include "disc/DiscArchives.h"
#include "disc/IsoFiles.h"
#include "engine/ProgramCore.h"
#include "restore/PointInTime.h"
#include "restore/RepairForm.h"
#include "restore/RestorePage.h"

namespace cli {
namespace {

// Lets the command's own failures be thrown as a type of their own, apart from other runtime
// errors.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

PlanCounts PrintPlanLines(std::ostream& out, const restore::TRestorePage& page) {
  using Action = restore::TRestorePage::PlannedFile::Action;
  PlanCounts counts;
  // Each planned file adds one to the slot of its action, and PrintPlanTotals reads the slots back
  // by the same index.
  for (const auto& file : page.PlanRestore()) {
    ++counts.byAction[int(file.action)];
    // The words are padded to eight characters so the targets line up; any action other than the
    // three named prints as ask.
    const char* word = file.action == Action::Write     ? "new     "
                       : file.action == Action::Replace ? "replace "
                       : file.action == Action::Skip    ? "skip    "
                                                        : "ask     ";
    out << word << file.target << '\n';
  }
  return counts;
}

void PrintPlanTotals(std::ostream& out, const PlanCounts& counts) {
  using Action = restore::TRestorePage::PlannedFile::Action;
  out << "Dry run: " << counts.byAction[int(Action::Write)] << " new, " << counts.byAction[int(Action::Replace)]
      << " replaced, " << counts.byAction[int(Action::Skip)] << " skipped";
  // The count of files to be asked about is shown only when it is not zero.
  if (counts.byAction[int(Action::Ask)]) out << ", " << counts.byAction[int(Action::Ask)] << " to be asked";
  out << "; nothing was written.\n";
}

std::string RestoreSummary(const RestoreTally& tally, std::chrono::steady_clock::duration elapsed) {
  // Example: done 1 with where empty reads "Restored 1 file (SIZE taken) to their places in TIME";
  // the passed and failed parts are added only when not zero.
  std::string line = "Restored " + std::to_string(tally.done) + (tally.done == 1 ? " file" : " files") + " (" +
                     ReadableSize(tally.bytes) + " taken) " +
                     (tally.where.empty() ? std::string("to their places") : "to " + tally.where) + " in " +
                     ShortDuration(elapsed);
  if (tally.passed) line += ", " + std::to_string(tally.passed) + " left as they were";
  if (tally.failed) line += ", " + std::to_string(tally.failed) + " NOT restored";
  return line;
}

int RestoreListed(restore::TRestorePage& page, TerminalWindow& window, const RestoreChoices& choices, std::ostream& out,
                  std::stop_token stop, RestoreTally& tally, PlanCounts* plan) {
  // --to wins; without it a page in target mode 2 gets an empty path rather than the one it
  // already held.
  if (choices.toGiven)
    page.edPath = choices.to;
  else if (page.targetMode == 2)
    page.edPath.clear();
  // A one-off choice: the mode saved for the restore page stays.
  if (choices.mode >= 0) page.restoreMode = choices.mode;
  if (choices.dryRun) {
    // Refused as the restore itself would be.
    if (page.targetMode == 2 && page.edPath.find_first_not_of(" \t") == std::string::npos) {
      out << restore::TRestorePage::NoTargetPath << '\n';
      return 1;
    }
    const auto counts = PrintPlanLines(out, page);
    // Counts are added, not replaced, so one plan can total every archive of a point-in-time
    // chain.
    if (plan)
      for (int i = 0; i < 4; ++i) plan->byAction[i] += counts.byAction[i];
    return 0;
  }
  const bool done = restore::RestoreChecked(page, window, std::move(stop), tally);
  // Exit codes: 1 when the restore did not run, StoppedExitCode when it was stopped, 0 when it is
  // complete, 1 when lastRun names what stopped it, else 3 for a restore only partly done.
  return !done                             ? 1
         : page.restoreStopped             ? StoppedExitCode
         : page.RestoreComplete()          ? 0
         : !page.lastRun.stoppedBy.empty() ? 1
                                           : 3;
}

void AddRestoreCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream&) {
  // All options live in one shared Args, so the callbacks and the closures they store in run still
  // reach them after this function returns; repair reuses archive and the password fields.
  struct Args {
    std::string archive;
    RestoreChoices choices;
    std::vector<std::string> only;
    std::optional<std::string> password;
    std::string passwordFile;
    bool yes = false, no = false, latest = false;
    std::string at, from;
    Verbosity verbosity = Verbosity::Normal;
  };
  auto args = std::make_shared<Args>();

  auto* restoreCmd = app.add_subcommand(
      "restore", "Restore files from an archive, or every monitored file as it was at a moment (--latest, --at)");
  auto* archiveArg = restoreCmd->add_option("archive", args->archive, "The archive (its first file, ending in .HKN)");
  auto* latest = restoreCmd->add_flag(
      "--latest", args->latest,
      "Every monitored file as the last backup left it: its full backup and the changed-files backups after it");
  auto* at = restoreCmd->add_option(
      "--at", args->at,
      "Every monitored file as it was at \"YYYY-MM-DD[ HH:MM[:SS]]\" (a date alone: the end of that day)");
  // An archive, --latest and --at are three ways to choose what to restore; with these excludes
  // CLI11 rejects any two of them together.
  latest->excludes(at)->excludes(archiveArg);
  at->excludes(archiveArg);
  restoreCmd
      ->add_option(
          "--from", args->from,
          "With --latest or --at: the folder holding the archives (without it, the catalog says where they are)")
      ->excludes(archiveArg);
  restoreCmd->add_option("--to", args->choices.to, "The folder to restore into (archives stored without full paths)");
  restoreCmd
      ->add_option("--mode", args->choices.mode,
                   "0 all files, 1 only missing, 2 missing or newer, 3 only existing, 4 ask; for this restore only "
                   "(without it, the mode last chosen on the restore page)")
      ->check(CLI::Range(0, 4));
  restoreCmd->add_flag("--dry-run", args->choices.dryRun,
                       "List what the restore would write, replace and skip; write nothing");
  restoreCmd->add_option("--only", args->only, "Restore only these stored names");
  AddPasswordFile(restoreCmd,
                  restoreCmd->add_option("--password", args->password, "The archive password, when not the one saved"),
                  args->passwordFile);
  restoreCmd->add_flag("--yes", args->yes, "Answer questions with OK/Yes")
      ->excludes(
          restoreCmd->add_flag("--no", args->no, "Answer questions with Cancel/No (the default without a terminal)"));
  AddVerbosity(restoreCmd, args->verbosity);
  restoreCmd->callback([&run, &out, args, restoreCmd] {
    // count() tells a --to given with an empty value apart from no --to at all.
    args->choices.toGiven = restoreCmd->count("--to") > 0;
    const bool pointInTime = args->latest || restoreCmd->count("--at") > 0;
    // These rules cannot be expressed with excludes: one of the three sources must be named, and
    // --from and --only each go only with their own kind of restore.
    if (!pointInTime && args->archive.empty())
      throw CLI::ValidationError("restore", "name an archive, or choose a moment with --latest or --at");
    if (!pointInTime && restoreCmd->count("--from") > 0)
      throw CLI::ValidationError("--from", "--from goes with --latest or --at");
    if (pointInTime && !args->only.empty()) throw CLI::ValidationError("--only", "--only goes with an archive");
    std::optional<platform::TDateTime> moment;
    if (restoreCmd->count("--at") > 0) {
      // A moment that does not parse fails here, while options are checked, before the program
      // core is started.
      moment = restore::ParseMoment(args->at);
      if (!moment)
        throw CLI::ValidationError("--at", "\"" + args->at + "\" is not a moment as YYYY-MM-DD[ HH:MM[:SS]]");
    }
    // Runs after parsing; the moment and pointInTime are captured by value, and the options
    // through the shared Args.
    run = [&out, args, pointInTime, moment] {
      const auto started = std::chrono::steady_clock::now();
      // Resolved when the command runs: --password, else the file's first line, else the
      // environment variable; an unreadable file throws before the core starts.
      args->password = ScriptPassword(args->password, args->passwordFile);
      RestorePort port(FixedAnswer(args->yes, args->no), out, args->password, args->verbosity);
      // Armed before Start, so the first password dialog gets the given password.
      port.UsePassword();
      engine::TProgramCore core(port, {});
      core.Start();
      if (pointInTime) {
        int code = 1;
        try {
          code = RestorePointInTime({moment, args->from, args->choices}, port, core, out);
        } catch (...) {
          core.Shutdown();
          throw;
        }
        core.Shutdown();
        return code;
      }
      // A disc image named alone: its one archive, or the list to choose from.
      if (disc::IsIsoImageFile(args->archive)) {
        std::vector<disc::DiscArchive> archives;
        try {
          archives = disc::ArchivesOnDisc(args->archive);
        } catch (const std::runtime_error& e) {
          core.Shutdown();
          throw Failure(e.what());
        }
        // Entries marked earlierVolume are dropped, so only the ones left count as archives to
        // choose from.
        std::erase_if(archives, [](const disc::DiscArchive& a) { return a.earlierVolume; });
        // Example: two archives left prints both paths and returns 2, none throws Failure, and
        // exactly one goes on; the core is shut down first because these paths leave outside the
        // try below.
        if (archives.size() != 1) {
          core.Shutdown();
          if (archives.empty()) throw Failure("the disc image " + args->archive + " holds no archive");
          out << "The disc image " << args->archive << " holds " << archives.size()
              << " archives; name the one to restore as IMAGE/NAME:\n";
          for (const auto& a : archives) out << "  " << a.path << '\n';
          return 2;
        }
        // The archive's path on the disc replaces the image name, so LoadArchive opens the archive
        // itself.
        args->archive = archives.front().path;
        out << "Archive on the disc: " << archives.front().name << '\n';
      }
      TerminalWindow window;
      restore::TRestorePage page({port, core.Settings(), core.WorkingFolder(),
                                  [&core](const std::string& line) { core.DeviceLog().Append(line); }, &window});
      int code = 1;
      try {
        // When LoadArchive returns false, code stays 1 and nothing more is printed here.
        if (page.LoadArchive(args->archive)) {
          if (!page.title.empty()) out << "Archive : " << page.title << '\n';
          out << "Files : " << page.totalFiles << ", " << page.totalBytes << '\n';
          if (page.targetMode == 1)
            out << "This Archive was backed up using the full path method, and can only be restored to the "
                   "original locations.\n";
          // --only starts from nothing selected and ticks each name at its exact place in paths;
          // one unknown name throws and nothing is restored.
          if (!args->only.empty()) {
            page.DeselectAll();
            for (const auto& name : args->only) {
              auto at = std::find(page.paths.begin(), page.paths.end(), name);
              if (at == page.paths.end()) throw Failure("the archive holds no file " + name);
              page.SetChecked(std::size_t(at - page.paths.begin()), true);
            }
          }
          InterruptStop interrupt;
          RestoreTally tally;
          PlanCounts plan;
          code = RestoreListed(page, window, args->choices, out, interrupt.Token(), tally, &plan);
          if (args->choices.dryRun) {
            if (code == 0) PrintPlanTotals(out, plan);
          } else if (code != 1 || page.lastRun.selected > 0) {
            port.EndProgress();
            out << RestoreSummary(tally, std::chrono::steady_clock::now() - started) << std::endl;
          }
        }
      } catch (...) {
        core.Shutdown();
        throw;
      }
      core.Shutdown();
      return code;
    };
  });

  auto* repairCmd = app.add_subcommand("repair", "Rebuild a damaged archive in place");
  repairCmd->add_option("archive", args->archive, "The archive (ending in .HKN)")->required();
  AddPasswordFile(repairCmd,
                  repairCmd->add_option("--password", args->password, "The archive password, when not the one saved"),
                  args->passwordFile);
  repairCmd->callback([&run, &out, args] {
    run = [&out, args] {
      args->password = ScriptPassword(args->password, args->passwordFile);
      RestorePort port(false, out, args->password);
      port.UsePassword();
      engine::TProgramCore core(port, {});
      core.Start();
      restore::TRepairForm form(port, core.Settings(),
                                [&core](const std::string& line) { core.DeviceLog().Append(line); });
      // Stays 1 when choosing or repairing the archive fails; otherwise 0 for a clean report and 3
      // for one that lists damage.
      int code = 1;
      InterruptStop interrupt;
      try {
        // Entries damaged or lost are named above; the exit code says so too.
        if (form.ChooseArchive(args->archive) && form.Repair(interrupt.Token())) code = form.lastReport.Clean() ? 0 : 3;
      } catch (...) {
        core.Shutdown();
        // Only an exception that comes after an interrupt was requested counts as a stop; any
        // other is thrown again after the shutdown.
        if (!interrupt.Requested()) throw;
        out << "The repair was stopped. The archive was not changed.\n";
        return StoppedExitCode;
      }
      core.Shutdown();
      return code;
    };
  });
}

}  // namespace cli
