/*
 * Registers the "monitors" subcommands list, count, add, delete, copy and paste. list, count and
 * copy only open the settings and never start the program core; list and count rebuild an
 * engine::MonitorList to print its rows and totals. add, delete and paste go through AsProgram,
 * which starts a TProgramCore and hands the change a settings::FolderMonitors. AsProgram prints
 * the list after a successful change and checks that the settings were saved. copy and paste share
 * a file in the user's temp folder holding the copied monitor's number, and all subcommands share
 * one Args filled during parsing.
 */
#include "cli/MonitorCommands.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "archive/Masks.h"
#include "cli/SavedSettings.h"
#include "cli/TerminalPort.h"
#include "engine/MonitorList.h"
#include "engine/ProgramCore.h"
#include "platform/Paths.h"
#include "settings/FirstRun.h"
#include "settings/FolderMonitors.h"
#include "settings/Keys.h"

namespace cli {
namespace {

// number is read by delete and copy; yes and no feed FixedAnswer and cannot both be given.
struct Args {
  std::string folder, name;
  bool noSubfolders = false;
  int number = 0;
  bool yes = false, no = false;
};

// The list as the window shows it: its two columns, then the totals.
void PrintList(settings::TSECURITYINI& ini, const std::string& working, platform::UserPort& port, std::ostream& out) {
  // Rows and totals come from a fresh Rebuild, so the counts reflect the folders as they are now.
  // The output is tab separated without alignment, and the size is added only when the totals
  // offer one.
  engine::MonitorList list(ini, working, port);
  list.Rebuild();
  out << "Monitor Description\tNumber of Backup files in this Monitor\n";
  for (const auto& row : list.Rows()) out << row.description << '\t' << row.count << '\n';
  out << "Files: " << list.Totals().FileText();
  if (auto size = list.Totals().SizeTotalText()) out << "\tSize: " << *size;
  out << '\n';
}

// "monitors list": every monitor with its number and what it takes, as
// aligned columns under headers, then the totals as the window shows them.
void PrintTable(settings::TSECURITYINI& ini, const std::string& working, platform::UserPort& port, std::ostream& out) {
  engine::MonitorList list(ini, working, port);
  list.Rebuild();
  // The header is row 0, so it counts toward each column's width.
  std::vector<std::array<std::string, 5>> rows{
      {"No.", "Monitor Description", "Folder", "Sub-folders", "Number of Backup files in this Monitor"}};
  const auto& found = list.Rows();
  for (std::size_t n = 0; n < found.size(); ++n) {
    // Row n takes its folder and sub-folder columns from job section n.
    const std::string section = settings::sections::Job(int(n));
    rows.push_back({std::to_string(n), found[n].description,
                    std::string(ini.Read(section, settings::keys::job::BackupPath)),
                    ini.Read(section, settings::keys::job::IncludeSubdirectories) == 1 ? "yes" : "no",
                    std::to_string(found[n].count)});
  }
  // Each column is as wide as its longest cell, and every column but the last is padded to that
  // width plus two spaces. With width 3 in the first column, "No." gets 2 spaces and "0" gets 4.
  // The last column is unpadded, so lines carry no trailing spaces.
  std::array<std::size_t, 5> width{};
  for (const auto& r : rows)
    for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
  for (const auto& r : rows) {
    std::string line;
    for (std::size_t c = 0; c + 1 < r.size(); ++c) line += r[c] + std::string(width[c] - r[c].size() + 2, ' ');
    out << line << r.back() << '\n';
  }
  out << "Files: " << list.Totals().FileText();
  if (auto size = list.Totals().SizeTotalText()) out << "\tSize: " << *size;
  out << '\n';
}

// The monitor copied for a later paste lives beside the program's other
// temporary files, so "copy" and "paste" can be separate commands.
std::string ClipboardFile() { return platform::UserTempFolder() + "copied-monitor"; }

// Runs a change as the program does: start-up, the lock, the device log.
int AsProgram(const Args& a, std::ostream& out, std::ostream& err,
              const std::function<bool(engine::TProgramCore&, settings::FolderMonitors&, TerminalPort&)>& change) {
  // FixedAnswer turns --yes or --no into the port's answer to questions such as the delete
  // confirmation.
  TerminalPort port(FixedAnswer(a.yes, a.no));
  engine::TProgramCore core(port, {});
  core.Start();
  settings::FolderMonitors monitors(core.Settings(), port);
  // Only a change that reports success prints the list, and CheckSettingsSaved is handed 0 or 1
  // accordingly.
  bool done = change(core, monitors, port);
  if (done) PrintList(core.Settings(), core.WorkingFolder(), port, out);
  const int code = CheckSettingsSaved(core.Settings(), err, done ? 0 : 1);
  core.Shutdown();
  return code;
}

}  // namespace

void AddMonitorCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream& err) {
  auto args = std::make_shared<Args>();
  auto* group = app.add_subcommand("monitors", "The folder monitors");
  group->require_subcommand(1);
  // Adds the --yes and --no pair to a subcommand; excludes makes CLI11 reject the two together.
  auto answers = [args](CLI::App* c) {
    c->add_flag("--yes", args->yes, "Answer questions with OK/Yes")
        ->excludes(c->add_flag("--no", args->no, "Answer questions with Cancel/No"));
  };

  auto* list = group->add_subcommand("list", "Every monitor with the files the next backup would take");
  list->callback([&run, &out] {
    run = [&out] {
      // list and count read the settings directly, without start-up, the lock or the device log.
      std::string working = platform::EnsureWorkingFolder();
      auto opened = settings::OpenProgramSettings(working);
      TerminalPort port(false);
      PrintTable(*opened.ini, working, port, out);
      return 0;
    };
  });

  auto* count = group->add_subcommand("count", "Count the files of every monitor (the minute recount)");
  count->callback([&run, &out] {
    run = [&out] {
      std::string working = platform::EnsureWorkingFolder();
      auto opened = settings::OpenProgramSettings(working);
      TerminalPort port(false);
      engine::MonitorList list(*opened.ini, working, port);
      list.Rebuild();
      out << list.Totals().FileText() << " files";
      if (auto size = list.Totals().SizeTotalText()) out << ", " << *size;
      out << '\n';
      return 0;
    };
  });

  auto* add = group->add_subcommand("add", "Add a monitor of a folder of your choice");
  add->add_option("folder", args->folder, "The folder")->required();
  add->add_option("--name", args->name, "Its description (default: the folder's name)");
  add->add_flag("--no-subfolders", args->noSubfolders, "Only the folder itself, not its sub-folders");
  answers(add);
  add->callback([&run, &out, &err, args] {
    run = [&out, &err, args] {
      // Checked before the program starts, so a refused add leaves no trace.
      if (!platform::IsFolder(args->folder)) {
        err << "tallowick-cli: " << args->folder << ": no such folder\n";
        return 1;
      }
      return AsProgram(*args, out, err, [args](engine::TProgramCore&, settings::FolderMonitors& m, TerminalPort&) {
        settings::JobFormFields fields;
        std::string folder = args->folder;
        // A relative folder is made absolute from the current directory, and is taken relative to
        // "/" if getcwd fails.
        if (!folder.empty() && folder.front() != '/') {
          char cwd[PATH_MAX];
          folder = std::string(getcwd(cwd, sizeof cwd) ? cwd : "/") + "/" + folder;
        }
        // "/" is kept as it is; any longer path is normalized.
        if (folder.size() > 1) folder = archive::NormalizePath(folder);
        fields.folder = folder;
        fields.folderType = 1;
        fields.description = args->name;
        if (fields.description.empty()) {
          // The default description is the text after the last slash, so "/home/x/Photos" gives
          // "Photos".
          auto slash = folder.rfind('/');
          fields.description = slash == std::string::npos ? folder : folder.substr(slash + 1);
        }
        fields.includeSubdirectories = !args->noSubfolders;
        // Save's result becomes the change's result: true prints the list and leads to exit code
        // 0.
        return m.Save(m.BeginAdd(), fields, engine::CountAllFiles);
      });
    };
  });

  auto* del = group->add_subcommand("delete", "Delete monitor N (asks first)");
  del->add_option("number", args->number, "The monitor's number, 0 for the first")->required();
  answers(del);
  del->callback([&run, &out, &err, args] {
    run = [&out, &err, args] {
      return AsProgram(*args, out, err,
                       [&err, args](engine::TProgramCore& core, settings::FolderMonitors& m, TerminalPort& port) {
                         // Valid numbers run from 0 through m.Jobs(), both inclusive.
                         if (args->number < 0 || args->number > m.Jobs()) {
                           err << "tallowick-cli: there is no monitor " << args->number << '\n';
                           return false;
                         }
                         const std::string section = settings::sections::Job(args->number);
                         auto& ini = core.Settings();
                         // The subject is set on the port before Delete, so any question it asks
                         // names the monitor, for example "Delete monitor 2 'Photos'
                         // (/home/x/Photos)?".
                         port.SetSubject("Delete monitor " + std::to_string(args->number) + " '" +
                                         std::string(ini.Read(section, settings::keys::job::Description, "")) + "' (" +
                                         std::string(ini.Read(section, settings::keys::job::BackupPath)) + ")?");
                         if (m.Delete(args->number)) return true;
                         // A false result from Delete gets a hint only when there was no terminal
                         // to ask on.
                         if (port.NoTerminal()) err << "tallowick-cli: not deleted: no terminal; pass --yes\n";
                         return false;
                       });
    };
  });

  auto* copy = group->add_subcommand("copy", "Copy monitor N for a later paste");
  copy->add_option("number", args->number, "The monitor's number")->required();
  copy->callback([&run, &out, &err, args] {
    run = [&out, &err, args] {
      std::string working = platform::EnsureWorkingFolder();
      auto opened = settings::OpenProgramSettings(working);
      // The number is checked against HighestMonitor and stored as text, replacing any earlier
      // copy.
      if (args->number < 0 || args->number > settings::HighestMonitor(*opened.ini)) {
        err << "tallowick-cli: there is no monitor " << args->number << '\n';
        return 1;
      }
      std::ofstream(ClipboardFile(), std::ios::trunc) << args->number << '\n';
      out << "Monitor " << args->number << " copied.\n";
      return 0;
    };
  });

  auto* paste = group->add_subcommand("paste", "Add a copy of the copied monitor");
  paste->callback([&run, &out, &err, args] {
    run = [&out, &err, args] {
      return AsProgram(*args, out, err, [](engine::TProgramCore&, settings::FolderMonitors& m, TerminalPort&) {
        int copied = 0;  // without a copy, the first monitor, as the menu's paste does
        std::ifstream in(ClipboardFile());
        // A missing file, unreadable text or out-of-range number skips Copy, but Paste still runs
        // and the change reports success.
        if (in >> copied && copied >= 0 && copied <= m.Jobs()) m.Copy(copied);
        m.Paste();
        return true;
      });
    };
  });
  (void)err;
}

}  // namespace cli
