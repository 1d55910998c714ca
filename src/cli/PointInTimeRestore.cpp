/*
 * Rebuilds every monitored file as it was at a moment, or at the last backup. Backup runs come
 * from the catalog or from a named folder, and restore::ChooseChain picks the full backup and the
 * changed-files backups after it. The chain is listed, then TMomentRestore reads each archive and
 * hands its restore page to RestoreListed. The archives' exit codes are merged so the worst one is
 * returned, and a dry run's totals or the restore summary are printed once at the end.
 */
#include "cli/PointInTimeRestore.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <stdexcept>

#include "cli/InterruptStop.h"
#include "engine/Catalog.h"
#include "engine/ProgramCore.h"
#include "platform/Paths.h"
#include "restore/MomentRestore.h"
#include "restore/PointInTime.h"
#include "restore/RestorePage.h"

namespace cli {
namespace {

std::string MomentText(platform::TDateTime when) {
  return platform::FormatDate(when) + " " + platform::FormatTime(when);
}

}  // namespace

int RestorePointInTime(const PointInTimeRequest& request, RestorePort& port, engine::TProgramCore& core,
                       std::ostream& out) {
  // Taken before the chain is read, so the summary's time covers reading and restoring every
  // archive.
  const auto started = std::chrono::steady_clock::now();
  if (!request.from.empty() && !platform::IsFolder(request.from))
    throw std::runtime_error("the folder " + request.from + " does not exist");
  auto runs = request.from.empty() ? restore::RunsFromCatalog(core.Catalog()) : restore::RunsInFolder(request.from);
  if (runs.empty())
    throw std::runtime_error(request.from.empty()
                                 ? "the catalog lists no backup; name the folder of the archives with --from FOLDER"
                                 : "the folder " + request.from + " holds no backup archive");
  const auto chain = restore::ChooseChain(std::move(runs), request.at);
  if (!chain.problem.empty()) throw std::runtime_error(chain.problem);

  out << "Restoring the monitored files as they were "
      << (request.at ? "at " + MomentText(*request.at) : std::string("at the last backup")) << ", from:\n";
  for (const auto& run : chain.runs)
    out << "  " << (run.incremental ? "changed files " : "all files     ") << MomentText(run.when) << "  "
        << run.archive << '\n';

  restore::TMomentRestore moment({port, core.Settings(), core.WorkingFolder(),
                                  [&core](const std::string& line) { core.DeviceLog().Append(line); },
                                  [&port] { port.UsePassword(); }});
  // What each archive holds, and what its run found deleted.
  moment.ReadChain(chain);
  // Indices into chain.runs of the archives whose run holds no record of the files it found
  // deleted.
  for (auto i : moment.snapshot.withoutRecord)
    out << "Note: " << restore::NoDeletionRecordText(chain.runs[i].name) << '\n';

  // Each archive gives the files it holds newest.
  InterruptStop interrupt;
  RestoreTally tally;
  PlanCounts plan;
  int code = 0;
  // Called once for each archive of the chain; returning false ends the chain at that archive.
  moment.Restore([&](restore::TRestorePage& page, TerminalWindow& window, std::size_t) {
    const int one = RestoreListed(page, window, request.choices, out, interrupt.Token(), tally, &plan);
    // The worst outcome stands: stopped, then failed, then partly done.
    if (one == StoppedExitCode || (one == 1 && code != StoppedExitCode) || (one == 3 && code == 0)) code = one;
    // A stop ends the chain, and so does a failure that left nothing selected outside a dry run.
    return code != StoppedExitCode && !(one == 1 && page.lastRun.selected == 0 && !request.choices.dryRun);
  });
  if (request.choices.dryRun) {
    PrintPlanTotals(out, plan);
  } else {
    port.EndProgress();
    out << RestoreSummary(tally, std::chrono::steady_clock::now() - started) << std::endl;
  }
  return code;
}

}  // namespace cli
