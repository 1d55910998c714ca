#include "cli/BackupCommands.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "cli/ByteSizes.h"
#include "cli/DiscCommands.h"
#include "cli/InterruptStop.h"
#include "cli/SavedSettings.h"
#include "cli/TerminalPort.h"
#include "disc/BurnerModule.h"
#include "engine/BackupRun.h"
#include "engine/Catalog.h"
#include "engine/ProgramCore.h"
#include "engine/Scheduler.h"
#include "platform/DateTime.h"
#include "platform/ProcessRunner.h"
#include "settings/Keys.h"
#include "sources/SystemSnapshot.h"

namespace cli {
namespace {

// One line that says what the run did, whatever else was printed.
std::string SummaryLine(const engine::TBackupRun::Summary& s, const engine::TBackupRun& run, const std::string& where,
                        std::chrono::steady_clock::duration elapsed) {
  if (s.number == 0) return "Backup: no files to back up; no archive was written.";
  std::string line = "Backup " + std::to_string(s.number) + (s.incremental ? " (changed files): " : " (all files): ") +
                     std::to_string(s.files) + (s.files == 1 ? " file, " : " files, ") + ReadableSize(s.bytesIn) +
                     " in, " + ReadableSize(s.bytesOut) + " out, " + ShortDuration(elapsed);
  if (run.FailedFiles() > 0) line += ", " + std::to_string(run.FailedFiles()) + " failed";
  line += run.DeliveryFailure().empty() ? ", to " : ", NOT DELIVERED, kept at ";
  return line + where;
}

// What a run that was not refused left undone.
struct RunOutcome {
  std::size_t failedFiles = 0;  // taken but not archived
  bool undelivered = false;     // the archive did not reach its destination
};

// Runs one backup and prints where the archive went and the run's catalog
// summary; false when the run was refused or ended with an error.
bool BackupAndReport(engine::TProgramCore& core, StatusPort& port, int type, std::ostream& out, std::ostream& err,
                     RunOutcome* outcome = nullptr, std::stop_token stop = {}, std::optional<bool> verify = {}) {
  // The system snapshot, where this computer has the tool for it.
  platform::SystemProcessRunner runner;
  engine::BackupDestinations destinations;
  destinations.snapshotSource = sources::SnapshotSourceFor(runner, port, core.WorkingFolder());
  // The writer only for a run that goes to disc (a missing Backupto is one).
  ProgramBurner burner;
  if (core.Settings().Read(settings::keys::Backupto, settings::Destination::Disc) == settings::Destination::Disc) {
    burner = StartProgramBurner(core, port);
    destinations.burner = burner.module.get();
    burner.module->VerifyOverride = verify;
  }
  // Ctrl+C reaches a disc write or erase of the run through the writer's
  // own stop, so the write ends as a failed one does: the archive is kept.
  disc::TBurnerModule* module = burner.module.get();
  std::stop_callback stopDisc(stop, [module] {
    if (module) module->Stop();
  });
  engine::TBackupRun backupRun(core.Settings(), core.WorkingFolder(), core.DeviceLog(), port, destinations);
  const auto before = engine::CatalogItems(core.Catalog());
  const auto started = std::chrono::steady_clock::now();
  const bool done = backupRun.RunBackup(type, std::move(stop));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  const auto after = engine::CatalogItems(core.Catalog());
  if (outcome) *outcome = {backupRun.FailedFiles(), !backupRun.DeliveryFailure().empty()};
  port.EndProgress();
  if (!done) return false;
  std::string where;
  for (const auto& item : after) {
    if (std::find(before.begin(), before.end(), item) != before.end()) continue;
    auto d = engine::LoadRunDetails(core.Catalog(), item);
    // The archive's path where it is in a folder; else where it went.
    where = d.archive                                   ? *d.archive
            : d.destination == "Written to CD/DVD"      ? std::string("the CD/DVD")
            : d.destination == "Uploaded to FTP server" ? std::string("the FTP server")
                                                        : d.destination;
    if (port.Level() != Verbosity::Quiet) {
      out << d.backedUp << '\n' << d.destination << '\n' << d.filesText << '\n';
      out << "Archive : " << (d.archive ? *d.archive : std::string("(not in a folder)")) << '\n';
      for (const auto& line : d.general) out << line << '\n';
    }
    if (!d.errors.empty() && d.errors.front() != "No Errors during backup.")
      for (const auto& line : d.errors) err << line << '\n';
  }
  if (backupRun.FailedFiles() > 0)
    err << "tallowick-cli: " << backupRun.FailedFiles() << (backupRun.FailedFiles() == 1 ? " file" : " files")
        << " could not be backed up (named above)\n";
  out << SummaryLine(backupRun.LastSummary(), backupRun, where, elapsed) << std::endl;
  return true;
}

std::atomic<bool> stopRequested = false;
extern "C" void RequestStop(int) { stopRequested = true; }

// The scheduler in the foreground until SIGINT or SIGTERM; each run is
// logged as it starts and ends.
int RunSchedule(std::optional<bool> fixed, std::ostream& out, std::ostream& err) {
  // The schedule's status lines and, after each run, its recomputation.
  class SchedulePort : public StatusPort {
   public:
    using StatusPort::StatusPort;
    engine::TScheduler* scheduler = nullptr;
    void Refresh(platform::View view) override {
      if (view != platform::View::Schedule || !scheduler) return;
      if (auto text = scheduler->RefreshSchedule()) SetStatus(*text);
    }
  };
  SchedulePort port(fixed, out, &err);
  engine::TProgramCore core(port, {});
  core.Start();
  stopRequested = false;
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  struct sigaction oldInt {
  }, oldTerm{};
  sigaction(SIGINT, &action, &oldInt);
  sigaction(SIGTERM, &action, &oldTerm);

  engine::TScheduler scheduler(core.Settings());
  port.scheduler = &scheduler;
  engine::RunForeground(scheduler, stopRequested, port,
                        {[&](int type) {
                           port.SetStatus("Scheduled backup started at " + platform::DateTimeStamp());
                           if (!BackupAndReport(core, port, type, out, err))
                             port.SetStatus("Scheduled backup did not complete at " + platform::DateTimeStamp());
                         },
                         [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }});
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  out << "Scheduler stopped." << std::endl;
  core.Shutdown();
  return 0;
}

}  // namespace

void AddBackupCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err) {
  struct Args {
    bool full = false, yes = false, no = false;
    std::optional<bool> verify;
    Verbosity verbosity = Verbosity::Normal;
  };
  auto args = std::make_shared<Args>();
  auto* backup = app.add_subcommand("backup", "Back up every monitor now, with the current settings");
  backup
      ->add_flag_function(
          "--verify", [args](std::int64_t) { args->verify = true; },
          "Read a disc back after writing it and compare (default: the VerifyAfterWrite setting)")
      ->excludes(backup->add_flag_function(
          "--no-verify", [args](std::int64_t) { args->verify = false; }, "Do not read a written disc back"));
  backup->add_flag("--full", args->full, "All files, whatever the backup type setting says");
  AddVerbosity(backup, args->verbosity);
  backup->add_flag("--yes", args->yes, "Answer questions with OK/Yes")
      ->excludes(
          backup->add_flag("--no", args->no, "Answer questions with Cancel/No (the default without a terminal)"));
  backup->callback([&run, &out, &err, args] {
    run = [&out, &err, args] {
      const auto fixed = FixedAnswer(args->yes, args->no);
      StatusPort port(fixed, out, &err, args->verbosity);
      engine::TProgramCore core(port, {});
      core.Start();
      int type = args->full ? 0 : static_cast<int>(core.Settings().Read(settings::keys::BackupType));
      RunOutcome outcome;
      InterruptStop interrupt;
      const bool done = BackupAndReport(core, port, type, out, err, &outcome, interrupt.Token(), args->verify);
      const int saved = CheckSettingsSaved(core.Settings(), err, 0);
      core.Shutdown();
      if (saved != 0) return saved;
      // A stop that ended the disc write leaves an undelivered archive.
      if (interrupt.Requested() && (!done || outcome.undelivered)) return StoppedExitCode;
      // An archive kept locally is not the backup that was asked for.
      if (!done || outcome.undelivered) return 1;
      return outcome.failedFiles > 0 ? 3 : 0;
    };
  });

  auto* schedule = app.add_subcommand("schedule", "Run the scheduler in the foreground until interrupted");
  schedule->add_flag("--yes", args->yes, "Answer questions with OK/Yes")
      ->excludes(
          schedule->add_flag("--no", args->no, "Answer questions with Cancel/No (the default without a terminal)"));
  schedule->callback([&run, &out, &err, args] {
    run = [&out, &err, args] {
      const auto fixed = FixedAnswer(args->yes, args->no);
      return RunSchedule(fixed, out, err);
    };
  });
}

}  // namespace cli
