/*
 * Registers the catalog and log subcommands; each callback only stores its work in run for the
 * caller to invoke after parsing. Listing and showing read the catalog index and run details from
 * the working folder without a program core. Clearing the device log is the one action that starts
 * and shuts down a TProgramCore. PrintRunTable joins the index with the catalog items and prints
 * the runs by time.
 */
#include "cli/CatalogCommands.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>

#include "cli/ByteSizes.h"
#include "cli/TerminalPort.h"
#include "engine/Catalog.h"
#include "engine/DeviceLog.h"
#include "engine/ProgramCore.h"
#include "platform/Paths.h"
#include "settings/FirstRun.h"
#include "settings/SettingsDamage.h"

namespace cli {
namespace {

// Reading needs no lock and adds no log lines; a first start still lays
// down the working folder and its settings so what is shown is what the
// program would use. The catalog and the log do not need the settings, so
// they stay readable while the settings file is damaged.
engine::CatalogPaths ReadOnlyPaths() {
  std::string working = platform::EnsureWorkingFolder();
  try {
    settings::OpenProgramSettings(working);
  } catch (const settings::ESettingsDamaged&) {
  }
  return {working};
}

void Section(std::ostream& out, const std::string& title, const std::vector<std::string>& lines) {
  out << "== " << title << '\n';
  for (const auto& l : lines) out << l << '\n';
}

// "dd/mm/yyyy hh:nn:ss" as a key that sorts by time; unreadable stamps first.
std::string SortableStamp(const std::string& stamp) {
  if (stamp.size() < 19) return {};
  // Rearranges the fixed positions of year (from 6), month (3), day (0) and time (11, eight
  // characters) into one string, so string order is time order; a stamp shorter than 19 characters
  // gives the empty key, which sorts before every other.
  return stamp.substr(6, 4) + stamp.substr(3, 2) + stamp.substr(0, 2) + stamp.substr(11, 8);
}

std::string WhereText(const engine::IndexLine& line, const engine::CatalogPaths& paths) {
  // Drops the last four characters of the archive name to get the run's base name; a name of four
  // characters or fewer gives an empty base.
  const std::string base = line.archiveName.size() > 4 ? line.archiveName.substr(0, line.archiveName.size() - 4) : "";
  // A location from the run's details wins; only without one does the destination code choose: "0"
  // gives the CD/DVD text with its target, "2" the FTP server, anything else the target it was not
  // found in.
  if (auto archive = engine::LoadRunDetails(paths, base).archive) return *archive;
  if (line.destination == "0") return "CD/DVD" + (line.target.empty() ? std::string() : " (" + line.target + ")");
  if (line.destination == "2") return "FTP server";
  return "not found in " + line.target;
}

// One row a catalogued run, oldest first, with the name 'catalog show' takes.
void PrintRunTable(std::ostream& out, const engine::CatalogPaths& paths) {
  const auto items = engine::CatalogItems(paths);
  std::vector<engine::IndexLine> rows;
  for (const auto& line : engine::CatalogIndex(paths)) {
    // Keeps an index line only if its name, with .CAT in place of its last four characters, is
    // among the catalog items.
    const std::string cat =
        line.archiveName.size() > 4 ? line.archiveName.substr(0, line.archiveName.size() - 4) + ".CAT" : "";
    if (std::find(items.begin(), items.end(), cat) != items.end()) rows.push_back(line);
  }
  // Stable, so lines with equal keys, including every unreadable stamp, keep their index order.
  std::stable_sort(rows.begin(), rows.end(), [](const engine::IndexLine& a, const engine::IndexLine& b) {
    return SortableStamp(a.stamp) < SortableStamp(b.stamp);
  });
  if (rows.empty()) {
    out << "No backup is catalogued yet.\n";
    return;
  }
  char text[96];
  std::snprintf(text, sizeof text, "%-19s  %-7s  %7s  %9s  ", "Backed up", "Kind", "Files", "Size");
  out << text << "Run / Where\n";
  for (const auto& line : rows) {
    const bool incremental = line.archiveName.rfind("BACKUP-INC-", 0) == 0;
    std::snprintf(text, sizeof text, "%-19s  %-7s  %7llu  %9s  ", line.stamp.c_str(), incremental ? "changed" : "full",
                  static_cast<unsigned long long>(line.files), ReadableSize(line.bytes).c_str());
    // The second line's 50-space indent is the first four column widths plus their two-space gaps
    // (21 + 9 + 9 + 11), which puts the location under the Run column.
    out << text << line.archiveName.substr(0, line.archiveName.size() - 4) << '\n'
        << std::string(21 + 9 + 9 + 11, ' ') << WhereText(line, paths) << '\n';
  }
}

}  // namespace

void AddCatalogCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err) {
  struct Args {
    std::string name;
    bool yes = false, no = false;
  };
  // Shared so the parsed values outlive this function inside the stored closures; run, out and err
  // are captured by reference and must outlive the call of run.
  auto args = std::make_shared<Args>();

  auto* catalog = app.add_subcommand("catalog", "Browse the backup catalog");
  catalog->require_subcommand(1);
  auto* list = catalog->add_subcommand("list", "The catalogued runs, oldest first: when, kind, files, size, where");
  auto names = std::make_shared<bool>(false);
  list->add_flag("--names", *names, "Only the names of the runs, one a line, in name order (for scripts)");
  list->callback([&run, &out, names] {
    run = [&out, names] {
      const auto paths = ReadOnlyPaths();
      if (*names) {
        for (const auto& item : engine::CatalogItems(paths)) out << item << '\n';
      } else {
        PrintRunTable(out, paths);
      }
      return 0;
    };
  });
  auto* show = catalog->add_subcommand("show", "One run's details");
  show->add_option("name", args->name, "A name from 'catalog list'")->required();
  show->callback([&run, &out, &err, args] {
    run = [&out, &err, args] {
      // Only a run the catalog lists: any other name would show an empty page as if it were one.
      const auto items = engine::CatalogItems(ReadOnlyPaths());
      // The table prints names without .CAT while --names prints the items as they are, so both
      // spellings are accepted.
      if (std::find(items.begin(), items.end(), args->name) == items.end() &&
          std::find(items.begin(), items.end(), args->name + ".CAT") == items.end()) {
        err << "tallowick-cli: no catalogued run is named " << args->name << " (see 'tallowick-cli catalog list')\n";
        return 1;
      }
      engine::RunDetails d = engine::LoadRunDetails(ReadOnlyPaths(), args->name);
      // The three heading lines come only when the details hold a backup time.
      if (!d.backedUp.empty()) out << d.backedUp << '\n' << d.destination << '\n' << d.filesText << '\n';
      out << "Archive : " << (d.archive ? *d.archive : std::string("(not available to restore)")) << '\n';
      Section(out, "General", d.general);
      Section(out, "Files Archived", d.processed);
      Section(out, "Errors", d.errors);
      return 0;
    };
  });

  auto* log = app.add_subcommand("log", "The device log");
  log->require_subcommand(1);
  auto* logShow = log->add_subcommand("show", "Every line of the device log");
  logShow->callback([&run, &out] {
    run = [&out] {
      engine::TDeviceLog deviceLog;
      deviceLog.Load(ReadOnlyPaths().DeviceLog());
      for (const auto& l : deviceLog.Lines()) out << l << '\n';
      return 0;
    };
  });
  auto* logClear = log->add_subcommand("clear", "Start the device log anew (asks first)");
  logClear->add_flag("--yes", args->yes, "Answer the question with OK")
      ->excludes(logClear->add_flag("--no", args->no, "Answer the question with Cancel"));
  logClear->callback([&run, &out, &err, args] {
    run = [&out, &err, args] {
      const auto fixed = FixedAnswer(args->yes, args->no);
      TerminalPort port(fixed);
      // Clearing changes the program's records: it runs as the program does.
      engine::TProgramCore core(port, {});
      core.Start();
      // ClearDeviceLog gets the core's device log, the one the catalog names, and the port to ask
      // through, which --yes or --no can answer in advance.
      bool cleared = engine::ClearDeviceLog(core.DeviceLog(), core.Catalog().DeviceLog(), port);
      core.Shutdown();
      out << (cleared ? "The device log was cleared.\n" : "The device log was left as it was.\n");
      (void)err;
      // Leaving the log as it was exits 1, so a script can tell a cancel from a clear.
      return cleared ? 0 : 1;
    };
  });
}

}  // namespace cli
