/*
 * Adds the assistant and snapshot commands, which set up monitors and system snapshots from the
 * terminal. Each subcommand's callback stores a closure in run, and when that closure is called,
 * AsProgram starts the program core and runs one handler against it. It then saves the settings
 * and shuts the core down. The handlers drive the assistant, e-mail and registry forms in their
 * order of steps and print what they added. The parsed options live in one shared Args, read only
 * by the handler of the chosen subcommand.
 */
#include "cli/SourceCommands.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/SavedSettings.h"
#include "cli/TerminalPort.h"
#include "engine/MonitorList.h"
#include "engine/ProgramCore.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "settings/FolderMonitors.h"
#include "sources/AppFolders.h"
#include "sources/AssistantDataSets.h"
#include "sources/DesktopFolders.h"
#include "sources/EmailStores.h"
#include "sources/SystemSnapshot.h"

namespace cli {
namespace {

// Printed in place of a folder that comes back empty on this computer.
constexpr const char* Unavailable = "(not on this computer)";

// One set of fields for every subcommand; each handler reads only its own.
struct Args {
  std::vector<int> myData, system;
  std::string folder, name;
  bool noSubfolders = false;
  bool locate = false;
  std::vector<std::string> choose, profiles;
  std::optional<bool> enable;
  std::optional<int> keep;
};

// Runs work as the program: its start, lock and shutdown, the settings
// saved at the end.
int AsProgram(std::ostream& out, const std::function<int(engine::TProgramCore&, TerminalPort&)>& work) {
  TerminalPort port(false, &out);
  engine::TProgramCore core(port, {});
  core.Start();
  int code = 1;
  try {
    code = work(core, port);
  } catch (...) {
    // On an exception the core is shut down and the error passed on, without checking whether the
    // settings were saved.
    core.Shutdown();
    throw;
  }
  // A save that fails turns any result into 1, with the reason printed to out.
  code = CheckSettingsSaved(core.Settings(), out, code);
  core.Shutdown();
  return code;
}

sources::TAssistant Assistant(engine::TProgramCore& core, TerminalPort& port, platform::Registry& registry) {
  return sources::TAssistant({core.Settings(), port, registry, core.WorkingFolder(), {}});
}

int AssistantList(engine::TProgramCore& core, TerminalPort& port, std::ostream& out) {
  sources::DesktopRegistry registry;
  auto a = Assistant(core, port, registry);
  // The tick arrays are loaded before they are printed.
  a.LoadTicks();
  out << "My Data\n";
  for (std::size_t i = 0; i < sources::MyDataList.size(); ++i) {
    const std::string folder = a.MyDataFolder(i);
    // Each line shows the tick, the entry's number as --my-data or --system take it, its text, and
    // its folder or the unavailable note.
    out << (a.myData[i] ? "[x] " : "[ ] ") << i << '\t' << sources::MyDataList[i].listText << '\t'
        << (folder.empty() ? Unavailable : folder) << '\n';
  }
  out << "System Folders\n";
  for (std::size_t i = 0; i < sources::SystemFoldersList.size(); ++i) {
    const std::string folder = a.SystemFolder(i);
    out << (a.systemFolders[i] ? "[x] " : "[ ] ") << i << '\t' << sources::SystemFoldersList[i].listText << '\t'
        << (folder.empty() ? Unavailable : folder) << '\n';
  }
  return 0;
}

int AssistantApply(engine::TProgramCore& core, TerminalPort& port, const Args& args, std::ostream& out) {
  sources::DesktopRegistry registry;
  auto a = Assistant(core, port, registry);
  a.LoadTicks();
  // Entries named on the command line are the ticks; without any, the
  // ticks saved by the last "Apply".
  if (!args.myData.empty() || !args.system.empty()) {
    // Named entries replace the saved ticks rather than add to them; for example, --my-data 2
    // alone ticks My Data entry 2 and no System Folders entry.
    a.myData = {};
    a.systemFolders = {};
    for (int i : args.myData) a.myData[std::size_t(i)] = true;
    for (int i : args.system) a.systemFolders[std::size_t(i)] = true;
  }
  engine::MonitorList list(core.Settings(), core.WorkingFolder(), port);
  // The report gives the numbers of the monitors added and the descriptions of the entries that
  // were not added.
  auto report = a.Apply(list);
  for (int n : report.added) {
    // Each added monitor is read back from the settings, so the description and backup path
    // printed are the ones stored.
    auto m = settings::ReadMonitor(core.Settings(), n, settings::EditDefaults);
    out << "Added monitor " << n << ": " << m.description << '\t' << m.backupPath << '\n';
  }
  for (const auto& d : report.unavailable) out << "Not added: " << d << ' ' << Unavailable << '\n';
  // Adding no monitor is not a failure; the exit code stays 0.
  if (report.added.empty()) out << "No new monitors.\n";
  return 0;
}

int AssistantApps(engine::TProgramCore& core, TerminalPort& port, const Args& args, std::ostream& out) {
  // Without --add the command only lists; --name and --no-subfolders both need --add.
  if (args.folder.empty()) {
    for (const auto& app : sources::InstalledApplications()) {
      out << app.entry.name << '\n';
      for (const auto& f : app.dataFolders) out << "    " << f << '\n';
    }
    out << "Application settings: " << sources::AutomaticRoot() << '\n';
    return 0;
  }
  engine::MonitorList list(core.Settings(), core.WorkingFolder(), port);
  const std::string description = args.name.empty() ? sources::AutomaticDescription(args.folder)
                                                    : sources::ManualDescription(args.name, args.folder);
  // Sub-folders are included unless --no-subfolders is given; the exit code is 1 when
  // AddThisFolder refuses.
  return sources::AddThisFolder(core.Settings(), port, list, description, args.folder, !args.noSubfolders) ? 0 : 1;
}

int AssistantEmail(engine::TProgramCore& core, TerminalPort& port, const Args& args, std::ostream& out) {
  sources::TEmailForm form(core.Settings(), port);
  // clientList is read only after Next and Locate have run.
  form.Next();
  form.Locate();
  if (args.choose.empty()) {
    out << form.panelText << '\n';
    for (const auto& c : form.clientList) out << "  " << c << '\n';
    if (std::find(form.clientList.begin(), form.clientList.end(), "Mozilla Thunderbird") != form.clientList.end()) {
      out << "Thunderbird profiles (--profile):\n";
      for (const auto& p : sources::ThunderbirdProfiles()) out << "  " << p.folder << '\n';
    }
    return 0;
  }
  for (const auto& name : args.choose) {
    // A name must match a listed mail program exactly; the first that does not ends the command
    // with 1, before any monitor is added.
    auto at = std::find(form.clientList.begin(), form.clientList.end(), name);
    if (at == form.clientList.end()) {
      out << "tallowick-cli: no mail program \"" << name << "\" was found on this computer\n";
      return 1;
    }
    form.TickClient(std::size_t(at - form.clientList.begin()), true);
  }
  // A second Next, after the mail programs are ticked, comes before the profiles are looked up in
  // form.profiles.
  form.Next();
  for (const auto& p : args.profiles) {
    auto at = std::find_if(form.profiles.begin(), form.profiles.end(), [&](const auto& f) { return f.folder == p; });
    if (at == form.profiles.end()) {
      out << "tallowick-cli: " << p << " is not a Thunderbird profile found here\n";
      return 1;
    }
    form.TickProfile(std::size_t(at - form.profiles.begin()), true);
  }
  // The form's nextEnabled decides whether the command can go on; the message points to --profile
  // as the missing choice.
  if (!form.nextEnabled) {
    out << "tallowick-cli: choose the Thunderbird profiles to back up with --profile\n";
    return 1;
  }
  out << form.finalText << '\n';
  engine::MonitorList list(core.Settings(), core.WorkingFolder(), port);
  // Done adds the monitors and returns their numbers, and each is printed as read back from the
  // settings.
  for (int n : form.Done(list)) {
    auto m = settings::ReadMonitor(core.Settings(), n, settings::EditDefaults);
    out << "Added monitor " << n << ": " << m.description << '\t' << m.backupPath << '\n';
  }
  return 0;
}

int SnapshotSetup(engine::TProgramCore& core, const Args& args, std::ostream& out) {
  sources::TRegistryForm form(core.Settings());
  // Fields not given keep the values the form read from the settings.
  if (args.enable) form.BackupReg = *args.enable;
  if (args.keep) {
    // 0: "Delete the snapshots after backup"; N: keep the last N.
    form.RadioGroup1 = *args.keep == 0 ? 0 : 1;
    // Example: --keep 5 sets RadioGroup1 to 1 and Days to 5; --keep 0 sets RadioGroup1 to 0 and
    // leaves Days unchanged.
    if (*args.keep > 0) form.Days = *args.keep;
  }
  out << form.Done() << '\n';
  return 0;
}

int SnapshotTake(engine::TProgramCore& core, TerminalPort& port, std::ostream& out) {
  // Without snapshot support, the OnlyOnXp text is printed and the exit code is 1.
  if (!sources::SnapshotsAvailable()) {
    out << sources::OnlyOnXp << '\n';
    return 1;
  }
  platform::SystemProcessRunner runner;
  sources::TSystemSnapshot snapshot(core.Settings(), runner, port, core.WorkingFolder());
  const std::string file = snapshot.TakeNow();
  // TakeNow returns a file name, and the snapshot counts as made only if that file exists as a
  // regular file.
  if (!platform::IsRegularFile(file)) {
    out << "tallowick-cli: the snapshot " << file << " was not made\n";
    return 1;
  }
  out << "System snapshot: " << file << '\n';
  return 0;
}

}  // namespace

void AddSourceCommands(CLI::App& app, std::function<int()>& run, std::ostream& out, std::ostream&) {
  auto args = std::make_shared<Args>();
  auto* assistant = app.add_subcommand("assistant", "What to Back up: ready-made data sets, applications, e-mail");
  // require_subcommand(1) refuses "assistant" given alone.
  assistant->require_subcommand(1);
  auto* list = assistant->add_subcommand("list", "Both lists, with each entry's folder here and its tick");
  list->callback([&run, &out] {
    run = [&out] { return AsProgram(out, [&](auto& core, auto& port) { return AssistantList(core, port, out); }); };
  });
  auto* apply = assistant->add_subcommand(
      "apply", "\"Apply\": a monitor for each entry ticked (without entries: the ticks saved last time)");
  // CLI11 checks the ranges before the callback runs, so AssistantApply can use each number
  // directly as an index.
  apply->add_option("--my-data", args->myData, "Numbers of \"My Data\" entries")->check(CLI::Range(0, 17));
  apply->add_option("--system", args->system, "Numbers of \"System Folders\" entries")->check(CLI::Range(0, 11));
  apply->callback([&run, &out, args] {
    run = [&out, args] {
      return AsProgram(out, [&](auto& core, auto& port) { return AssistantApply(core, port, *args, out); });
    };
  });
  auto* apps = assistant->add_subcommand(
      "apps", "Installed applications and their data folders; with --add, add a folder for backup");
  apps->add_option("--add", args->folder, "The folder to add");
  apps->add_option("--name", args->name, "The application it belongs to (without: an application settings folder)")
      ->needs(apps->get_option("--add"));
  apps->add_flag("--no-subfolders", args->noSubfolders, "Leave out its sub-folders")->needs(apps->get_option("--add"));
  apps->callback([&run, &out, args] {
    run = [&out, args] {
      return AsProgram(out, [&](auto& core, auto& port) { return AssistantApps(core, port, *args, out); });
    };
  });
  auto* email = assistant->add_subcommand("email", "Backup your Email: find mail programs, add their stores");
  email->add_flag("--locate", args->locate, "Only list the mail programs and profiles found (the default)");
  email->add_option("--choose", args->choose, "Mail programs to back up, as listed");
  email->add_option("--profile", args->profiles, "Thunderbird profile folders to back up, as listed")
      ->needs(email->get_option("--choose"));
  email->callback([&run, &out, args] {
    // --locate is already what happens without --choose, so it is refused only when --choose is
    // given too.
    if (args->locate && !args->choose.empty()) throw CLI::ValidationError("--locate", "--locate lists, --choose adds");
    run = [&out, args] {
      return AsProgram(out, [&](auto& core, auto& port) { return AssistantEmail(core, port, *args, out); });
    };
  });

  auto* snapshot = app.add_subcommand("snapshot", "The system snapshot");
  snapshot->require_subcommand(1);
  auto* setup = snapshot->add_subcommand("setup", "Backup your Registry: the fields not given keep their values");
  // --enable sets true and --disable false; with neither, enable stays empty and BackupReg keeps
  // its value.
  setup->add_flag("--enable,!--disable", args->enable, "Enable System State Backup on my PC");
  setup->add_option("--keep", args->keep, "Keep the last N snapshots (1 to 31); 0: delete the snapshots after backup")
      ->check(CLI::Range(0, 31));
  setup->callback([&run, &out, args] {
    run = [&out, args] { return AsProgram(out, [&](auto& core, auto&) { return SnapshotSetup(core, *args, out); }); };
  });
  auto* take = snapshot->add_subcommand("take", "Take a System Snapshot Now");
  take->callback([&run, &out] {
    run = [&out] { return AsProgram(out, [&](auto& core, auto& port) { return SnapshotTake(core, port, out); }); };
  });
}

}  // namespace cli
