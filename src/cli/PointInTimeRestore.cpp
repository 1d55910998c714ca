#include "cli/PointInTimeRestore.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <unordered_map>

#include "cli/InterruptStop.h"
#include "engine/Catalog.h"
#include "engine/ProgramCore.h"
#include "platform/Paths.h"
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

  const auto makePage = [&](TerminalWindow& window) {
    return restore::TRestorePage({port, core.Settings(), core.WorkingFolder(),
                                  [&core](const std::string& line) { core.DeviceLog().Append(line); }, &window});
  };

  // What each archive holds, and what its run found deleted.
  std::vector<restore::ArchiveContent> contents;
  for (const auto& run : chain.runs) {
    TerminalWindow window;
    auto page = makePage(window);
    port.UsePassword();
    if (!page.LoadArchive(run.archive)) throw std::runtime_error("the archive " + run.archive + " could not be read");
    restore::ArchiveContent content;
    content.names = page.paths;
    if (page.hasDeletionRecord) {
      content.deleted = page.ReadDeletionRecord();
      if (!content.deleted)
        throw std::runtime_error("the record of deleted files in " + run.archive +
                                 " could not be read (no password, or the archive is damaged)");
    }
    contents.push_back(std::move(content));
  }
  const auto snapshot = restore::FilesAt(contents);
  for (auto i : snapshot.withoutRecord)
    out << "Note: " << chain.runs[i].name
        << " has no record of deleted files (it was made by an earlier version): files deleted before it may come "
           "back.\n";

  // Each archive gives the files it holds newest.
  std::vector<std::vector<std::string>> taken(chain.runs.size());
  for (const auto& [name, index] : snapshot.files) taken[index].push_back(name);

  InterruptStop interrupt;
  RestoreTally tally;
  PlanCounts plan;
  int code = 0;
  for (std::size_t i = 0; i < chain.runs.size() && code != StoppedExitCode; ++i) {
    if (taken[i].empty()) continue;
    TerminalWindow window;
    auto page = makePage(window);
    port.UsePassword();
    if (!page.LoadArchive(chain.runs[i].archive))
      throw std::runtime_error("the archive " + chain.runs[i].archive + " could not be read");
    std::unordered_map<std::string_view, std::size_t> line;
    line.reserve(page.paths.size());
    for (std::size_t n = 0; n < page.paths.size(); ++n) line.emplace(page.paths[n], n);
    page.DeselectAll();
    // Checked line by line without a recount after each: a home folder's
    // archive holds tens of thousands.
    for (const auto& name : taken[i])
      if (auto at = line.find(name); at != line.end()) page.files[at->second].checked = true;
    const int one = RestoreListed(page, window, request.choices, out, interrupt.Token(), tally, &plan);
    // The worst outcome stands: stopped, then failed, then partly done.
    if (one == StoppedExitCode || (one == 1 && code != StoppedExitCode) || (one == 3 && code == 0)) code = one;
    if (one == 1 && page.lastRun.selected == 0 && !request.choices.dryRun) break;
  }
  if (request.choices.dryRun) {
    PrintPlanTotals(out, plan);
  } else {
    port.EndProgress();
    out << RestoreSummary(tally, std::chrono::steady_clock::now() - started) << std::endl;
  }
  return code;
}

}  // namespace cli
